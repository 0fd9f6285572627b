// Texts that the pages make at run time, as strings of an HII package in every one of its languages,
// so that a page reads the same whatever language is chosen.
#pragma once

#include "uefi.h"
#include "uefi/protocols/hii.h"

// Formats a text (at most 1023 characters; a longer one is cut) and sets it as the string in every
// language of the package, in list order, stopping at the first failure, whose status is returned.
EFI_STATUS HiiSetStringAllLanguages(EFI_HII_HANDLE handle, EFI_STRING_ID id, const CHAR16* format, ...);
// Sets the text as the string of the driver's package in every language; id 0 makes a new string.
// The id that holds the text, or 0 when none could be made.
EFI_STRING_ID NewStringInAllLanguages(EFI_STRING_ID id, const CHAR16* text);
