// Console control: switches the firmware's console between its text and graphics screens.
// Another driver's interface; only the mode calls are used.
#pragma once

#include "uefi.h"

inline constexpr EFI_GUID VENDOR_CONSOLE_CONTROL_PROTOCOL_GUID = {
    0xF42F7782, 0x012E, 0x4C12, {0x99, 0x56, 0x49, 0xF9, 0x43, 0x04, 0xF7, 0x21}};

enum VENDOR_CONSOLE_SCREEN_MODE : UINT32 {
    CONSOLE_SCREEN_TEXT = 0,
    CONSOLE_SCREEN_GRAPHICS = 1,
};

struct VENDOR_CONSOLE_CONTROL_PROTOCOL {
    EFI_STATUS(EFIAPI* GetMode)(VENDOR_CONSOLE_CONTROL_PROTOCOL* self, VENDOR_CONSOLE_SCREEN_MODE* mode,
                                BOOLEAN* graphicsExists, BOOLEAN* standardInputLocked);
    EFI_STATUS(EFIAPI* SetMode)(VENDOR_CONSOLE_CONTROL_PROTOCOL* self, VENDOR_CONSOLE_SCREEN_MODE mode);
    EFI_STATUS(EFIAPI* LockStandardInput)(VENDOR_CONSOLE_CONTROL_PROTOCOL* self, CHAR16* password);
};
