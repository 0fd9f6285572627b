// Helpers for tests that take a compiled forms package apart or damage it on purpose.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/forms/ifr.h"
#include "uefi/base.h"

// Offset of the nth opcode (from 0) with the given code, or 0 when there is none.
inline size_t FindOpcodeOffset(const std::vector<UINT8>& package, UINT8 code, size_t nth = 0)
{
    for (size_t at = 4; at + 2 <= package.size() && (package[at + 1] & IFR_LENGTH_MASK) >= 2;
         at += package[at + 1] & IFR_LENGTH_MASK) {
        if (package[at] == code && nth-- == 0) {
            return at;
        }
    }
    return 0;
}

inline void SetPackageLength(std::vector<UINT8>& package, size_t length)
{
    package[0] = UINT8(length);
    package[1] = UINT8(length >> 8);
    package[2] = UINT8(length >> 16);
}
