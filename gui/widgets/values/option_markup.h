// The markup that other drivers put into option texts. A coloured option gives the part of its text
// to show and the colours to show it in; a status marker, as the third option of a three-option
// one-of, turns a combo box into a coloured status text. Both headers are read only when the whole
// header is there, and lengths never reach past the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "gui/canvas/canvas.h"

struct COLOURED_OPTION_TEXT {
    std::u16string_view Shown;
    ARGB TextColour = 0;
    ARGB BackgroundColour = 0;
};

struct STATUS_OPTION_TEXT {
    // "N" keeps the normal drop-down.
    char16_t Mode = 0;
    std::u16string_view Shown;
    ARGB Colour = 0;
};

constexpr char16_t STATUS_MODE_DROP_DOWN = u'N';
constexpr ARGB STATUS_COLOUR_RED = 0xFFFF0037;
constexpr ARGB STATUS_COLOUR_PLAIN = 0xFFFFFFFF;

// The coloured header "[:C" with a non-zero length; nothing otherwise.
std::optional<COLOURED_OPTION_TEXT> ParseColouredOption(std::u16string_view text);
// "[" and ":" first and "]" at character 12; nothing otherwise.
std::optional<STATUS_OPTION_TEXT> ParseStatusOption(std::u16string_view text);
