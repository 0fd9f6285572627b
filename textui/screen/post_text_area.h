// The POST message area: where POST messages are printed, how it scrolls, and the POST screen's
// reset and refresh timer.
#pragma once

#include "uefi.h"

struct POST_TEXT_AREA {
    UINT64 LeftColumn;
    UINT64 TopRow;
    UINT64 CursorRow;
    UINT64 CursorColumn;
    UINT64 BottomLimitRow;
    UINT64 RightLimitColumn;
    UINT8 Ready;
    UINT8 TextAttribute;
};

constexpr UINT64 POST_AREA_ROWS = 24;
constexpr UINT64 POST_AREA_COLUMNS = 80;

extern POST_TEXT_AREA gPostTextArea;

// The engine-loaded default: limits 24 rows and 80 columns, positions 0.
void InitPostTextArea();
void PrintPostMessage(const CHAR16* text, UINT8 lineMode);
void ScrollPostArea();
void SetPostTextArea(UINT64 firstFreeRow);
void ResizeScreenColumns(UINT64 newColumns);
void ResetPostScreen();
void StartScreenRefreshTimer();
void StopScreenRefreshTimer();
