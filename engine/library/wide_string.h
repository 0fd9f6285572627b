// UTF-16 string helpers. Strings are zero-terminated; sizes are in bytes unless a name says
// characters.
#pragma once

#include "uefi.h"

// Characters before the terminator; 0 for NULL.
UINTN WideStringLength(const CHAR16* text);
// Characters before the terminator, stopping at maxChars.
UINTN WideStringLengthN(const CHAR16* text, UINTN maxChars);
// Bytes including the terminator; 0 for NULL.
UINTN WideStringSize(const CHAR16* text);

// Appends source at the end of destination, which must have room.
void AppendWideString(CHAR16* destination, const CHAR16* source);

// Compares at most maxChars characters: 0 when equal within the limit, else the difference
// of the first unequal characters (as unsigned values).
INTN CompareWideStringN(const CHAR16* a, const CHAR16* b, UINTN maxChars);
INTN CompareWideString(const CHAR16* a, const CHAR16* b);

// The first occurrence of pattern; an empty pattern matches at the start.
const CHAR16* FindWideSubstring(const CHAR16* text, const CHAR16* pattern);

// New pool copies; NULL for a NULL source or when the pool is exhausted.
CHAR16* DuplicateWideString(const CHAR16* text);
CHAR16* AsciiToWideAlloc(const CHAR8* text);
// Keeps the low byte of each character.
CHAR8* WideToAsciiAlloc(const CHAR16* text);

UINTN AsciiStringLength(const CHAR8* text);
CHAR8* DuplicateAsciiString(const CHAR8* text);
