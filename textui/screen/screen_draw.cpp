#include "textui/screen/screen_draw.h"

#include "engine/strings/hii_strings.h"
#include "textui/pool.h"
#include "textui/screen/screen_buffer.h"
#include "textui/screen/text_measure.h"

namespace {

constexpr UINT8 ANSI_FOREGROUND_CODES[8] = {30, 34, 32, 36, 31, 35, 33, 37};
constexpr UINT8 ANSI_BACKGROUND_CODES[8] = {40, 44, 42, 46, 41, 45, 43, 47};
constexpr UINT8 FIELD_ABSENT = 255;
constexpr CHAR16 INVISIBLE_MARK_A = 0xFFF0;
constexpr CHAR16 INVISIBLE_MARK_B = 0xFFF1;
constexpr UINT8 INTENSITY_BIT = 0x08;

UINT8 IndexInTable(const UINT8 (&table)[8], UINT8 code)
{
    for (UINT8 i = 0; i < 8; ++i) {
        if (table[i] == code) {
            return i;
        }
    }
    return 0;
}

} // namespace

UINT8 ApplyColourEscape(UINT8 attribute, UINT8 intensity, UINT8 foreground, UINT8 background)
{
    if (background != FIELD_ABSENT) {
        attribute = UINT8((attribute & 0x0F) | (IndexInTable(ANSI_BACKGROUND_CODES, background) << 4));
    }
    if (foreground != FIELD_ABSENT) {
        attribute = UINT8((attribute & 0xF0) | IndexInTable(ANSI_FOREGROUND_CODES, foreground));
    }
    if (intensity != FIELD_ABSENT) {
        attribute = UINT8(intensity ? (attribute | INTENSITY_BIT) : (attribute & ~INTENSITY_BIT));
    }
    return attribute;
}

void PutCell(UINT64 column, UINT64 row, CHAR16 character, UINT8 attribute)
{
    if (!gScreenBuffer || column >= gScreenColumns || row >= gScreenRows) {
        return;
    }
    UINT64 cell = row * gScreenColumns + column;
    if (cell >= ScreenCells()) {
        return;
    }
    gScreenBuffer->Character[cell] = character;
    if (attribute != ATTRIBUTE_KEEP) {
        gScreenBuffer->Attribute[cell] = attribute;
    }
}

void DrawString(UINT64 column, UINT64 row, const CHAR16* text, UINT8 attribute)
{
    if (!gScreenBuffer || row >= gScreenRows || !text || text[0] == 0) {
        return;
    }
    UINT64 columns = TextColumns(text);
    if (columns == 0) {
        return;
    }
    const UINT64 lastCell = ScreenCells();
    UINT64 cell = row * gScreenColumns + column;
    if (attribute != ATTRIBUTE_KEEP) {
        for (UINT64 i = cell; i < cell + columns && i < lastCell; ++i) {
            gScreenBuffer->Attribute[i] = attribute;
        }
    }
    UINT8 current = attribute;
    for (UINTN i = 0; text[i] && cell < lastCell; ++i) {
        CHAR16 c = text[i];
        if (c == INVISIBLE_MARK_A || c == INVISIBLE_MARK_B) {
            continue;
        }
        if (c == CHAR_ESC) {
            UINT8 intensity = FIELD_ABSENT;
            UINT8 foreground = FIELD_ABSENT;
            UINT8 background = FIELD_ABSENT;
            UINTN length = ParseAnsiColourEscape(text + i, &intensity, &foreground, &background);
            if (length > 0) {
                current = ApplyColourEscape(attribute, intensity, foreground, background);
                i += length; // the loop steps over the closing "m"
                continue;
            }
        }
        gScreenBuffer->Character[cell] = c;
        if (current != ATTRIBUTE_KEEP) {
            gScreenBuffer->Attribute[cell] = current;
        }
        cell += IsWideGlyph(c) ? 2 : 1;
    }
}

