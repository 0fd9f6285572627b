// The texts that the board code hands the pages: pool buffers of a fixed size, owned by the
// caller, with inline colour marks that the front end's text drawing interprets.
#pragma once

#include "uefi.h"

// Every board text is 81 characters: at most 80 and the terminator.
inline constexpr UINTN BOARD_TEXT_CHARS = 81;

// ESC and the colour field: label, value, and a value outside its safe range.
inline constexpr const CHAR16* BOARD_TEXT_LABEL = u"\x1b[;37;m";
inline constexpr const CHAR16* BOARD_TEXT_VALUE = u"\x1b[;45;m";
inline constexpr const CHAR16* BOARD_TEXT_MARKED = u"\x1b[;42;m";

// A new zero-filled text, or NULL when the pool is exhausted.
CHAR16* NewBoardText();

// Appends to a board text; what does not fit in 80 characters is cut.
void AppendBoardText(CHAR16* text, const CHAR16* format, ...);

// Removes trailing blanks; returns the length left.
UINTN TrimTrailingBlanks(CHAR16* text);
