#include "tests/simulator/graphics_console.h"

#include "tests/simulator/simulated_firmware.h"
#include "uefi/protocols/device_path.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The display's list at power-on; as on the real one, 1024 x 600 comes before 1024 x 768.
const std::vector<SIM_VIDEO_MODE> DEFAULT_VIDEO_MODES = {{800, 600},  {640, 480},   {1024, 600}, {1024, 768},
                                                         {1280, 720}, {1280, 1024}, {1920, 1080}};
constexpr UINT32 MODE_INFORMATION_VERSION = 0;
constexpr int PNG_BIT_DEPTH = 8;
constexpr size_t RGB_BYTES = 3;
// PCI(0x02, 0x00) under the root bridge: where the display sits.
const std::vector<uint8_t> DISPLAY_DEVICE_PATH = {ACPI_DEVICE_PATH,
                                                  ACPI_DP,
                                                  12,
                                                  0,
                                                  0xD0,
                                                  0x41,
                                                  0x03,
                                                  0x0A,
                                                  0,
                                                  0,
                                                  0,
                                                  0,
                                                  HARDWARE_DEVICE_PATH,
                                                  HW_PCI_DP,
                                                  6,
                                                  0,
                                                  0,
                                                  2,
                                                  END_DEVICE_PATH_TYPE,
                                                  END_ENTIRE_DEVICE_PATH_SUBTYPE,
                                                  4,
                                                  0};

CSimulatedFirmware& Fw()
{
    return CSimulatedFirmware::Current();
}

UINT32 PackPixel(const EFI_GRAPHICS_OUTPUT_BLT_PIXEL& p)
{
    return (UINT32(p.Red) << 16) | (UINT32(p.Green) << 8) | UINT32(p.Blue);
}

EFI_GRAPHICS_OUTPUT_BLT_PIXEL UnpackPixel(UINT32 v)
{
    return {static_cast<UINT8>(v), static_cast<UINT8>(v >> 8), static_cast<UINT8>(v >> 16), 0};
}

} // namespace

CGraphicsConsole::CGraphicsConsole() : m_modes(DEFAULT_VIDEO_MODES) {}
CGraphicsConsole::~CGraphicsConsole() = default;

CGraphicsConsole& CGraphicsConsole::Self()
{
    return Fw().Graphics();
}

void CGraphicsConsole::Install()
{
    m_protocol.QueryMode = QueryModeService;
    m_protocol.SetMode = SetModeService;
    m_protocol.Blt = BltService;
    m_protocol.Mode = &m_mode;
    m_mode.Info = &m_info;
    m_mode.SizeOfInfo = sizeof(m_info);
    SetModes(m_modes);
    m_devicePath = DISPLAY_DEVICE_PATH;
    m_handle = Fw().Protocols().Add(nullptr, EFI_DEVICE_PATH_PROTOCOL_GUID, m_devicePath.data());
    Fw().Protocols().Add(m_handle, EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, &m_protocol);
}

void CGraphicsConsole::SetModes(std::vector<SIM_VIDEO_MODE> modes)
{
    m_modes = std::move(modes);
    m_mode.MaxMode = static_cast<UINT32>(m_modes.size());
    ApplyMode(0);
}

void CGraphicsConsole::ApplyMode(UINT32 mode)
{
    const SIM_VIDEO_MODE m = m_modes[mode];
    m_mode.Mode = mode;
    m_info = EFI_GRAPHICS_OUTPUT_MODE_INFORMATION{
        MODE_INFORMATION_VERSION, m.width, m.height, PixelBlueGreenRedReserved8BitPerColor, {}, m.width};
    m_framebuffer.assign(size_t(m.width) * m.height, 0);
    m_mode.FrameBufferBase = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(m_framebuffer.data());
    m_mode.FrameBufferSize = m_framebuffer.size() * sizeof(UINT32);
}

SIM_VIDEO_MODE CGraphicsConsole::CurrentMode() const
{
    return m_modes[m_mode.Mode];
}

UINT32 CGraphicsConsole::Pixel(UINT32 x, UINT32 y) const
{
    const SIM_VIDEO_MODE m = CurrentMode();
    if (x >= m.width || y >= m.height) {
        return 0;
    }
    return m_framebuffer[size_t(y) * m.width + x] & 0x00FFFFFFu;
}

