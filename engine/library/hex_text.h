// Hex text conversions behind HII config strings.
#pragma once

#include "uefi.h"

// Reads the run of hex digits at the start of text as a number written most significant digit
// first: the last digit is the low nibble of byte 0. No digits: size 0, success. Needs
// (digits + 1) / 2 bytes; fewer give EFI_BUFFER_TOO_SMALL with *byteSize set.
EFI_STATUS HexTextToBytesReversed(UINT8* bytes, UINTN* byteSize, const CHAR16* text, UINTN* digitsConsumed);

// The same digit run; every 4 digits make one little-endian UTF-16 character, first digits
// first ("0041" gives 41 00). A trailing group of fewer than 4 digits is ignored.
EFI_STATUS HexTextToWideChars(UINT8* bytes, UINTN* byteSize, const CHAR16* text, UINTN* digitsConsumed);

// count bytes as 2 upper-case digits each, byte 0 at the end of the text; the terminator goes
// at textLength and *outLength = textLength + 1. text holds textLength + 1 characters.
void BytesToHexTextReversed(CHAR16* text, UINTN* outLength, const UINT8* bytes, UINTN count, UINTN textLength);

// Up to 8 bytes: the data as a number. More: the data taken as UTF-16 characters, each as 4
// digits. Upper case. *text is a new pool string; *byteSize its size with the terminator.
EFI_STATUS ValueToHexText(CHAR16** text, UINTN* byteSize, const void* data, UINTN size);

// 4 lower-case digits per character. Needs characters * 8 + 2 bytes.
EFI_STATUS WideStringToHexText(CHAR16* text, UINTN* byteSize, const CHAR16* string);

// The bytes in their own order, 2 lower-case digits each, zero-terminated; text holds
// count * 2 + 1 characters.
EFI_STATUS BytesToHexText(CHAR16* text, const UINT8* bytes, UINTN count);
