#include "textui/screen/text_measure.h"

#include "engine/strings/hii_strings.h"
#include "textui/pool.h"

namespace {

constexpr UINTN COLOUR_CARRY_MAX = 12; // characters of a colour sequence carried to the next line

// Length of the break at text[i] (CR LF counts as one), 0 when none.
UINTN BreakLength(const CHAR16* text, UINTN i)
{
    if (text[i] == CHAR_CR) {
        return text[i + 1] == CHAR_LF ? 2 : 1;
    }
    return text[i] == CHAR_LF ? 1 : 0;
}

// Characters of the colour sequence at text[i] including its closing "m", 0 when none starts there.
UINTN EscapeLength(const CHAR16* text, UINTN length, UINTN i)
{
    if (i + 1 >= length || text[i] != CHAR_ESC || text[i + 1] != u'[') {
        return 0;
    }
    for (UINTN j = i + 2; j < length; ++j) {
        if (text[j] == u'm') {
            return j - i + 1;
        }
        if (!(text[j] == u';' || (text[j] >= u'0' && text[j] <= u'9'))) {
            return 0;
        }
    }
    return 0;
}

UINT64 ColumnsOfChars(const CHAR16* text, UINTN count)
{
    UINT64 columns = 0;
    for (UINTN i = 0; i < count; ++i) {
        columns += CharColumns(text[i]);
    }
    return columns;
}

struct WRAP_STATE {
    CWideBuilder Out;
    CHAR16 Carry[COLOUR_CARRY_MAX];
    UINTN CarryLength = 0;
    UINT64 Lines = 0;
};

void RememberLastEscape(WRAP_STATE& state, const CHAR16* line, UINTN count)
{
    for (UINTN i = count; i-- > 0;) {
        UINTN n = EscapeLength(line, count, i);
        if (n > 0) {
            if (n <= COLOUR_CARRY_MAX) {
                for (UINTN k = 0; k < n; ++k) {
                    state.Carry[k] = line[i + k];
                }
                state.CarryLength = n;
            }
            return;
        }
    }
}

void EmitLine(WRAP_STATE& state, const CHAR16* line, UINTN count)
{
    bool ownEscape = EscapeLength(line, count, 0) > 0;
    if (!ownEscape && state.CarryLength > 0) {
        state.Out.Append(state.Carry, state.CarryLength);
    }
    state.Out.Append(line, count);
    state.Out.Append(CHAR_LF);
    ++state.Lines;
    RememberLastEscape(state, line, count);
}

void WrapSourceLine(WRAP_STATE& state, const CHAR16* line, UINTN count, UINT64 columns)
{
    bool wrapped = false;
    while (ColumnsOfChars(line, count) > columns) {
        CPoolBuffer<CHAR16> piece(DuplicateWideChars(line, count));
        UINTN fit = piece ? CharsFittingWidth(piece.Get(), columns) : 1;
        if (fit == 0) {
            fit = 1; // a glyph wider than the line still moves the wrap forward
        }
        // A space right after the characters that fit is the natural break.
        UINTN cut = line[fit] == u' ' ? fit : 0;
        for (UINTN p = fit - 1; cut == 0 && p >= 1; --p) {
            if (line[p] == u' ') {
                cut = p;
                break;
            }
        }
        if (cut > 0) {
            EmitLine(state, line, cut);
            line += cut + 1;
            count -= cut + 1;
        } else {
            EmitLine(state, line, fit);
            line += fit;
            count -= fit;
        }
        wrapped = true;
    }
    if (count > 0 || !wrapped) {
        EmitLine(state, line, count);
    }
}

} // namespace

UINT64 TextColumns(const CHAR16* text)
{
    return GetStringDisplayWidth(text) / DISPLAY_WIDTH_UNIT;
}

UINT64 CharColumns(CHAR16 c)
{
    CHAR16 one[2] = {c, 0};
    return GetStringDisplayWidth(one) / DISPLAY_WIDTH_UNIT;
}

UINT8 IsWideGlyph(CHAR16 c)
{
    return CharColumns(c) == 2 ? 1 : 0;
}

UINT16 CharsFittingWidth(const CHAR16* text, UINT64 columns)
{
    UINT64 total = 0;
    UINT16 n = 0;
    while (text && text[n] && n < 0xFFFF) {
        UINT64 w = CharColumns(text[n]);
        if (total + w > columns) {
            break;
        }
        total += w;
        ++n;
    }
    return n;
}

