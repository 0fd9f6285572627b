#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gui/widgets/values/value_text.h"

namespace {

std::vector<uint8_t> Bytes(uint64_t value, size_t width)
{
    std::vector<uint8_t> bytes(width);
    std::memcpy(bytes.data(), &value, width);
    return bytes;
}

} // namespace

TEST(ValueTextTest, NumbersShowInEveryWidthAndBase)
{
    struct CASE {
        uint32_t Kind;
        uint64_t Stored;
        uint8_t Flag;
        const char16_t* Text;
    };
    const CASE cases[] = {
        {VALUE_UINT16, 0x1234, DISPLAY_HEX, u"1234"},
        {VALUE_UINT16, 0x1234, DISPLAY_SIGNED, u"4660"},
        {VALUE_INT8, 0xFF, DISPLAY_SIGNED, u"-1"},
        {VALUE_INT8, 0xFF, DISPLAY_HEX, u"FFFFFFFFFFFFFFFF"},
        {VALUE_UINT8, 0xFF, DISPLAY_SIGNED, u"255"},
        {VALUE_UINT64, UINT64_MAX, DISPLAY_UNSIGNED, u"18446744073709551615"},
        {VALUE_INT64, 0x8000000000000000ULL, DISPLAY_SIGNED, u"-9223372036854775808"},
        {VALUE_INT32, 0x80000000ULL, DISPLAY_SIGNED, u"-2147483648"},
        {VALUE_UINT32, 0, DISPLAY_SIGNED, u"0"},
        {VALUE_UINT64, 0xFEDCBA9876543211ULL, DISPLAY_HEX, u"FEDCBA9876543211"},
        {VALUE_UINT8, 7, 0x40, u""},
    };
    for (const CASE& c : cases) {
        const std::vector<uint8_t> bytes = Bytes(c.Stored, NumberWidth(c.Kind));
        const auto text = FormatValueText(bytes, c.Kind, c.Flag);
        ASSERT_TRUE(text.has_value()) << c.Kind;
        EXPECT_EQ(*text, c.Text) << c.Kind << " " << c.Stored;
    }
    EXPECT_FALSE(FormatValueText(Bytes(1, 1), VALUE_UINT16, DISPLAY_SIGNED).has_value());
    EXPECT_FALSE(FormatValueText(Bytes(1, 8), 999, DISPLAY_SIGNED).has_value());
    EXPECT_EQ(CountValueDigits(0, DISPLAY_SIGNED, VALUE_UINT8), 0);
    EXPECT_EQ(CountValueDigits(static_cast<uint64_t>(-100), DISPLAY_SIGNED, VALUE_INT8), 4);
    EXPECT_EQ(CountValueDigits(0xFFFF, DISPLAY_HEX, VALUE_UINT16), 4);
}

TEST(ValueTextTest, EveryWidthSurvivesShowingAndTyping)
{
    const uint32_t kinds[] = {VALUE_UINT8, VALUE_UINT16, VALUE_UINT32, VALUE_UINT64,
                              VALUE_INT8,  VALUE_INT16,  VALUE_INT32,  VALUE_INT64};
    const uint8_t flags[] = {DISPLAY_SIGNED, DISPLAY_UNSIGNED, DISPLAY_HEX};
    const uint64_t samples[] = {
        0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFFFFFF, (1ULL << 53) + 1, 0x8000000000000000ULL, UINT64_MAX};
    for (uint32_t kind : kinds) {
        const uint32_t width = NumberWidth(kind);
        for (uint8_t flag : flags) {
            for (uint64_t sample : samples) {
                const std::vector<uint8_t> stored = Bytes(sample, width);
                const auto text = FormatValueText(stored, kind, flag);
                ASSERT_TRUE(text.has_value());
                const PARSED_VALUE parsed = ParseValueText(*text, kind, flag);
                ASSERT_EQ(parsed.Kind, PARSED_VALUE::NUMBER) << kind << " " << sample;
                EXPECT_EQ(Bytes(parsed.Number, width), stored) << kind << " flag " << int(flag) << " " << sample;
            }
        }
    }
}

TEST(ValueTextTest, TypedTextParsesOrGivesNoValue)
{
    struct CASE {
        const char16_t* Text;
        uint8_t Flag;
        bool Parsed;
        uint64_t Value;
    };
    const CASE cases[] = {
        {u" -12", DISPLAY_SIGNED, true, static_cast<uint64_t>(-12)},
        {u"+7x", DISPLAY_SIGNED, true, 7},
        {u"", DISPLAY_SIGNED, true, 0},
        {u"1f", DISPLAY_HEX, true, 31},
        {u"0x1f", DISPLAY_HEX, false, 0},
        {u"", DISPLAY_HEX, true, 0},
        {u"fedcba9876543211", DISPLAY_HEX, true, 0xFEDCBA9876543211ULL},
        {u"10000000000000000", DISPLAY_HEX, false, 0},
        {u"18446744073709551615", DISPLAY_UNSIGNED, true, UINT64_MAX},
        {u"18446744073709551616", DISPLAY_UNSIGNED, false, 0},
        {u"-9223372036854775809", DISPLAY_SIGNED, false, 0},
    };
    for (const CASE& c : cases) {
        const PARSED_VALUE parsed = ParseValueText(c.Text, VALUE_UINT64, c.Flag);
        EXPECT_EQ(parsed.Kind == PARSED_VALUE::NUMBER, c.Parsed) << std::u16string_view(c.Text).size();
        if (c.Parsed) {
            EXPECT_EQ(parsed.Number, c.Value);
        }
    }
    EXPECT_EQ(ParseValueText(u"1", VALUE_BOOLEAN, 0).Kind, PARSED_VALUE::KEEP);
    EXPECT_EQ(ParseValueText(u"1", VALUE_SHORT_TIME, 0).Kind, PARSED_VALUE::NONE);
    EXPECT_EQ(ParseValueText(u"abc", VALUE_PASSWORD, 0).Text, u"abc");
}

TEST(ValueTextTest, DatesTimesBooleansAndStringsWithinTheirBuffer)
{
    EFI_TIME time{};
    time.Year = 2026;
    time.Month = 12;
    time.Day = 18;
    time.Hour = 7;
    time.Minute = 5;
    time.Second = 9;
    std::vector<uint8_t> bytes(sizeof(time));
    std::memcpy(bytes.data(), &time, sizeof(time));
    EXPECT_EQ(*FormatValueText(bytes, VALUE_DATE, 0), u"12/18/2026");
    EXPECT_EQ(*FormatValueText(bytes, VALUE_TIME, 0), u"07:05:09");
    EXPECT_EQ(*FormatValueText(bytes, VALUE_SHORT_TIME, 0), u"07:05");
    EXPECT_FALSE(FormatValueText(std::span(bytes).first(4), VALUE_DATE, 0).has_value());
    const uint8_t two = 2;
    EXPECT_EQ(*FormatValueText({&two, 1}, VALUE_BOOLEAN, 0), u"1");
    // A full string without terminator ends with its buffer.
    const char16_t full[] = {u'a', u'b', u'c'};
    const auto* raw = reinterpret_cast<const uint8_t*>(full);
    EXPECT_EQ(*FormatValueText({raw, sizeof(full)}, VALUE_STRING, 0), u"abc");
    EXPECT_EQ(*FormatValueText({raw, 4}, VALUE_PASSWORD, 0), u"ab");
}
