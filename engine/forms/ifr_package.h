// Forms packages as other drivers publish them: the check that every package passes once, when
// the engine copies it, and the field access that the rest of the engine uses on checked
// packages. After the check every opcode lies inside its package with a length of at least 2,
// scopes balance, and the counted parts of an opcode (class GUIDs, list entries, names, typed
// values) lie inside it. A field that an opcode is too short to hold reads as 0, so a reader
// never leaves the opcode it was given.
#pragma once

#include <cstddef>
#include <span>

#include "engine/forms/ifr.h"
#include "uefi/base.h"

// A forms package begins with its 4-byte package header; the opcodes follow.
constexpr size_t IFR_PACKAGE_HEADER_SIZE = 4;
// Nesting deeper than this is refused: no real form comes close, and walks stay bounded.
constexpr size_t IFR_MAX_SCOPE_DEPTH = 256;

// Checks a whole forms package (header included). EFI_INVALID_PARAMETER for any fault,
// EFI_UNSUPPORTED for a package of another type or one that does not begin with FORM_SET.
[[nodiscard]] EFI_STATUS ValidateFormsPackage(std::span<const UINT8> package);

// Opcode access on a checked package.
inline UINT8 IfrOpcode(const UINT8* op)
{
    return op ? op[0] : 0;
}
inline UINT8 IfrLength(const UINT8* op)
{
    return op ? UINT8(op[1] & IFR_LENGTH_MASK) : 0;
}
inline bool IfrOpensScope(const UINT8* op)
{
    return op && (op[1] & IFR_SCOPE_FLAG) != 0;
}
inline const UINT8* IfrNext(const UINT8* op)
{
    return op + IfrLength(op);
}

UINT8 IfrReadU8(const UINT8* op, size_t offset);
UINT16 IfrReadU16(const UINT8* op, size_t offset);
UINT32 IfrReadU32(const UINT8* op, size_t offset);
UINT64 IfrReadU64(const UINT8* op, size_t offset);
// Reads width bytes (1, 2, 4 or 8) zero-extended; 0 when the opcode does not hold them.
UINT64 IfrReadUnsigned(const UINT8* op, size_t offset, size_t width);
// All zeros when the opcode does not hold the GUID.
EFI_GUID IfrReadGuid(const UINT8* op, size_t offset);
// Copies count bytes from offset when the opcode holds them all; false (and nothing copied)
// otherwise.
bool IfrCopyField(const UINT8* op, size_t offset, void* destination, size_t count);

// The END that closes op's scope (op itself when it opens none), and the opcode behind it (the
// one behind op when it opens none). Only for opcodes of a checked package, whose scopes balance.
// An END may be longer than its header: step to the END found, never back from what follows it.
const UINT8* IfrScopeEnd(const UINT8* op);
const UINT8* IfrSkipScope(const UINT8* op);
