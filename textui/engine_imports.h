// Engine services that the text layer calls and the engine headers do not declare yet.
#pragma once

#include "uefi.h"

// Sets text under id (0: a new id) in every language of the engine's language list; the id.
EFI_STRING_ID NewStringInAllLanguages(EFI_HII_HANDLE handle, EFI_STRING_ID id, const CHAR16* text);

struct CONTROL_RECORD;
// The offset of a question's value in its variable, from the question's opcode.
UINT16 GetQuestionOffset(const CONTROL_RECORD* control);
