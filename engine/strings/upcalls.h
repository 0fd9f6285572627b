// What the string layer needs from the text layer.
#pragma once

#include "uefi.h"

// Registers text under one new id in every language of the engine package; the id or 0xFFFF.
EFI_STRING_ID NewHiiStringAllLanguages(EFI_HII_HANDLE handle, const CHAR16* text);
