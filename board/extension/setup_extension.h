// The setup extension protocol that the front end offers other drivers while it runs.
#pragma once

#include "uefi.h"
#include "vendor/setup_extension.h"

// Handler of the front-end-started hook: installs the protocol on the driver's image handle
// (a repeated start finds it installed) and announces it.
EFI_STATUS InstallSetupExtensionProtocol();

// The working-cache buffer of the engine variable with that name and GUID. EFI_NOT_FOUND for
// an unknown variable and while no working cache is loaded or the entry has no buffer.
EFI_STATUS EFIAPI FindWorkingVariable(const CHAR16* name, const EFI_GUID* guid, void** buffer, UINTN* size);

// The protocol's table, as installed.
const VEXA_SETUP_EXTENSION_PROTOCOL& SetupExtensionProtocol();

// The OC-profile page of the front end, which the launcher runs; the pages set it when the front
// end starts and clear it when it ends. Without one the launcher refuses.
using OC_PROFILE_PAGE_RUNNER = EFI_STATUS (*)(OC_PROFILE_CALLBACK profileCallback);
void SetOcProfilePageRunner(OC_PROFILE_PAGE_RUNNER runner);

// The front end's text input box, to which slot 7 forwards; the pages set it when the front end
// starts and clear it when it ends. Without one the caller's buffer stays as it is.
using TEXT_INPUT_RUNNER = void (*)(EFI_HII_HANDLE handle, EFI_STRING_ID title, EFI_STRING_ID prompt, CHAR16* buffer,
                                   UINT16 maximum);
void SetTextInputRunner(TEXT_INPUT_RUNNER runner);
