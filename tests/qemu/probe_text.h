// Numbers as the probes write them on the debug console: hexadecimal in lower case, or decimal,
// without leading zeros.
#pragma once

#include <string>

#include "uefi.h"

inline std::string Hex(UINT64 value)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), DIGITS[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return text;
}

inline std::string Decimal(UINT64 value)
{
    std::string text;
    do {
        text.insert(text.begin(), static_cast<char>('0' + value % 10));
        value /= 10;
    } while (value != 0);
    return text;
}
