// The engine's form-browser protocol: other drivers show their forms through SendForm, and a
// driver inside its callback reads or changes the browser's copy of its variables.
#pragma once

#include "uefi/protocols/hii.h"

extern EFI_FORM_BROWSER2_PROTOCOL gFormBrowser;

// Uninstalls the form-browser instance found on the first handle that carries one.
void RemoveOldFormBrowser();

EFI_STATUS EFIAPI SendForm(const EFI_FORM_BROWSER2_PROTOCOL* self, EFI_HII_HANDLE* handles, UINTN handleCount,
                           const EFI_GUID* formSetGuid, EFI_FORM_ID formId,
                           const EFI_SCREEN_DESCRIPTOR* screenDimensions, EFI_BROWSER_ACTION_REQUEST* actionRequest);
EFI_STATUS EFIAPI BrowserCallback(const EFI_FORM_BROWSER2_PROTOCOL* self, UINTN* resultsDataSize, CHAR16* resultsData,
                                  BOOLEAN retrieveData, const EFI_GUID* variableGuid, const CHAR16* variableName);
