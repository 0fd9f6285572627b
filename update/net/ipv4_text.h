// Dotted IPv4 text, as typed into the fixed-address panel and kept in the resolver settings.
#pragma once

#include "uefi/base.h"

inline constexpr size_t IPV4_TEXT_MAX_CHARS = 127;
inline constexpr size_t IPV4_ADDRESS_SIZE = 4;

// Reads "a.b.c.d" (each part 0-255, leading blanks skipped, a blank or the end after the last
// part) into address. Always EFI_SUCCESS: a text that is not an address leaves the output as it
// was. Nothing past the terminator, or past 127 characters, is read.
EFI_STATUS EFIAPI StrToIPv4(const CHAR16* text, UINT8* address);
