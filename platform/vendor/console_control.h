// The console-control protocol: puts the screen in text or graphics mode. In graphics mode the
// text console keeps its state but draws nothing, so a logo or a graphical page is not
// overwritten by text that some driver writes to the console.
#pragma once

#include "uefi.h"

inline constexpr EFI_GUID EFI_CONSOLE_CONTROL_PROTOCOL_GUID = {
    0xF42F7782, 0x012E, 0x4C12, {0x99, 0x56, 0x49, 0xF9, 0x43, 0x04, 0xF7, 0x21}};

enum EFI_CONSOLE_CONTROL_SCREEN_MODE : UINT32 {
    EfiConsoleControlScreenText,
    EfiConsoleControlScreenGraphics,
    EfiConsoleControlScreenMaxValue,
};

struct EFI_CONSOLE_CONTROL_PROTOCOL {
    // The current mode; whether a graphics output exists; whether the console input is locked.
    // The last two may be NULL.
    EFI_STATUS(EFIAPI* GetMode)
    (EFI_CONSOLE_CONTROL_PROTOCOL* self, EFI_CONSOLE_CONTROL_SCREEN_MODE* mode, BOOLEAN* graphicsExists,
     BOOLEAN* inputLocked);
    EFI_STATUS(EFIAPI* SetMode)(EFI_CONSOLE_CONTROL_PROTOCOL* self, EFI_CONSOLE_CONTROL_SCREEN_MODE mode);
    // Locks the console input until the password is typed; EFI_UNSUPPORTED where there is no lock.
    EFI_STATUS(EFIAPI* LockStdIn)(EFI_CONSOLE_CONTROL_PROTOCOL* self, CHAR16* password);
};
static_assert(sizeof(EFI_CONSOLE_CONTROL_PROTOCOL) == 3 * sizeof(void*));
