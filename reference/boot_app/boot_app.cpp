// The boot application on the board's boot disk (\EFI\BOOT\BOOTX64.EFI): what the board boots
// when setup hands over. It says so on the debug console and the screen, and then waits.
#include "debug_console.h"
#include "efi_globals.h"
#include "image_main.h"

namespace {

constexpr UINTN WAIT_STEP_MICROSECONDS = 1000000;

} // namespace

EFI_STATUS ImageMain(EFI_HANDLE, EFI_SYSTEM_TABLE*)
{
    DebugConsoleLine("boot application started");
    if (gST->ConOut != nullptr) {
        static_cast<void>(gST->ConOut->OutputString(gST->ConOut, u"Boot application started.\r\n"));
    }
    for (;;) {
        static_cast<void>(gBS->Stall(WAIT_STEP_MICROSECONDS));
    }
}
