#include "engine/library/wide_string.h"

#include <cstring>

#include "engine/library/pool.h"

UINTN WideStringLength(const CHAR16* text)
{
    UINTN length = 0;
    if (text != nullptr) {
        while (text[length] != 0) {
            ++length;
        }
    }
    return length;
}

UINTN WideStringLengthN(const CHAR16* text, UINTN maxChars)
{
    UINTN length = 0;
    if (text != nullptr) {
        while (length < maxChars && text[length] != 0) {
            ++length;
        }
    }
    return length;
}

UINTN WideStringSize(const CHAR16* text)
{
    return text == nullptr ? 0 : (WideStringLength(text) + 1) * sizeof(CHAR16);
}

void AppendWideString(CHAR16* destination, const CHAR16* source)
{
    if (destination == nullptr || source == nullptr) {
        return;
    }
    CHAR16* end = destination + WideStringLength(destination);
    std::memcpy(end, source, WideStringSize(source));
}

INTN CompareWideStringN(const CHAR16* a, const CHAR16* b, UINTN maxChars)
{
    for (UINTN i = 0; i < maxChars; ++i) {
        if (a[i] != b[i]) {
            return INTN(a[i]) - INTN(b[i]);
        }
        if (a[i] == 0) {
            break;
        }
    }
    return 0;
}

INTN CompareWideString(const CHAR16* a, const CHAR16* b)
{
    return CompareWideStringN(a, b, ~UINTN(0));
}

const CHAR16* FindWideSubstring(const CHAR16* text, const CHAR16* pattern)
{
    if (text == nullptr || pattern == nullptr) {
        return nullptr;
    }
    const UINTN patternLength = WideStringLength(pattern);
    for (const CHAR16* at = text;; ++at) {
        if (CompareWideStringN(at, pattern, patternLength) == 0) {
            return at;
        }
        if (*at == 0) {
            return nullptr;
        }
    }
}

CHAR16* DuplicateWideString(const CHAR16* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    const UINTN size = WideStringSize(text);
    auto* copy = static_cast<CHAR16*>(AllocPool(size));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

UINTN AsciiStringLength(const CHAR8* text)
{
    return text == nullptr ? 0 : std::strlen(text);
}

CHAR8* DuplicateAsciiString(const CHAR8* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    const UINTN size = AsciiStringLength(text) + 1;
    auto* copy = static_cast<CHAR8*>(AllocPool(size));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

CHAR16* AsciiToWideAlloc(const CHAR8* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    const UINTN length = AsciiStringLength(text);
    auto* wide = static_cast<CHAR16*>(AllocPool((length + 1) * sizeof(CHAR16)));
    if (wide != nullptr) {
        for (UINTN i = 0; i <= length; ++i) {
            wide[i] = CHAR16(UINT8(text[i]));
        }
    }
    return wide;
}

CHAR8* WideToAsciiAlloc(const CHAR16* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    const UINTN length = WideStringLength(text);
    auto* ascii = static_cast<CHAR8*>(AllocPool(length + 1));
    if (ascii != nullptr) {
        for (UINTN i = 0; i <= length; ++i) {
            ascii[i] = CHAR8(text[i] & 0xFF);
        }
    }
    return ascii;
}
