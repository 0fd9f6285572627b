// Placeholder until the IFR parse and config routing are built: nothing is parsed, so there
// are no refresh events or interactive controls, freeing the parsed tables puts the prebuilt
// ones back, and routed varstores cannot be reached yet (as at driver entry, where routed
// records have no HII handle). The forms engine replaces this file.
#include "engine/core/upcalls.h"
#include "engine/setup_data/setup_data.h"
#include "engine/variables/upcalls.h"

void FreeRefreshTimerEvents() {}

void CallbackAllInteractiveControls(EFI_BROWSER_ACTION) {}

EFI_STATUS FreeParsedTables()
{
    RestorePrebuiltTables();
    return EFI_SUCCESS;
}

void* ReadRoutedVariable(UINT32, UINTN, UINTN* size)
{
    if (size != nullptr) {
        *size = 0;
    }
    return nullptr;
}

EFI_STATUS WriteRoutedVariable(UINT32, UINTN, UINTN, const void*) { return EFI_NOT_READY; }
