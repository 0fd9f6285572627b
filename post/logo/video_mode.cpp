#include "post/logo/video_mode.h"

#include <vector>

#include "efi_globals.h"
#include "engine/library/pool.h"
#include "engine/variables/variable_cache.h"
#include "pool_buffer.h"
#include "post/console/post_screen.h"
#include "post/logo/boot_logo.h"
#include "uefi/protocols/device_path.h"
#include "uefi/protocols/graphics_output.h"

namespace {

constexpr EFI_GUID EDID_DISCOVERED_PROTOCOL_GUID = {
    0xBD8C1056, 0x9F36, 0x44EC, {0x92, 0xA8, 0xA6, 0x33, 0x7F, 0x81, 0x79, 0x86}};
struct EDID_DISCOVERED_PROTOCOL {
    UINT32 SizeOfEdid;
    UINT8* Edid;
};

constexpr size_t kEdidBlockSize = 128;
constexpr size_t kFeatureByte = 24;
constexpr UINT8 kPreferredTimingBit = 0x02;
constexpr size_t kFirstTiming = 54; // the first detailed timing descriptor
constexpr VIDEO_SIZE kFallbackSize = {1024, 768};
constexpr size_t kEngineSettingsSize = 81;
constexpr size_t kLogoSettingOffset = 80;
constexpr UINT8 kScaledLogo = 2;

// The first graphics output handle that also carries a device path; NULL when there is none.
EFI_HANDLE FirstGraphicsOutputWithPath()
{
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, nullptr, &count, &handles))) {
        return nullptr;
    }
    EFI_HANDLE found = nullptr;
    for (UINTN i = 0; i < count && found == nullptr; ++i) {
        void* path = nullptr;
        if (!EFI_ERROR(gBS->HandleProtocol(handles[i], &EFI_DEVICE_PATH_PROTOCOL_GUID, &path))) {
            found = handles[i];
        }
    }
    (void)gBS->FreePool(handles);
    return found;
}

bool ScaledLogoOn()
{
    UINTN size = 0;
    CPoolBuffer<UINT8> settings(static_cast<UINT8*>(GetVariableByIndex(VARIABLE_ENGINE_SETTINGS, &size)));
    return settings && size >= kEngineSettingsSize && settings.Get()[kLogoSettingOffset] == kScaledLogo;
}

std::vector<VIDEO_SIZE> ModeSizes(EFI_GRAPHICS_OUTPUT_PROTOCOL* output)
{
    std::vector<VIDEO_SIZE> sizes;
    const UINT32 count = output->Mode != nullptr ? output->Mode->MaxMode : 0;
    for (UINT32 mode = 0; mode < count; ++mode) {
        UINTN infoSize = 0;
        EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* info = nullptr;
        VIDEO_SIZE size{};
        if (!EFI_ERROR(output->QueryMode(output, mode, &infoSize, &info)) && info != nullptr) {
            size = {info->HorizontalResolution, info->VerticalResolution};
        }
        if (info != nullptr) {
            (void)gBS->FreePool(info);
        }
        sizes.push_back(size); // an unreadable mode keeps its number with no size
    }
    return sizes;
}

// Whatever was drawn goes, the logo with it: the boot-graphics table no longer reports it shown.
void ClearScreenAndLogo()
{
    InvalidateBootLogoTable();
    ClearGraphicsScreen();
}

} // namespace

std::optional<VIDEO_SIZE> EdidPreferredSize(std::span<const UINT8> edid)
{
    if (edid.size() < kEdidBlockSize || (edid[kFeatureByte] & kPreferredTimingBit) == 0) {
        return std::nullopt;
    }
    const UINT8* timing = edid.data() + kFirstTiming;
    const VIDEO_SIZE size = {UINT32((timing[4] >> 4) << 8 | timing[2]), UINT32((timing[7] >> 4) << 8 | timing[5])};
    if (size.Width == 0 || size.Height == 0) {
        return std::nullopt;
    }
    return size;
}

std::optional<UINT32> ChooseVideoMode(std::span<const VIDEO_SIZE> modes, std::optional<VIDEO_SIZE> preferred)
{
    std::optional<UINT32> exact;
    std::optional<UINT32> aspect;
    std::optional<UINT32> fallback;
    for (UINT32 mode = 0; mode < modes.size(); ++mode) {
        const VIDEO_SIZE size = modes[mode];
        if (size.Width == 0 || size.Height == 0) {
            continue;
        }
        if (preferred && size == *preferred) {
            exact = mode;
        }
        if (preferred && UINT64(size.Width) * preferred->Height == UINT64(size.Height) * preferred->Width) {
            aspect = mode;
        }
        if (size == kFallbackSize) {
            fallback = mode;
        }
    }
    if (preferred) {
        return exact ? exact : aspect ? aspect : fallback;
    }
    return fallback;
}

EFI_STATUS SetVideoModeFromEdid()
{
    EFI_HANDLE handle = FirstGraphicsOutputWithPath();
    void* interface = nullptr;
    if (handle == nullptr || EFI_ERROR(gBS->HandleProtocol(handle, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, &interface))) {
        return EFI_SUCCESS;
    }
    auto* output = static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL*>(interface);
    std::optional<VIDEO_SIZE> preferred;
    void* discovered = nullptr;
    if (!EFI_ERROR(gBS->HandleProtocol(handle, &EDID_DISCOVERED_PROTOCOL_GUID, &discovered)) && discovered != nullptr) {
        if (!ScaledLogoOn()) {
            ClearScreenAndLogo();
            return EFI_SUCCESS;
        }
        const auto* edid = static_cast<const EDID_DISCOVERED_PROTOCOL*>(discovered);
        if (edid->Edid != nullptr) {
            preferred = EdidPreferredSize(std::span<const UINT8>(edid->Edid, edid->SizeOfEdid));
        }
    }
    const std::vector<VIDEO_SIZE> modes = ModeSizes(output);
    if (const std::optional<UINT32> mode = ChooseVideoMode(modes, preferred)) {
        (void)output->SetMode(output, *mode);
        ClearScreenAndLogo();
    }
    return EFI_SUCCESS;
}