bool CGraphicsConsole::SavePng(const std::string& path) const
{
    const SIM_VIDEO_MODE m = CurrentMode();
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(size_t(m.width) * RGB_BYTES);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, m.width, m.height, PNG_BIT_DEPTH, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (UINT32 y = 0; y < m.height; ++y) {
        for (UINT32 x = 0; x < m.width; ++x) {
            const UINT32 v = Pixel(x, y);
            row[x * RGB_BYTES] = static_cast<png_byte>(v >> 16);
            row[x * RGB_BYTES + 1] = static_cast<png_byte>(v >> 8);
            row[x * RGB_BYTES + 2] = static_cast<png_byte>(v);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

EFI_STATUS CGraphicsConsole::Blt(EFI_GRAPHICS_OUTPUT_BLT_PIXEL* buffer, EFI_GRAPHICS_OUTPUT_BLT_OPERATION operation,
                                 UINTN sourceX, UINTN sourceY, UINTN destinationX, UINTN destinationY, UINTN width,
                                 UINTN height, UINTN delta)
{
    const SIM_VIDEO_MODE m = CurrentMode();
    if (width == 0 || height == 0 || operation > EfiBltVideoToVideo) {
        return EFI_INVALID_PARAMETER;
    }
    if (buffer == nullptr && operation != EfiBltVideoToVideo) {
        return EFI_INVALID_PARAMETER;
    }
    auto fitsScreen = [&](UINTN x, UINTN y) {
        return x <= m.width && y <= m.height && width <= m.width - x && height <= m.height - y;
    };
    const bool readsVideo = operation == EfiBltVideoToBltBuffer || operation == EfiBltVideoToVideo;
    const bool writesVideo = operation != EfiBltVideoToBltBuffer;
    if ((readsVideo && !fitsScreen(sourceX, sourceY)) || (writesVideo && !fitsScreen(destinationX, destinationY))) {
        return EFI_INVALID_PARAMETER;
    }
    if (delta == 0) {
        delta = width * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL);
    }
    auto bufferAt = [&](UINTN x, UINTN y) {
        return reinterpret_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL*>(reinterpret_cast<uint8_t*>(buffer) + y * delta +
                                                                x * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL));
    };
    auto videoAt = [&](UINTN x, UINTN y) -> UINT32& { return m_framebuffer[y * m.width + x]; };
    if (writesVideo) {
        m_pixelsSent += UINT64(width) * height;
    }
    switch (operation) {
    case EfiBltVideoFill: {
        const UINT32 v = PackPixel(*buffer);
        for (UINTN y = 0; y < height; ++y) {
            for (UINTN x = 0; x < width; ++x) {
                videoAt(destinationX + x, destinationY + y) = v;
            }
        }
        break;
    }
    case EfiBltVideoToBltBuffer:
        for (UINTN y = 0; y < height; ++y) {
            for (UINTN x = 0; x < width; ++x) {
                *bufferAt(destinationX + x, destinationY + y) = UnpackPixel(videoAt(sourceX + x, sourceY + y));
            }
        }
        break;
    case EfiBltBufferToVideo:
        for (UINTN y = 0; y < height; ++y) {
            for (UINTN x = 0; x < width; ++x) {
                videoAt(destinationX + x, destinationY + y) = PackPixel(*bufferAt(sourceX + x, sourceY + y));
            }
        }
        break;
    case EfiBltVideoToVideo: {
        std::vector<UINT32> copy(width * height);
        for (UINTN y = 0; y < height; ++y) {
            for (UINTN x = 0; x < width; ++x) {
                copy[y * width + x] = videoAt(sourceX + x, sourceY + y);
            }
        }
        for (UINTN y = 0; y < height; ++y) {
            for (UINTN x = 0; x < width; ++x) {
                videoAt(destinationX + x, destinationY + y) = copy[y * width + x];
            }
        }
        break;
    }
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CGraphicsConsole::QueryModeService(EFI_GRAPHICS_OUTPUT_PROTOCOL* self, UINT32 mode, UINTN* sizeOfInfo,
                                                     EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** info)
{
    CGraphicsConsole& gop = Self();
    if (self != &gop.m_protocol || sizeOfInfo == nullptr || info == nullptr || mode >= gop.m_modes.size()) {
        return EFI_INVALID_PARAMETER;
    }
    auto* out = static_cast<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION*>(
        Fw().Memory().AllocateForCaller(sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION)));
    if (out == nullptr) {
        return EFI_OUT_OF_RESOURCES;
    }
    const SIM_VIDEO_MODE m = gop.m_modes[mode];
    *out = EFI_GRAPHICS_OUTPUT_MODE_INFORMATION{
        MODE_INFORMATION_VERSION, m.width, m.height, PixelBlueGreenRedReserved8BitPerColor, {}, m.width};
    *sizeOfInfo = sizeof(*out);
    *info = out;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CGraphicsConsole::SetModeService(EFI_GRAPHICS_OUTPUT_PROTOCOL* self, UINT32 mode)
{
    CGraphicsConsole& gop = Self();
    if (self != &gop.m_protocol) {
        return EFI_INVALID_PARAMETER;
    }
    if (mode >= gop.m_modes.size()) {
        return EFI_UNSUPPORTED;
    }
    ++gop.m_setModeCount;
    gop.ApplyMode(mode);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CGraphicsConsole::BltService(EFI_GRAPHICS_OUTPUT_PROTOCOL* self,
                                               EFI_GRAPHICS_OUTPUT_BLT_PIXEL* buffer,
                                               EFI_GRAPHICS_OUTPUT_BLT_OPERATION operation, UINTN sourceX,
                                               UINTN sourceY, UINTN destinationX, UINTN destinationY, UINTN width,
                                               UINTN height, UINTN delta)
{
    if (!Fw().CheckTpl("Blt", TPL_NOTIFY)) {
        return EFI_UNSUPPORTED;
    }
    if (self != &Self().m_protocol) {
        return EFI_INVALID_PARAMETER;
    }
    return Self().Blt(buffer, operation, sourceX, sourceY, destinationX, destinationY, width, height, delta);
}
