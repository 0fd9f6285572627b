#include "gui/widgets/values/value_text.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t DECIMAL_BASE = 10;
constexpr uint32_t HEX_BASE = 16;
constexpr uint32_t HEX_LETTER_VALUE = 10;
constexpr uint32_t BITS_PER_HEX_DIGIT = 4;
constexpr uint64_t TOP_HEX_DIGIT = 0xF000000000000000ULL;

struct NUMBER_KIND {
    uint32_t Kind;
    uint32_t Width;
    bool Signed;
};
constexpr NUMBER_KIND NUMBER_KINDS[] = {
    {VALUE_UINT8, 1, false}, {VALUE_UINT16, 2, false}, {VALUE_UINT32, 4, false}, {VALUE_UINT64, 8, true},
    {VALUE_INT8, 1, true},   {VALUE_INT16, 2, true},   {VALUE_INT32, 4, true},   {VALUE_INT64, 8, true},
};

const NUMBER_KIND* FindNumberKind(uint32_t kind)
{
    for (const NUMBER_KIND& k : NUMBER_KINDS) {
        if (k.Kind == kind) {
            return &k;
        }
    }
    return nullptr;
}

std::u16string CopyString(std::span<const uint8_t> value)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < value.size(); i += sizeof(char16_t)) {
        const auto c = static_cast<char16_t>(value[i] | (value[i + 1] << 8));
        if (c == 0) {
            break;
        }
        text.push_back(c);
    }
    return text;
}

void AppendTwoDigits(std::u16string& text, uint32_t value)
{
    text.push_back(static_cast<char16_t>(u'0' + value / DECIMAL_BASE % DECIMAL_BASE));
    text.push_back(static_cast<char16_t>(u'0' + value % DECIMAL_BASE));
}

} // namespace

bool IsNumberKind(uint32_t kind)
{
    return FindNumberKind(kind) != nullptr;
}

bool IsStringKind(uint32_t kind)
{
    return kind == VALUE_STRING || kind == VALUE_OPTION_TEXT || kind == VALUE_PASSWORD || kind == VALUE_DISPLAY_TEXT;
}

uint32_t NumberWidth(uint32_t kind)
{
    const NUMBER_KIND* k = FindNumberKind(kind);
    return k != nullptr ? k->Width : 0;
}

std::optional<uint64_t> ReadNumberValue(std::span<const uint8_t> value, uint32_t kind)
{
    const NUMBER_KIND* k = FindNumberKind(kind);
    if (k == nullptr || value.size() < k->Width) {
        return std::nullopt;
    }
    uint64_t number = 0;
    for (uint32_t i = 0; i < k->Width; ++i) {
        number |= static_cast<uint64_t>(value[i]) << (8 * i);
    }
    constexpr uint32_t BITS = 64;
    if (k->Signed && k->Width < sizeof(uint64_t)) {
        const uint32_t shift = BITS - 8 * k->Width;
        number = static_cast<uint64_t>(static_cast<int64_t>(number << shift) >> shift);
    }
    return number;
}

std::u16string FormatUnsigned(uint64_t value)
{
    std::u16string text;
    do {
        text.push_back(static_cast<char16_t>(u'0' + value % DECIMAL_BASE));
        value /= DECIMAL_BASE;
    } while (value != 0);
    std::reverse(text.begin(), text.end());
    return text;
}

std::u16string FormatDecimal(int64_t value)
{
    // The magnitude in unsigned arithmetic, so that the lowest value has one too.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::u16string text = FormatUnsigned(magnitude);
    if (value < 0) {
        text.insert(text.begin(), u'-');
    }
    return text;
}

std::u16string FormatHex(uint64_t value)
{
    static constexpr char16_t DIGITS[] = u"0123456789ABCDEF";
    std::u16string text;
    do {
        text.push_back(DIGITS[value % HEX_BASE]);
        value /= HEX_BASE;
    } while (value != 0);
    std::reverse(text.begin(), text.end());
    return text;
}

std::optional<std::u16string> FormatNumberText(std::span<const uint8_t> value, uint32_t kind, uint8_t flag)
{
    const std::optional<uint64_t> number = ReadNumberValue(value, kind);
    if (!number) {
        return std::nullopt;
    }
    switch (flag) {
    case DISPLAY_SIGNED:
        return FormatDecimal(static_cast<int64_t>(*number));
    case DISPLAY_UNSIGNED:
        return FormatUnsigned(*number);
    case DISPLAY_HEX:
        return FormatHex(*number);
    default:
        return std::u16string();
    }
}

