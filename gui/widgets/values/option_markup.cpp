#include "gui/widgets/values/option_markup.h"

#include <algorithm>

namespace {

constexpr size_t COLOURED_HEADER = 25;
constexpr size_t COLOURED_LENGTH_AT = 4;
constexpr size_t COLOURED_TEXT_COLOUR_AT = 7;
constexpr size_t COLOURED_BACKGROUND_AT = 16;
constexpr size_t STATUS_HEADER = 13;
constexpr size_t STATUS_MODE_AT = 2;
constexpr size_t STATUS_LENGTH_AT = 4;
constexpr size_t STATUS_COLOUR_AT = 7;
constexpr size_t STATUS_CLOSE_AT = 12;
constexpr size_t STATUS_LONGEST = 128;

// Upper-case hexadecimal only: the drivers that write this markup use nothing else, and any other
// character counts as 0.
uint32_t HexDigits(std::u16string_view text, size_t at, size_t count)
{
    uint32_t value = 0;
    for (size_t i = at; i < at + count; ++i) {
        const char16_t c = text[i];
        uint32_t digit = 0;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        }
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

std::optional<COLOURED_OPTION_TEXT> ParseColouredOption(std::u16string_view text)
{
    if (text.size() < COLOURED_HEADER || text[0] != u'[' || text[1] != u':' || text[2] != u'C') {
        return std::nullopt;
    }
    const size_t length = HexDigits(text, COLOURED_LENGTH_AT, 2);
    if (length == 0) {
        return std::nullopt;
    }
    COLOURED_OPTION_TEXT coloured;
    coloured.Shown = text.substr(COLOURED_HEADER, std::min(length, text.size() - COLOURED_HEADER));
    coloured.TextColour = HexDigits(text, COLOURED_TEXT_COLOUR_AT, 8);
    coloured.BackgroundColour = HexDigits(text, COLOURED_BACKGROUND_AT, 8);
    return coloured;
}

std::optional<STATUS_OPTION_TEXT> ParseStatusOption(std::u16string_view text)
{
    if (text.size() < STATUS_HEADER || text[0] != u'[' || text[1] != u':' || text[STATUS_CLOSE_AT] != u']') {
        return std::nullopt;
    }
    STATUS_OPTION_TEXT status;
    status.Mode = text[STATUS_MODE_AT];
    const size_t length = std::min<size_t>(HexDigits(text, STATUS_LENGTH_AT, 2), STATUS_LONGEST);
    status.Shown = text.substr(STATUS_HEADER, std::min(length, text.size() - STATUS_HEADER));
    status.Colour = text[STATUS_COLOUR_AT] == u'R' ? STATUS_COLOUR_RED : STATUS_COLOUR_PLAIN;
    return status;
}
