// What the forms engine needs from the layers above it, each defined by the module that owns it.
#pragma once

#include "uefi.h"

// The access level of this boot from the password check: 0 undecided, 1 user, 2 administrator.
// Conditions of prebuilt controls that carry an access level are decided by it.
UINT32 GetSystemAccessLevel();

// The board's default encoding of a password buffer (size bytes, zero-padded), run through
// the encode-password hook.
EFI_STATUS EncodePasswordHandler(UINTN buffer, UINTN size);
