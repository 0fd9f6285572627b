#include "textui/screen/post_text_area.h"

#include "efi_globals.h"
#include "engine/hooks/hooks.h"
#include "engine/input/input_actions.h"
#include "engine/strings/hii_strings.h"
#include "post/post_state.h"
#include "textui/screen/screen_buffer.h"
#include "textui/screen/screen_draw.h"
#include "textui/screen/text_measure.h"
#include "textui/screen/timers.h"
#include "textui/upcalls.h"

POST_TEXT_AREA gPostTextArea = {0, 0, 0, 0, POST_AREA_ROWS, POST_AREA_COLUMNS, 0, ATTRIBUTE_DEFAULT};

namespace {

constexpr UINT64 REFRESH_PERIOD_100NS = 5000000; // 0.5 s
EFI_EVENT gRefreshTimer = nullptr;

EFI_STATUS NoResetHandler()
{
    return EFI_SUCCESS;
}

void CopyCell(UINT64 to, UINT64 from)
{
    gScreenBuffer->Character[to] = gScreenBuffer->Character[from];
    gScreenBuffer->Attribute[to] = gScreenBuffer->Attribute[from];
}

// Prints one line piece at the cursor, cut where the room ends; returns the characters used.
UINTN PrintPiece(const CHAR16* piece, UINTN count, UINT64 row, UINT64 column, UINT64 room)
{
    CHAR16 line[SCREEN_DEFAULT_COLUMNS * 2 + 1];
    UINTN n = count < SCREEN_DEFAULT_COLUMNS * 2 ? count : SCREEN_DEFAULT_COLUMNS * 2;
    for (UINTN i = 0; i < n; ++i) {
        line[i] = piece[i];
    }
    line[n] = 0;
    UINTN fit = CharsFittingWidth(line, room);
    if (fit == 0 && n > 0) {
        fit = 1;
    }
    line[fit] = 0;
    DrawString(column, row, line, gPostTextArea.TextAttribute);
    return fit;
}

} // namespace

void InitPostTextArea()
{
    gPostTextArea.BottomLimitRow = POST_AREA_ROWS;
    gPostTextArea.RightLimitColumn = POST_AREA_COLUMNS;
    gPostTextArea.LeftColumn = gPostTextArea.TopRow = 0;
    gPostTextArea.CursorRow = gPostTextArea.CursorColumn = 0;
}

void ScrollPostArea()
{
    POST_TEXT_AREA& a = gPostTextArea;
    if (!gScreenBuffer || a.TopRow >= a.BottomLimitRow) {
        return;
    }
    UINT64 right = a.RightLimitColumn < gScreenColumns ? a.RightLimitColumn : gScreenColumns;
    UINT64 bottom = a.BottomLimitRow < gScreenRows ? a.BottomLimitRow : gScreenRows - 1;
    for (UINT64 r = a.TopRow; r < bottom; ++r) {
        for (UINT64 c = a.LeftColumn; c < right; ++c) {
            CopyCell(r * gScreenColumns + c, (r + 1) * gScreenColumns + c);
        }
    }
    for (UINT64 c = a.LeftColumn; c < right; ++c) {
        gScreenBuffer->Character[bottom * gScreenColumns + c] = u' ';
    }
}

void PrintPostMessage(const CHAR16* text, UINT8 lineMode)
{
    POST_TEXT_AREA& a = gPostTextArea;
    if (!text || !gScreenBuffer || gScreenRows == 0) {
        return;
    }
    if (lineMode && a.CursorRow > a.BottomLimitRow) {
        ScrollPostArea();
        a.CursorRow = a.BottomLimitRow;
        a.CursorColumn = a.LeftColumn;
    }
    const UINT64 lastScreenRow = gScreenRows - 1;
    UINT64 row = a.CursorRow;
    UINT64 column = a.CursorColumn;
    UINT64 lastRowDrawn = row;
    bool endsWithBreak = false;
    UINTN i = 0;
    const UINTN length = WideStringLength(text);
    while (i < length) {
        if (text[i] == CHAR_CR || text[i] == CHAR_LF) {
            bool pair = text[i] == CHAR_CR && text[i + 1] == CHAR_LF;
            if (text[i] == CHAR_LF || pair) {
                ++row;
            }
            column = 0;
            i += pair ? 2 : 1;
            endsWithBreak = true;
            continue;
        }
        endsWithBreak = false;
        if (lineMode && row > lastScreenRow) {
            ScrollPostArea();
            row = lastScreenRow;
        }
        UINTN end = i;
        while (end < length && text[end] != CHAR_CR && text[end] != CHAR_LF) {
            ++end;
        }
        UINT64 limit = lineMode ? a.RightLimitColumn : gScreenColumns;
        UINT64 room = limit > column ? limit - column : 0;
        if (room == 0) {
            ++row;
            column = 0;
            continue;
        }
        UINTN used = PrintPiece(text + i, end - i, row, column, room);
        for (UINTN k = i; k < i + used; ++k) {
            column += CharColumns(text[k]);
        }
        lastRowDrawn = row;
        i += used;
        if (i < end) {
            ++row;
            column = 0;
        }
    }

    if (a.Ready) {
        MarkRowsDirty(a.TopRow, lastRowDrawn < lastScreenRow ? lastRowDrawn : lastScreenRow);
        FlushScreenBuffer();
    }

    if (lineMode) {
        UINT64 next = endsWithBreak ? row : row + 1;
        a.CursorRow = next < gScreenRows ? next : gScreenRows;
        a.CursorColumn = a.LeftColumn;
        return;
    }
    if (column >= gScreenColumns) {
        row += column / gScreenColumns;
        column %= gScreenColumns;
    }
    a.CursorColumn = column;
    a.CursorRow = row;
    if (a.CursorRow > a.BottomLimitRow) {
        ScrollPostArea();
        a.CursorRow = a.BottomLimitRow;
    }
}

