// The graphics output of the simulated firmware: a list of modes and a framebuffer that a
// test can read pixel by pixel or save as a PNG file.
#pragma once

#include "uefi.h"
#include "uefi/protocols/graphics_output.h"

#include <string>
#include <vector>

struct SIM_VIDEO_MODE {
    UINT32 width;
    UINT32 height;
};

class CGraphicsConsole {
public:
    CGraphicsConsole();
    ~CGraphicsConsole();
    CGraphicsConsole(const CGraphicsConsole&) = delete;
    CGraphicsConsole& operator=(const CGraphicsConsole&) = delete;

    // Installs the protocol on a handle of its own that carries a device path, as a display has.
    void Install();
    [[nodiscard]] EFI_HANDLE Handle() const { return m_handle; }
    [[nodiscard]] EFI_GRAPHICS_OUTPUT_PROTOCOL* Protocol() { return &m_protocol; }

    // The modes offered, mode 0 being the one at power-on. Call before the driver runs.
    void SetModes(std::vector<SIM_VIDEO_MODE> modes);
    [[nodiscard]] SIM_VIDEO_MODE CurrentMode() const;
    [[nodiscard]] UINT32 SetModeCount() const { return m_setModeCount; }

    // 0x00RRGGBB of one pixel; out-of-range reads give 0.
    [[nodiscard]] UINT32 Pixel(UINT32 x, UINT32 y) const;
    [[nodiscard]] const std::vector<UINT32>& Framebuffer() const { return m_framebuffer; }
    // Pixels written to the screen by Blt since the last reset: what a repaint costs the display.
    [[nodiscard]] UINT64 PixelsSent() const { return m_pixelsSent; }
    void ResetPixelsSent() { m_pixelsSent = 0; }
    // Writes the screen as an 8-bit RGB PNG; false when the file cannot be written.
    bool SavePng(const std::string& path) const;

private:
    static CGraphicsConsole& Self();
    void ApplyMode(UINT32 mode);
    EFI_STATUS Blt(EFI_GRAPHICS_OUTPUT_BLT_PIXEL* buffer, EFI_GRAPHICS_OUTPUT_BLT_OPERATION operation, UINTN sourceX,
                   UINTN sourceY, UINTN destinationX, UINTN destinationY, UINTN width, UINTN height, UINTN delta);

    static EFI_STATUS EFIAPI QueryModeService(EFI_GRAPHICS_OUTPUT_PROTOCOL* self, UINT32 mode, UINTN* sizeOfInfo,
                                              EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** info);
    static EFI_STATUS EFIAPI SetModeService(EFI_GRAPHICS_OUTPUT_PROTOCOL* self, UINT32 mode);
    static EFI_STATUS EFIAPI BltService(EFI_GRAPHICS_OUTPUT_PROTOCOL* self, EFI_GRAPHICS_OUTPUT_BLT_PIXEL* buffer,
                                        EFI_GRAPHICS_OUTPUT_BLT_OPERATION operation, UINTN sourceX, UINTN sourceY,
                                        UINTN destinationX, UINTN destinationY, UINTN width, UINTN height, UINTN delta);

    EFI_GRAPHICS_OUTPUT_PROTOCOL m_protocol{};
    EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE m_mode{};
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION m_info{};
    std::vector<SIM_VIDEO_MODE> m_modes;
    std::vector<UINT32> m_framebuffer;
    std::vector<uint8_t> m_devicePath;
    EFI_HANDLE m_handle = nullptr;
    UINT32 m_setModeCount = 0;
    UINT64 m_pixelsSent = 0;
};
