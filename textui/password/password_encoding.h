// The password encoder behind the encode-password hook, and the upper-casing that passwords share.
// The stored form is masked, not hashed: it only keeps a password from being read at a glance.
#pragma once

#include "uefi.h"

constexpr UINTN PASSWORD_MAX_CHARS = 20;
constexpr UINTN PASSWORD_BLOCK_SIZE = PASSWORD_MAX_CHARS * sizeof(CHAR16); // 40 bytes

// Encodes size / 2 UTF-16 characters in place; an odd last byte is left as it is.
void EncodePassword(void* buffer, UINTN size);
// The hook table's handler form of the encoder: (buffer address, size in bytes).
EFI_STATUS EncodePasswordHandler(UINTN buffer, UINTN size);
void UpperCaseString(CHAR16* buffer, UINTN count);
