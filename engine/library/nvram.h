// NVRAM reads that size their own buffers.
#pragma once

#include "uefi.h"

// A new zeroed buffer one byte longer than the value (so an ASCII value is terminated), or
// NULL when the variable is missing or unreadable. *size is the value's size (0 on NULL).
// attributes may be NULL; when given it is passed in and receives the stored attributes.
void* ReadVariableAlloc(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes, UINTN* size);

// GetVariable into *buffer (size 0 when *buffer is NULL); on EFI_BUFFER_TOO_SMALL the old
// buffer is freed, one of the reported size allocated into *buffer and the read repeated.
EFI_STATUS ReadVariableGrow(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes, UINTN* size, void** buffer);

inline constexpr EFI_GUID EFI_GLOBAL_VARIABLE_GUID = {
    0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