CHAR16* WrapText(const CHAR16* text, UINT64 columns, UINT64* lineCount)
{
    if (lineCount) {
        *lineCount = 0;
    }
    if (!text) {
        return nullptr;
    }
    WRAP_STATE state;
    UINTN length = WideStringLength(text);
    UINTN start = 0;
    UINTN i = 0;
    while (true) {
        UINTN brk = i < length ? BreakLength(text, i) : 0;
        if (i == length || brk > 0) {
            if (i > start || i < length || state.Lines == 0) {
                WrapSourceLine(state, text + start, i - start, columns);
            }
            if (i == length) {
                break;
            }
            i += brk;
            start = i;
            if (i == length) {
                break;
            }
            continue;
        }
        ++i;
    }
    if (lineCount) {
        *lineCount = state.Lines;
    }
    return state.Out.Release();
}

CWideBuilder::~CWideBuilder()
{
    FreeTextPool(mData);
}

bool CWideBuilder::Reserve(UINTN count)
{
    if (mFailed) {
        return false;
    }
    if (mLength + count + 1 <= mCapacity) {
        return true;
    }
    UINTN capacity = mCapacity ? mCapacity : 64;
    while (capacity < mLength + count + 1) {
        capacity *= 2;
    }
    CHAR16* grown = AllocateArray<CHAR16>(capacity);
    if (!grown) {
        mFailed = true;
        return false;
    }
    for (UINTN i = 0; i < mLength; ++i) {
        grown[i] = mData[i];
    }
    FreeTextPool(mData);
    mData = grown;
    mCapacity = capacity;
    return true;
}

bool CWideBuilder::Append(const CHAR16* text, UINTN count)
{
    if (!Reserve(count)) {
        return false;
    }
    for (UINTN i = 0; i < count; ++i) {
        mData[mLength++] = text[i];
    }
    mData[mLength] = 0;
    return true;
}

CHAR16* CWideBuilder::Release()
{
    if (mFailed) {
        return nullptr;
    }
    if (!Reserve(0)) {
        return nullptr;
    }
    CHAR16* data = mData;
    mData = nullptr;
    mLength = mCapacity = 0;
    return data;
}

CHAR16* DuplicateWideChars(const CHAR16* text, UINTN count)
{
    if (!text) {
        return nullptr;
    }
    CHAR16* copy = AllocateArray<CHAR16>(count + 1);
    if (copy) {
        for (UINTN i = 0; i < count; ++i) {
            copy[i] = text[i];
        }
    }
    return copy;
}

CHAR16* JoinWide(const CHAR16* first, const CHAR16* second, const CHAR16* third)
{
    CWideBuilder out;
    out.Append(first ? first : u"", WideStringLength(first));
    out.Append(second ? second : u"", WideStringLength(second));
    out.Append(third ? third : u"", WideStringLength(third));
    return out.Release();
}

CHAR16* StripAnsiEscapes(const CHAR16* text)
{
    if (!text) {
        return nullptr;
    }
    static constexpr CHAR16 WRITTEN_ESCAPE[] = u"\\x1b[";
    constexpr UINTN WRITTEN_LENGTH = 5;
    UINTN length = WideStringLength(text);
    CWideBuilder out;
    UINTN i = 0;
    while (i < length) {
        UINTN introducer = 0;
        if (text[i] == CHAR_ESC && i + 1 < length && text[i + 1] == u'[') {
            introducer = 2;
        } else if (i + WRITTEN_LENGTH <= length) {
            bool written = true;
            for (UINTN k = 0; k < WRITTEN_LENGTH && written; ++k) {
                written = text[i + k] == WRITTEN_ESCAPE[k];
            }
            introducer = written ? WRITTEN_LENGTH : 0;
        }
        if (introducer == 0) {
            out.Append(text[i++]);
            continue;
        }
        // The sequence runs to its "m"; one without it is removed to the end.
        i += introducer;
        while (i < length && text[i] != u'm') {
            ++i;
        }
        if (i < length) {
            ++i;
        }
    }
    if (length == 0) {
        out.Append(nullptr, 0);
    }
    return out.Release();
}

EFI_STRING_ID NewHiiStringAllLanguages(EFI_HII_HANDLE handle, const CHAR16* text)
{
    if (gLanguageCount == 0 || !gLanguageList) {
        return INVALID_STRING_ID;
    }
    UINT16 id = SetHiiString(handle, 0, gLanguageList[0].WideCode, text);
    if (id == INVALID_STRING_ID || id == 0) {
        return INVALID_STRING_ID;
    }
    for (UINT32 i = 1; i < gLanguageCount; ++i) {
        if (SetHiiString(handle, id, gLanguageList[i].WideCode, text) != INVALID_STRING_ID) {
            continue;
        }
        UINT16 fresh = SetHiiString(handle, 0, gLanguageList[i].WideCode, text);
        if (fresh == INVALID_STRING_ID || fresh == 0) {
            return id;
        }
        for (UINT32 k = 0; k < gLanguageCount; ++k) {
            if (k != i) {
                (void)SetHiiString(handle, fresh, gLanguageList[k].WideCode, text); // best effort per language
            }
        }
        id = fresh;
    }
    return id;
}
