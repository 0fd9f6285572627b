#include "board/info/board_text.h"

#include <cstdarg>

#include "engine/library/format.h"
#include "engine/library/pool.h"
#include "engine/library/wide_string.h"

CHAR16* NewBoardText()
{
    return static_cast<CHAR16*>(AllocZeroedPool(BOARD_TEXT_CHARS * sizeof(CHAR16)));
}

void AppendBoardText(CHAR16* text, const CHAR16* format, ...)
{
    if (text == nullptr) {
        return;
    }
    const UINTN length = WideStringLengthN(text, BOARD_TEXT_CHARS - 1);
    if (length >= BOARD_TEXT_CHARS - 1) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    (void)FormatWide(text + length, BOARD_TEXT_CHARS - length, format, arguments);
    va_end(arguments);
}

UINTN TrimTrailingBlanks(CHAR16* text)
{
    UINTN length = WideStringLength(text);
    while (length > 0 && text[length - 1] == u' ') {
        text[--length] = 0;
    }
    return length;
}
