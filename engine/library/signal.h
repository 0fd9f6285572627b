// Signalling other drivers by GUID, and the notify function that raises a flag.
#pragma once

#include "uefi.h"

// Installs a NULL interface under guid on a new handle and uninstalls it at once: every
// protocol-notify event registered for guid fires, and nothing stays installed.
EFI_STATUS SignalGuidEvent(const EFI_GUID* guid);

// Event notify function: sets the byte that context points to to 1 (nothing for NULL).
void EFIAPI SetFlagCallback(EFI_EVENT event, void* context);
