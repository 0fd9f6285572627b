#include "debug_console.h"

#include "hardware.h"

namespace {

constexpr UINT8 LINE_FEED = '\n';
constexpr int HEX_DIGITS = 16;
constexpr int BITS_PER_DIGIT = 4;
constexpr UINT64 DIGIT_MASK = 0xF;

void WriteText(std::string_view text)
{
    for (char c : text) {
        PortWrite8(DEBUG_CONSOLE_PORT, static_cast<UINT8>(c));
    }
}

} // namespace

void DebugConsoleLine(std::string_view text)
{
    WriteText(text);
    PortWrite8(DEBUG_CONSOLE_PORT, LINE_FEED);
}

void DebugConsoleLineHex(std::string_view prefix, UINT64 value)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    char hex[HEX_DIGITS];
    for (int i = 0; i < HEX_DIGITS; ++i) {
        hex[i] = DIGITS[(value >> ((HEX_DIGITS - 1 - i) * BITS_PER_DIGIT)) & DIGIT_MASK];
    }
    WriteText(prefix);
    DebugConsoleLine(std::string_view(hex, HEX_DIGITS));
}
