#include "engine/config/config_string.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr EFI_GUID kGuid = {0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
const std::vector<UINT8> kPath = {0x7F, 0xFF, 0x04, 0x00};
constexpr std::u16string_view kHeader =
    u"GUID=33221100554477668899aabbccddeeff&NAME=00530065007400750070&PATH=7fff0400";

TEST(ConfigString, HeaderAndRequest)
{
    std::u16string request = BuildConfigHeader(kGuid, u"Setup", kPath);
    EXPECT_EQ(request, kHeader);
    AppendOffsetWidth(request, 0x10, 2);
    EXPECT_EQ(request.substr(kHeader.size()), u"&OFFSET=10&WIDTH=2");
}

TEST(ConfigString, WritesPutTheLastByteFirst)
{
    const std::u16string header(kHeader);
    EXPECT_EQ(BuildBlockWrite(header, std::vector<UINT8>{0x0B, 0x0A}).substr(kHeader.size()),
              u"&OFFSET=0&WIDTH=2&VALUE=0A0B");
    EXPECT_EQ(BuildNameValueWrite(header, u"Foo", std::vector<UINT8>{0x34, 0x12}).substr(kHeader.size()),
              u"&Foo=1234&");
}

TEST(ConfigString, BlockValuesComeBackInTheWidthAskedFor)
{
    const std::u16string response = std::u16string(kHeader) + u"&OFFSET=10&WIDTH=2&VALUE=0a0b";
    ASSERT_EQ(ValidateConfigString(response, false), EFI_SUCCESS);
    std::vector<UINT8> bytes;
    ASSERT_EQ(ReadBlockValue(response, 2, bytes), EFI_SUCCESS);
    EXPECT_EQ(bytes, (std::vector<UINT8>{0x0B, 0x0A}));
    ASSERT_EQ(ReadBlockValue(response, 4, bytes), EFI_SUCCESS);
    EXPECT_EQ(bytes, (std::vector<UINT8>{0x0B, 0x0A, 0, 0}));
    ASSERT_EQ(ReadBlockValue(response, 1, bytes), EFI_SUCCESS);
    EXPECT_EQ(bytes, (std::vector<UINT8>{0x0B}));
}

TEST(ConfigString, NameValuesMatchTheWholeNameBehindThePath)
{
    // The header's own digits and a longer name must not be taken for "&Foo=".
    const std::u16string response = std::u16string(kHeader) + u"&FooBar=FFFF&Foo=1234";
    std::vector<UINT8> bytes;
    ASSERT_EQ(ReadNameValue(response, u"Foo", 2, bytes), EFI_SUCCESS);
    EXPECT_EQ(bytes, (std::vector<UINT8>{0x34, 0x12}));
    EXPECT_EQ(ReadNameValue(response, u"Fo", 2, bytes), EFI_NOT_FOUND);
    // A text value: four digits per character.
    const std::u16string text = std::u16string(kHeader) + u"&Name=004F006B";
    ASSERT_EQ(ReadNameValue(text, u"Name", 10, bytes), EFI_SUCCESS);
    EXPECT_EQ(bytes, (std::vector<UINT8>{'O', 0, 'k', 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ConfigString, MalformedResponsesAreRefused)
{
    const std::u16string_view cases[] = {
        u"NAME=00&PATH=00&OFFSET=0&WIDTH=1&VALUE=00", u"GUID=00&PATH=00&NAME=00&OFFSET=0&WIDTH=1&VALUE=00",
        u"GUID=00&NAME=00&OFFSET=0&WIDTH=1&VALUE=00", u"GUID=00&NAME=00&PATH=00&WIDTH=1&VALUE=00",
        u"GUID=00&NAME=00&PATH=00&OFFSET=0&WIDTH=1",
    };
    for (std::u16string_view response : cases) {
        EXPECT_EQ(ValidateConfigString(response, false), EFI_NOT_FOUND);
    }
    std::vector<UINT8> bytes;
    EXPECT_EQ(ReadBlockValue(u"GUID=00&NAME=00&VALUE=12", 1, bytes), EFI_NOT_FOUND);
}

} // namespace
