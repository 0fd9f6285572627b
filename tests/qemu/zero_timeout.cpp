// A driver that sets the POST wait to 0 seconds before the setup driver starts: the launcher
// starts it after the board's driver, which keeps "Timeout" for the board. The benchmark of the
// POST flow boots with it, so that the flow runs through without waiting for hot keys.
#include "debug_console.h"
#include "efi_globals.h"
#include "image_main.h"
#include "reference/nvram/global_variables.h"

EFI_STATUS ImageMain(EFI_HANDLE, EFI_SYSTEM_TABLE*)
{
    UINT16 seconds = 0;
    const EFI_STATUS status =
        gRT->SetVariable(TIMEOUT_VARIABLE, &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, sizeof(seconds), &seconds);
    DebugConsoleLineHex("zero timeout: set ", status);
    return EFI_SUCCESS;
}
