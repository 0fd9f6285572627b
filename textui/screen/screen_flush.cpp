// The flush: only changed rows are written, in runs of equal attribute; long runs skip their
// unchanged head and tail, and the cursor is moved only when it does not already stand there.
#include "textui/screen/screen_buffer.h"
#include "textui/screen/text_measure.h"

#include "textui/pool.h"

namespace {

// A run longer than this is compared cell by cell; a head or tail of more unchanged cells is skipped.
constexpr UINT64 RUN_COMPARE_THRESHOLD = 10;
constexpr UINTN NO_ATTRIBUTE = ~UINTN(0);

// The timers of the POST screen and of the information box may draw while a flush runs.
bool gFlushRunning = false;

struct FLUSH_STATE {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Out;
    CHAR16* Line;
    UINTN LastAttribute = NO_ATTRIBUTE;
    UINT64 CursorColumn = ~UINT64(0);
    UINT64 CursorRow = ~UINT64(0);
};

bool RowUnchanged(UINT64 row)
{
    UINT64 start = row * gScreenColumns;
    for (UINT64 i = start; i < start + gScreenColumns; ++i) {
        if (gScreenBuffer->Attribute[i] != gShadowScreenBuffer->Attribute[i] ||
            gScreenBuffer->Character[i] != gShadowScreenBuffer->Character[i]) {
            return false;
        }
    }
    return true;
}

void WriteCells(FLUSH_STATE& state, UINT64 row, UINT64 start, UINT64 end)
{
    UINT64 rowStart = row * gScreenColumns;
    UINTN n = 0;
    UINT64 cell = start;
    while (cell < end) {
        CHAR16 c = gScreenBuffer->Character[cell];
        state.Line[n++] = c;
        cell += IsWideGlyph(c) ? 2 : 1;
    }
    state.Line[n] = 0;
    UINTN attribute = gScreenBuffer->Attribute[start];
    if (attribute != state.LastAttribute) {
        (void)state.Out->SetAttribute(state.Out, attribute);
        state.LastAttribute = attribute;
    }
    UINT64 column = start - rowStart;
    if (state.CursorColumn != column || state.CursorRow != row || (column == 0 && row == 0)) {
        (void)state.Out->SetCursorPosition(state.Out, column, row);
    }
    (void)state.Out->OutputString(state.Out, state.Line);
    UINT64 advanced = column + (cell - start);
    state.CursorRow = row + advanced / gScreenColumns;
    state.CursorColumn = advanced % gScreenColumns;
}

// Narrows a long run to the cells that changed, or reports that it needs no output.
bool NarrowRun(UINT64 runStart, UINT64& start, UINT64& end)
{
    start = runStart;
    UINT64 runEnd = end;
    bool attributesDiffer = false;
    UINT64 firstDiff = ~UINT64(0);
    UINT64 lastDiff = 0;
    for (UINT64 i = runStart; i < runEnd; ++i) {
        if (gScreenBuffer->Attribute[i] != gShadowScreenBuffer->Attribute[i]) {
            attributesDiffer = true;
        }
        if (gScreenBuffer->Character[i] != gShadowScreenBuffer->Character[i]) {
            if (firstDiff == ~UINT64(0)) {
                firstDiff = i;
            }
            lastDiff = i;
        }
    }
    if (attributesDiffer) {
        return true;
    }
    if (firstDiff == ~UINT64(0)) {
        return false;
    }
    // A wide glyph that straddles a changed cell is written whole.
    if (firstDiff > runStart && IsWideGlyph(gScreenBuffer->Character[firstDiff - 1])) {
        --firstDiff;
    }
    if (IsWideGlyph(gScreenBuffer->Character[lastDiff]) && lastDiff + 1 < runEnd) {
        ++lastDiff;
    }
    if (firstDiff - runStart > RUN_COMPARE_THRESHOLD) {
        start = firstDiff;
    }
    if (runEnd - (lastDiff + 1) > RUN_COMPARE_THRESHOLD) {
        end = lastDiff + 1;
    }
    return true;
}

void FlushRow(FLUSH_STATE& state, UINT64 row)
{
    if (RowUnchanged(row)) {
        return;
    }
    (void)state.Out->EnableCursor(state.Out, FALSE);
    (void)state.Out->SetCursorPosition(state.Out, 0, row);
    state.CursorColumn = 0;
    state.CursorRow = row;
    UINT64 rowStart = row * gScreenColumns;
    UINT64 rowEnd = rowStart + gScreenColumns;
    if (rowEnd >= ScreenCells()) {
        rowEnd = ScreenCells() - 1; // never the bottom-right cell: the console would scroll
    }
    UINT64 cell = rowStart;
    while (cell < rowEnd) {
        UINT64 runStart = cell;
        UINT8 attribute = gScreenBuffer->Attribute[cell];
        while (cell < rowEnd && gScreenBuffer->Attribute[cell] == attribute) {
            cell += IsWideGlyph(gScreenBuffer->Character[cell]) ? 2 : 1;
        }
        if (cell > rowEnd) {
            cell = rowEnd;
        }
        UINT64 start = runStart;
        UINT64 end = cell;
        if (end - runStart > RUN_COMPARE_THRESHOLD && !NarrowRun(runStart, start, end)) {
            continue;
        }
        WriteCells(state, row, start, end);
    }
}

void FlushCellByCell(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out, UINT64 first, UINT64 last)
{
    (void)out->SetCursorPosition(out, 0, first);
    UINTN lastAttribute = NO_ATTRIBUTE;
    UINT64 end = (last + 1) * gScreenColumns;
    if (end >= ScreenCells()) {
        end = ScreenCells() - 1;
    }
    for (UINT64 i = first * gScreenColumns; i < end; ++i) {
        if (gScreenBuffer->Attribute[i] != lastAttribute) {
            lastAttribute = gScreenBuffer->Attribute[i];
            (void)out->SetAttribute(out, lastAttribute);
        }
        CHAR16 one[2] = {gScreenBuffer->Character[i], 0};
        (void)out->OutputString(out, one);
    }
}

} // namespace

void FlushScreenBuffer()
{
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
    if (gDirtyFirstRow == DIRTY_NONE || gDirtyLastRow == DIRTY_NONE || !out || gDirtyFirstRow >= gScreenRows ||
        !gScreenBuffer || !gShadowScreenBuffer || gFlushRunning) {
        return;
    }
    gFlushRunning = true;
    UINT64 first = gDirtyFirstRow;
    UINT64 last = gDirtyLastRow;
    if (last < first) {
        UINT64 t = first;
        first = last;
        last = t;
    }
    if (last >= gScreenRows) {
        last = gScreenRows - 1;
    }

    CPoolBuffer<CHAR16> line = CPoolBuffer<CHAR16>(AllocateArray<CHAR16>(gScreenColumns + 1));
    if (!line) {
        FlushCellByCell(out, first, last);
    } else {
        FLUSH_STATE state{out, line.Get()};
        for (UINT64 row = first; row <= last; ++row) {
            FlushRow(state, row);
        }
    }

    UINT64 from = first * gScreenColumns;
    UINT64 to = (last + 1) * gScreenColumns;
    for (UINT64 i = from; i < to && i < SCREEN_MAX_CELLS; ++i) {
        gShadowScreenBuffer->Attribute[i] = gScreenBuffer->Attribute[i];
        gShadowScreenBuffer->Character[i] = gScreenBuffer->Character[i];
    }
    gDirtyFirstRow = DIRTY_NONE;
    gDirtyLastRow = DIRTY_NONE;
    gFlushRunning = false;
}