std::u16string FormatDateText(const EFI_TIME& time)
{
    std::u16string text;
    AppendTwoDigits(text, time.Month);
    text.push_back(u'/');
    AppendTwoDigits(text, time.Day);
    text.push_back(u'/');
    constexpr uint32_t HUNDRED = 100;
    AppendTwoDigits(text, time.Year / HUNDRED);
    AppendTwoDigits(text, time.Year % HUNDRED);
    return text;
}

std::optional<std::u16string> FormatTimeText(const EFI_TIME& time, uint32_t kind)
{
    if (kind != VALUE_TIME && kind != VALUE_SHORT_TIME) {
        return std::nullopt;
    }
    std::u16string text;
    AppendTwoDigits(text, time.Hour);
    text.push_back(u':');
    AppendTwoDigits(text, time.Minute);
    if (kind == VALUE_TIME) {
        text.push_back(u':');
        AppendTwoDigits(text, time.Second);
    }
    return text;
}

std::optional<std::u16string> FormatValueText(std::span<const uint8_t> value, uint32_t kind, uint8_t flag)
{
    if (IsNumberKind(kind)) {
        return FormatNumberText(value, kind, flag);
    }
    if (IsStringKind(kind)) {
        return CopyString(value);
    }
    if (kind == VALUE_BOOLEAN) {
        if (value.empty()) {
            return std::nullopt;
        }
        return std::u16string(value[0] != 0 ? u"1" : u"0");
    }
    if (kind == VALUE_DATE || kind == VALUE_TIME || kind == VALUE_SHORT_TIME) {
        if (value.size() < sizeof(EFI_TIME)) {
            return std::nullopt;
        }
        EFI_TIME time;
        std::memcpy(&time, value.data(), sizeof(time));
        return kind == VALUE_DATE ? FormatDateText(time) : FormatTimeText(time, kind);
    }
    return std::nullopt;
}

uint16_t CountValueDigits(uint64_t value, uint8_t flag, uint32_t kind)
{
    (void)kind;
    if (value == 0) {
        return 0;
    }
    switch (flag) {
    case DISPLAY_SIGNED:
        return static_cast<uint16_t>(FormatDecimal(static_cast<int64_t>(value)).size());
    case DISPLAY_UNSIGNED:
        return static_cast<uint16_t>(FormatUnsigned(value).size());
    case DISPLAY_HEX:
        return static_cast<uint16_t>(FormatHex(value).size());
    default:
        return 0;
    }
}

std::optional<uint64_t> ParseHexText(std::u16string_view text)
{
    uint64_t value = 0;
    for (const char16_t c : text) {
        uint32_t digit;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (c >= u'A' && c <= u'F') {
            digit = c - u'A' + HEX_LETTER_VALUE;
        } else if (c >= u'a' && c <= u'f') {
            digit = c - u'a' + HEX_LETTER_VALUE;
        } else {
            return std::nullopt;
        }
        if ((value & TOP_HEX_DIGIT) != 0) {
            return std::nullopt;
        }
        value = (value << BITS_PER_HEX_DIGIT) | digit;
    }
    return value;
}

std::optional<uint64_t> ParseDecimalText(std::u16string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    uint64_t value = 0;
    constexpr uint64_t LIMIT = UINT64_MAX / DECIMAL_BASE;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const uint32_t digit = text[i] - u'0';
        if (value > LIMIT || (value == LIMIT && digit > UINT64_MAX % DECIMAL_BASE)) {
            return std::nullopt;
        }
        value = value * DECIMAL_BASE + digit;
    }
    if (negative) {
        // Below the lowest signed value there is no number.
        constexpr uint64_t LOWEST_MAGNITUDE = 0x8000000000000000ULL;
        if (value > LOWEST_MAGNITUDE) {
            return std::nullopt;
        }
        value = 0 - value;
    }
    return value;
}

PARSED_VALUE ParseValueText(std::u16string_view text, uint32_t kind, uint8_t flag)
{
    PARSED_VALUE result;
    if (IsNumberKind(kind)) {
        const std::optional<uint64_t> number =
            flag == DISPLAY_SIGNED || flag == DISPLAY_UNSIGNED ? ParseDecimalText(text) : ParseHexText(text);
        if (number) {
            result.Kind = PARSED_VALUE::NUMBER;
            result.Number = *number;
        }
        return result;
    }
    if (kind == VALUE_STRING || kind == VALUE_OPTION_TEXT || kind == VALUE_PASSWORD) {
        result.Kind = PARSED_VALUE::TEXT;
        result.Text = std::u16string(text);
        return result;
    }
    if (kind == VALUE_BOOLEAN || kind == VALUE_DATE || kind == VALUE_TIME) {
        result.Kind = PARSED_VALUE::KEEP;
    }
    return result;
}
