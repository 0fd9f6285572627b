// Drawing into the live screen: strings with colour sequences, aligned strings, wrapped blocks,
// rectangles, frames and shadowed windows. Nothing is shown until the next flush.
#pragma once

#include "uefi.h"

enum TEXT_ALIGNMENT : UINT8 {
    ALIGN_CENTRE = 0,
    ALIGN_LEFT = 1,
    ALIGN_RIGHT = 2,
};

void DrawString(UINT64 column, UINT64 row, const CHAR16* text, UINT8 attribute);
void DrawStringAligned(UINT64 left, UINT64 right, UINT64 row, UINT8 mode, const CHAR16* text, UINT8 attribute);
void DrawTextBlock(UINT64 column, UINT64 row, UINT64 width, UINT64 maxLines, const CHAR16* text, UINT8 attribute);
void DrawChar(CHAR16 character, UINT64 cell);
void FillScreenRect(UINT64 column, UINT64 row, UINT64 width, UINT64 height, UINT8 attribute);
void DrawBox(UINT64 column, UINT64 row, UINT64 width, UINT64 height);
void DrawShadowedWindow(UINT64 column, UINT64 row, UINT64 width, UINT64 height, UINT8 attribute, bool frame,
                        bool shadow);
// One cell, clipped to the screen; attribute 0 keeps the cell's attribute.
void PutCell(UINT64 column, UINT64 row, CHAR16 character, UINT8 attribute);
// Applies one colour sequence (fields 255 = not given) to the caller's attribute.
UINT8 ApplyColourEscape(UINT8 attribute, UINT8 intensity, UINT8 foreground, UINT8 background);

constexpr CHAR16 BOX_HORIZONTAL = 0x2500;
constexpr CHAR16 BOX_VERTICAL = 0x2502;
constexpr CHAR16 BOX_DOWN_RIGHT = 0x250C;
constexpr CHAR16 BOX_DOWN_LEFT = 0x2510;
constexpr CHAR16 BOX_UP_RIGHT = 0x2514;
constexpr CHAR16 BOX_UP_LEFT = 0x2518;
constexpr CHAR16 BOX_VERTICAL_RIGHT = 0x251C;
constexpr CHAR16 BOX_VERTICAL_LEFT = 0x2524;
constexpr CHAR16 BLOCK_FULL = 0x2588;
constexpr CHAR16 SHADE_LIGHT = 0x2591;
constexpr CHAR16 TRIANGLE_UP = 0x25B2;
constexpr CHAR16 TRIANGLE_DOWN = 0x25BC;
