// Text measures in screen columns, word wrapping, and the string copies that the drawing code uses.
// Strings returned here are pool memory that the caller frees.
#pragma once

#include "engine/library/wide_string.h"
#include "engine/strings/upcalls.h"
#include "uefi.h"

constexpr CHAR16 CHAR_ESC = 0x1B;
constexpr CHAR16 CHAR_LF = 0x0A;
constexpr CHAR16 CHAR_CR = 0x0D;

UINT64 TextColumns(const CHAR16* text);
UINT64 CharColumns(CHAR16 c);
UINT8 IsWideGlyph(CHAR16 c);
UINT16 CharsFittingWidth(const CHAR16* text, UINT64 columns);
CHAR16* WrapText(const CHAR16* text, UINT64 columns, UINT64* lineCount);

CHAR16* DuplicateWideChars(const CHAR16* text, UINTN count);
// A new text of the three parts one after another (NULL parts are empty).
CHAR16* JoinWide(const CHAR16* first, const CHAR16* second, const CHAR16* third);
CHAR16* StripAnsiEscapes(const CHAR16* text);

// A growing UTF-16 text in pool memory.
class CWideBuilder {
public:
    CWideBuilder() = default;
    CWideBuilder(const CWideBuilder&) = delete;
    CWideBuilder& operator=(const CWideBuilder&) = delete;
    ~CWideBuilder();
    bool Append(const CHAR16* text, UINTN count);
    bool Append(CHAR16 c) { return Append(&c, 1); }
    bool Ok() const { return !mFailed; }
    UINTN Length() const { return mLength; }
    // Hands the terminated text over; null after a failed allocation.
    CHAR16* Release();

private:
    bool Reserve(UINTN count);
    CHAR16* mData = nullptr;
    UINTN mLength = 0;
    UINTN mCapacity = 0;
    bool mFailed = false;
};