void DrawStringAligned(UINT64 left, UINT64 right, UINT64 row, UINT8 mode, const CHAR16* text, UINT8 attribute)
{
    CPoolBuffer<CHAR16> copy(DuplicateWideString(text));
    if (!copy) {
        return;
    }
    UINT64 width = TextColumns(copy.Get());
    UINT64 start = left;
    if (mode == ALIGN_RIGHT) {
        if (width < right && right - width >= left) {
            start = right - width;
        }
    } else if (mode == ALIGN_CENTRE) {
        if (right > left && width < right - left) {
            start = left + (right - width - left) / 2;
        } else {
            UINT64 room = right > left ? right - left : 0;
            if (room < WideStringLength(copy.Get())) {
                copy[room] = 0;
            }
        }
    }
    DrawString(start, row, copy.Get(), attribute);
}

void DrawTextBlock(UINT64 column, UINT64 row, UINT64 width, UINT64 maxLines, const CHAR16* text, UINT8 attribute)
{
    UINT64 lines = 0;
    CPoolBuffer<CHAR16> wrapped(WrapText(text, width, &lines));
    if (!wrapped) {
        return;
    }
    CHAR16* line = wrapped.Get();
    for (UINT64 i = 0; i < lines && i < maxLines; ++i) {
        CHAR16* end = line;
        while (*end && *end != CHAR_LF) {
            ++end;
        }
        CHAR16 saved = *end;
        *end = 0;
        DrawString(column, row + i, line, attribute);
        if (saved == 0) {
            break;
        }
        line = end + 1;
    }
}

void DrawChar(CHAR16 character, UINT64 cell)
{
    if (gScreenBuffer && cell < ScreenCells()) {
        gScreenBuffer->Character[cell] = character;
        gScreenBuffer->Attribute[cell] = ATTRIBUTE_HIGHLIGHT;
    }
}

void FillScreenRect(UINT64 column, UINT64 row, UINT64 width, UINT64 height, UINT8 attribute)
{
    if (!gScreenBuffer || !gShadowScreenBuffer || column + 1 >= gScreenColumns || gScreenRows == 0) {
        return;
    }
    UINT64 bottom = row + height;
    if (bottom > gScreenRows - 1) {
        bottom = gScreenRows - 1; // never the last screen row
    }
    if (column + width >= gScreenColumns) {
        width = gScreenColumns - 1 - column; // never the last column
    }
    for (UINT64 r = row; r < bottom; ++r) {
        UINT64 first = r * gScreenColumns + column;
        if (column > 0 && IsWideGlyph(gShadowScreenBuffer->Character[first - 1])) {
            gScreenBuffer->Character[first - 1] = u' '; // a wide glyph cut in half is erased
        }
        for (UINT64 i = first; i < first + width; ++i) {
            gScreenBuffer->Character[i] = u' ';
            gScreenBuffer->Attribute[i] = attribute;
        }
    }
}

void DrawBox(UINT64 column, UINT64 row, UINT64 width, UINT64 height)
{
    if (height == 0 || width < 2) {
        return;
    }
    UINT64 right = column + width - 1;
    UINT64 bottom = row + height - 1;
    PutCell(column, row, BOX_DOWN_RIGHT, ATTRIBUTE_KEEP);
    PutCell(right, row, BOX_DOWN_LEFT, ATTRIBUTE_KEEP);
    PutCell(column, bottom, BOX_UP_RIGHT, ATTRIBUTE_KEEP);
    PutCell(right, bottom, BOX_UP_LEFT, ATTRIBUTE_KEEP);
    for (UINT64 c = column + 1; c < right; ++c) {
        PutCell(c, row, BOX_HORIZONTAL, ATTRIBUTE_KEEP);
        PutCell(c, bottom, BOX_HORIZONTAL, ATTRIBUTE_KEEP);
    }
    for (UINT64 r = row + 1; r < bottom; ++r) {
        PutCell(column, r, BOX_VERTICAL, ATTRIBUTE_KEEP);
        PutCell(right, r, BOX_VERTICAL, ATTRIBUTE_KEEP);
    }
}

void DrawShadowedWindow(UINT64 column, UINT64 row, UINT64 width, UINT64 height, UINT8 attribute, bool frame,
                        bool shadow)
{
    if (shadow) {
        FillScreenRect(column + 2, row + 1, width, height, 0);
    }
    FillScreenRect(column, row, width, height, attribute);
    if (frame && width != 0) {
        DrawBox(column, row, width, height);
    }
}
