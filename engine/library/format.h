// The UTF-16 formatter: %s UTF-16, %S and %a ASCII, %c, %g/%G GUID, %r status name, %d %i %x %X
// with '0' flag, width or '*', and 'l' for 64-bit arguments. %s ignores the width; a NULL
// string prints nothing.
#pragma once

#include <cstdarg>

#include "uefi.h"

// size is in characters with the terminator; 0 means no limit. Returns the characters written
// without the terminator, or -1 for a NULL buffer or format.
INTN FormatWide(CHAR16* buffer, UINTN size, const CHAR16* format, va_list arguments);
INTN SPrintWide(CHAR16* buffer, UINTN size, const CHAR16* format, ...);
INTN SPrintWideNoLimit(CHAR16* buffer, const CHAR16* format, ...);

// The ASCII name of a status, or NULL when it has none.
const CHAR8* StatusName(EFI_STATUS status);

// Blanks and tabs, one sign, decimal digits; saturates at the signed 32-bit limits.
// *consumed (may be NULL) receives the characters read.
INT32 ParseWideDecimal(const CHAR16* text, UINTN* consumed);