void SetPostTextArea(UINT64 firstFreeRow)
{
    POST_TEXT_AREA& a = gPostTextArea;
    if (!gScreenBuffer || a.Ready) {
        return;
    }
    if (firstFreeRow > gScreenRows) {
        firstFreeRow = gScreenRows;
    }
    UINT64 printed = a.CursorRow > a.TopRow ? a.CursorRow - a.TopRow : 0;
    UINT64 room = gScreenRows - firstFreeRow;
    UINT64 keep = printed < room ? printed : room;
    UINT64 sourceTop = a.TopRow + (printed - keep);
    if (firstFreeRow != sourceTop && keep > 0) {
        UINT64 cells = keep * gScreenColumns;
        UINT64 from = sourceTop * gScreenColumns;
        UINT64 to = firstFreeRow * gScreenColumns;
        // Moving down copies from the last cell, moving up from the first, so nothing is overwritten early.
        if (to > from) {
            for (UINT64 k = cells; k-- > 0;) {
                CopyCell(to + k, from + k);
            }
        } else {
            for (UINT64 k = 0; k < cells; ++k) {
                CopyCell(to + k, from + k);
            }
        }
        for (UINT64 r = sourceTop; r < sourceTop + keep; ++r) {
            if (r >= firstFreeRow && r < firstFreeRow + keep) {
                continue;
            }
            for (UINT64 c = 0; c < gScreenColumns; ++c) {
                gScreenBuffer->Character[r * gScreenColumns + c] = u' ';
                gScreenBuffer->Attribute[r * gScreenColumns + c] = ATTRIBUTE_DEFAULT;
            }
        }
    }
    a.CursorRow = firstFreeRow + keep;
    a.TopRow = firstFreeRow;
    if (a.BottomLimitRow > gScreenRows) {
        a.BottomLimitRow = gScreenRows;
    }
    if (a.RightLimitColumn > gScreenColumns) {
        a.RightLimitColumn = gScreenColumns;
    }
    a.Ready = 1;
    if (a.CursorRow > a.TopRow) {
        MarkRowsDirty(a.TopRow, a.CursorRow - 1);
        FlushScreenBuffer();
    }
}

void ResizeScreenColumns(UINT64 newColumns)
{
    if (!gScreenBuffer || newColumns == 0 || newColumns >= gScreenColumns) {
        return;
    }
    UINT64 rows = gPostTextArea.CursorRow < gScreenRows ? gPostTextArea.CursorRow : gScreenRows;
    for (UINT64 r = 0; r < rows; ++r) {
        for (UINT64 c = 0; c < newColumns; ++c) {
            CopyCell(r * newColumns + c, r * gScreenColumns + c);
        }
    }
    for (UINT64 i = rows * newColumns; i < rows * gScreenColumns && i < SCREEN_MAX_CELLS; ++i) {
        gScreenBuffer->Character[i] = u' ';
    }
}

void ResetPostScreen()
{
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
    if (!out) {
        return;
    }
    const UINT64 stateBefore = gPostState;
    if (gPostState < POST_STATE_BOOT_MENU) {
        gPostState = POST_STATE_TEXT_RESET;
    }
    SetConsoleTextMode();
    UINTN columns = 0;
    UINTN rows = 0;
    if (EFI_ERROR(out->QueryMode(out, out->Mode ? UINTN(out->Mode->Mode) : 0, &columns, &rows))) {
        gScreenRows = SCREEN_FALLBACK_ROWS;
        gScreenColumns = SCREEN_FALLBACK_COLUMNS;
    } else if (columns > gScreenColumns && rows > gScreenRows) {
        SetTextModeToScreenSize();
    }
    (void)out->EnableCursor(out, FALSE);
    (void)out->SetAttribute(out, ATTRIBUTE_DEFAULT);
    (void)out->ClearScreen(out);
    if (gPostState > POST_STATE_SETUP_RUNNING) {
        InvalidateBootLogoTable();
        return;
    }
    UINT64 logoRows = DrawTextScreenLogo();
    (void)out->ClearScreen(out);
    (void)out->EnableCursor(out, FALSE);
    SetPostTextArea(logoRows);
    RunHook(HOOK_POST_SCREEN_RESET, NoResetHandler);
    // The POST wait and the popup slot rely on their state staying once the reset is over.
    if (stateBefore >= POST_STATE_POST_WAIT && gPostState == POST_STATE_TEXT_RESET) {
        gPostState = stateBefore;
    }
}

void StartScreenRefreshTimer()
{
    if (gRefreshTimer) {
        return;
    }
    if (!EFI_ERROR(CreateTimerEvent(&gRefreshTimer, RaisePollHotKeysHook, nullptr, TimerPeriodic, REFRESH_PERIOD_100NS,
                                    TPL_CALLBACK))) {
        (void)gBS->SignalEvent(gRefreshTimer); // the first poll runs at once
    }
}

void StopScreenRefreshTimer()
{
    CloseEventAndClear(&gRefreshTimer);
}
