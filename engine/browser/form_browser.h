// The engine's form-browser protocol: other drivers show their forms through SendForm, and a
// driver inside its callback reads or changes the browser's copy of its variables.
#pragma once

#include <span>
#include <string>

#include "engine/setup_data/records.h"
#include "pool_buffer.h"
#include "uefi/protocols/hii.h"

extern EFI_FORM_BROWSER2_PROTOCOL gFormBrowser;

// Uninstalls the form-browser instance found on the first handle that carries one.
void RemoveOldFormBrowser();

EFI_STATUS EFIAPI SendForm(const EFI_FORM_BROWSER2_PROTOCOL* self, EFI_HII_HANDLE* handles, UINTN handleCount,
                           const EFI_GUID* formSetGuid, EFI_FORM_ID formId,
                           const EFI_SCREEN_DESCRIPTOR* screenDimensions, EFI_BROWSER_ACTION_REQUEST* actionRequest);
EFI_STATUS EFIAPI BrowserCallback(const EFI_FORM_BROWSER2_PROTOCOL* self, UINTN* resultsDataSize, CHAR16* resultsData,
                                  BOOLEAN retrieveData, const EFI_GUID* variableGuid, const CHAR16* variableName);

// header + "&OFFSET=0&WIDTH=<size>" and the block, through config routing's BlockToConfig.
// EFI_UNSUPPORTED for a name/value store.
[[nodiscard]] EFI_STATUS BlockToConfigText(const VARIABLE_RECORD& record, std::span<const UINT8> block,
                                           const std::u16string& header, CPoolBuffer<CHAR16>& config);
// The value of a "...&WIDTH=<w>&VALUE=<digits>" text into block (size bytes in, the bytes
// written out): the digits' number, zero-extended to the width, cut at the buffer. A text
// without both keys, or digits that do not convert, set *size to 0 and give the error.
[[nodiscard]] EFI_STATUS ConfigTextToBlock(UINT8* block, UINTN* size, const CHAR16* config);
