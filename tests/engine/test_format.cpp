#include "engine/library/format.h"
#include "engine/library/hex_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string Format(UINTN size, const CHAR16* format, ...)
{
    CHAR16 buffer[128] = {};
    va_list arguments;
    va_start(arguments, format);
    const INTN count = FormatWide(buffer, size, format, arguments);
    va_end(arguments);
    EXPECT_EQ(count, INTN(std::u16string(buffer).size()));
    return buffer;
}

TEST(Format, Directives)
{
    constexpr EFI_GUID guid = {0xFE612B72, 0x203C, 0x47B1, {0x85, 0x60, 0xA6, 0x6D, 0x94, 0x6E, 0xB3, 0x71}};
    EXPECT_EQ(Format(0, u"%08X", 0x1A), u"0000001A");
    EXPECT_EQ(Format(0, u"%5d|", -3), u"   -3|");
    EXPECT_EQ(Format(0, u"%05d", -3), u"-0003");
    EXPECT_EQ(Format(0, u"%d %i", -2147483647 - 1, 17), u"-2147483648 17");
    EXPECT_EQ(Format(0, u"%x %X", 0xFFFFFFFFu, 0xABCu), u"ffffffff ABC");
    EXPECT_EQ(Format(0, u"%lx %ld", UINT64(0x123456789A), INT64(-5000000000)), u"123456789a -5000000000");
    EXPECT_EQ(Format(0, u"%*d", 4, 7), u"   7");
    EXPECT_EQ(Format(0, u"[%s] [%5s]", u"wide", u"ab"), u"[wide] [ab]");
    EXPECT_EQ(Format(0, u"[%a] [%S]", "ascii", "up"), u"[ascii] [up]");
    EXPECT_EQ(Format(0, u"[%s%a]", static_cast<const CHAR16*>(nullptr), static_cast<const CHAR8*>(nullptr)), u"[]");
    EXPECT_EQ(Format(0, u"%c%c", u'O', u'k'), u"Ok");
    EXPECT_EQ(Format(0, u"%g", &guid), u"fe612b72-203c-47b1-8560-a66d946eb371");
    EXPECT_EQ(Format(0, u"%G", &guid), u"FE612B72-203C-47B1-8560-A66D946EB371");
    EXPECT_EQ(Format(0, u"%r", EFI_BUFFER_TOO_SMALL), u"EFI_BUFFER_TOO_SMALL");
    EXPECT_EQ(Format(0, u"%r", EncodeError(0x40)), u"Status Code(40)");
    EXPECT_EQ(Format(0, u"100%% %q"), u"100% q");
}

TEST(Format, OutputStopsWithRoomForTheTerminator)
{
    EXPECT_EQ(Format(5, u"0123456789"), u"0123");
    EXPECT_EQ(Format(1, u"0123456789"), u"");
    EXPECT_EQ(Format(3, u"%d", 12345), u"12");
    EXPECT_EQ(FormatWide(nullptr, 0, u"x", nullptr), -1);
}

TEST(Format, StatusNames)
{
    const std::pair<EFI_STATUS, const char*> cases[] = {
        {EFI_SUCCESS, "EFI_SUCCESS"},
        {EFI_LOAD_ERROR, "EFI_LOAD_ERROR"},
        {EFI_END_OF_MEDIA, "EFI_END_OF_MEDIA"},
        {EncodeError(30), "EFI_UNDEFINED_30"},
        {EncodeError(31), nullptr},
        {0xA000000000000000ULL, "EFI_INTERRUPT_PENDING"},
        {0xA000000000000002ULL, "EFI_NOT_AVAILABLE_YET"},
        {0xC000000000000001ULL, "EFI_DBE_EOF"},
        {0x8000000000000000ULL, nullptr},
        {EFI_WARN_BUFFER_TOO_SMALL, "EFI_WARN_BUFFER_TOO_SMALL"},
        {0x2000000000000001ULL, "EFI_WARN_INTERRUPT_SOURCE_QUIESCED"},
        {5, nullptr},
    };
    for (const auto& [status, name] : cases) {
        const CHAR8* found = StatusName(status);
        if (name == nullptr) {
            EXPECT_EQ(found, nullptr) << std::hex << status;
        } else {
            ASSERT_NE(found, nullptr) << std::hex << status;
            EXPECT_STREQ(found, name);
        }
    }
}

TEST(Format, DecimalParsingSaturates)
{
    const std::pair<const CHAR16*, INT32> cases[] = {
        {u"  42x", 42},
        {u"\t-17", -17},
        {u"+5", 5},
        {u"99999999999", 0x7FFFFFFF},
        {u"-99999999999", INT32(-0x80000000LL)},
        {u"abc", 0},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(ParseWideDecimal(text, nullptr), value);
    }
    UINTN consumed = 0;
    (void)ParseWideDecimal(u" 12z", &consumed);
    EXPECT_EQ(consumed, 3u);
}

TEST(HexText, TextToBytes)
{
    UINT8 bytes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    UINTN size = sizeof(bytes);
    UINTN digits = 0;
    ASSERT_EQ(HexTextToBytesReversed(bytes, &size, u"1A2&", &digits), EFI_SUCCESS);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(digits, 3u);
    EXPECT_EQ(bytes[0], 0xA2);
    EXPECT_EQ(bytes[1], 0x01);

    size = 1;
    EXPECT_EQ(HexTextToBytesReversed(bytes, &size, u"123", nullptr), EFI_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 2u);
    size = 4;
    EXPECT_EQ(HexTextToBytesReversed(bytes, &size, u"&x", &digits), EFI_SUCCESS);
    EXPECT_EQ(size, 0u);

    size = sizeof(bytes);
    ASSERT_EQ(HexTextToWideChars(bytes, &size, u"001a", nullptr), EFI_SUCCESS);
    EXPECT_EQ(bytes[0], 0x1A);
    EXPECT_EQ(bytes[1], 0x00);
    UINT8 wide[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    size = sizeof(wide);
    ASSERT_EQ(HexTextToWideChars(wide, &size, u"0041BC", nullptr), EFI_SUCCESS);
    EXPECT_EQ(wide[0], 0x41);
    EXPECT_EQ(wide[1], 0x00);
    EXPECT_EQ(wide[2], 0x00) << "a trailing group of fewer than 4 digits is not a character";
}

TEST(HexText, BytesToText)
{
    const UINT8 bytes[] = {0x01, 0xAB, 0x3C};
    CHAR16 text[16] = {};
    UINTN length = 0;
    BytesToHexTextReversed(text, &length, bytes, 3, 6);
    EXPECT_EQ(std::u16string(text), u"3CAB01");
    EXPECT_EQ(length, 7u);
    ASSERT_EQ(BytesToHexText(text, bytes, 3), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"01ab3c");
    UINTN size = 4;
    EXPECT_EQ(WideStringToHexText(text, &size, u"Ab"), EFI_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 18u);
    ASSERT_EQ(WideStringToHexText(text, &size, u"Ab"), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"00410062");
}

} // namespace
