// The password data of engine variable 5: reading it, telling which passwords are installed, and
// encoding a password copy.
#pragma once

#include "textui/password/password_encoding.h"
#include "uefi.h"

struct PASSWORD_DATA {
    UINT8 UserBlock[PASSWORD_BLOCK_SIZE];
    UINT8 AdminBlock[PASSWORD_BLOCK_SIZE];
    UINT8 QuietBoot;
};
static_assert(sizeof(PASSWORD_DATA) == 81);
static_assert(offsetof(PASSWORD_DATA, AdminBlock) == 40);

constexpr UINT32 PASSWORD_INSTALLED_USER = 0x1;
constexpr UINT32 PASSWORD_INSTALLED_ADMIN = 0x2;

// The caller frees the buffer (with FreeSecret: it holds the encoded passwords).
void ReadPasswordVariable(void** buffer, UINTN* size);
UINT32 GetPasswordInstalledState();
// A new, zero-padded buffer of size bytes holding at most size bytes of the text, encoded by the
// encode-password hook. An empty text is returned as it is (not copied); NULL without memory.
CHAR16* EncodePasswordCopy(CHAR16* text, UINTN size);
