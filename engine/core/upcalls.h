// What start-up and clean-up need from the parse, the POST flow, the text layer and the
// form browser, each defined by the module that owns it.
#pragma once

#include "uefi.h"
#include "uefi/protocols/hii.h"

// The parse: refresh-timer events of questions, the FORM_CLOSE callbacks, the parsed tables.
void FreeRefreshTimerEvents();
void CallbackAllInteractiveControls(EFI_BROWSER_ACTION action);
EFI_STATUS FreeParsedTables();
