// The value texts of the widgets: a setting's value buffer turned into UTF-16 text by its value kind
// and, for numbers, its display base; and typed text turned back into a value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "uefi.h"

enum GUI_VALUE_KIND : uint32_t {
    VALUE_UINT8 = 101,
    VALUE_UINT16 = 102,
    VALUE_UINT32 = 103,
    VALUE_UINT64 = 104,
    VALUE_STRING = 105,
    VALUE_OPTION_TEXT = 106,
    VALUE_BOOLEAN = 107,
    VALUE_DATE = 108,
    VALUE_TIME = 109,
    VALUE_INT8 = 110,
    VALUE_INT16 = 111,
    VALUE_INT32 = 112,
    VALUE_INT64 = 113,
    VALUE_PASSWORD = 114,
    VALUE_DISPLAY_TEXT = 115,
    VALUE_SHORT_TIME = 116,
};

enum VALUE_DISPLAY_FLAG : uint8_t {
    DISPLAY_SIGNED = 0,
    DISPLAY_UNSIGNED = 0x10,
    DISPLAY_HEX = 0x20,
};

// Room for the longest decimal: 19 digits, the sign and the terminator.
constexpr size_t DECIMAL_TEXT_CHARS = 21;

bool IsNumberKind(uint32_t kind);
bool IsStringKind(uint32_t kind);
// The bytes a number of the kind takes (0 for other kinds).
uint32_t NumberWidth(uint32_t kind);

// The value's text, or nothing for kinds without text. Strings are read no further than the buffer
// reaches, so a full string without terminator is shown whole and no more.
std::optional<std::u16string> FormatValueText(std::span<const uint8_t> value, uint32_t kind, uint8_t flag);
std::optional<std::u16string> FormatNumberText(std::span<const uint8_t> value, uint32_t kind, uint8_t flag);
std::u16string FormatDecimal(int64_t value);
std::u16string FormatUnsigned(uint64_t value);
std::u16string FormatHex(uint64_t value);
std::optional<std::u16string> FormatTimeText(const EFI_TIME& time, uint32_t kind);
std::u16string FormatDateText(const EFI_TIME& time);

// The number in the buffer by kind: zero- or sign-extended to 64 bits; nothing for other kinds or a
// buffer shorter than the kind's width.
std::optional<uint64_t> ReadNumberValue(std::span<const uint8_t> value, uint32_t kind);
// Digits of the value in its display base (plus one for a negative sign); 0 for the value 0.
uint16_t CountValueDigits(uint64_t value, uint8_t flag, uint32_t kind);

// What typed text gives back.
struct PARSED_VALUE {
    enum KIND : uint8_t {
        NONE,   // no value: the text was refused or the kind cannot be typed
        KEEP,   // the caller keeps what it had
        NUMBER, // Number holds all 64 bits; the caller checks its range before keeping its width
        TEXT,
    };
    KIND Kind = NONE;
    uint64_t Number = 0;
    std::u16string Text;
};
PARSED_VALUE ParseValueText(std::u16string_view text, uint32_t kind, uint8_t flag);
// Hexadecimal digits without prefix; the empty text gives 0. Nothing for another character or for a
// value beyond 64 bits.
std::optional<uint64_t> ParseHexText(std::u16string_view text);
// Decimal with leading blanks and one optional sign, up to the first other character; nothing when
// the digits do not fit in 64 bits (negated for "-").
std::optional<uint64_t> ParseDecimalText(std::u16string_view text);
