#include "byte_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

const std::array<UINT8, 12> BYTES = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C};

TEST(ByteReader, ReadsLittleEndianIntegersAtAnyAlignment)
{
    CByteReader reader(BYTES);
    UINT8 byte = 0;
    UINT16 word = 0;
    UINT32 dword = 0;
    UINT32 triple = 0;
    ASSERT_TRUE(reader.ReadU8(byte));
    ASSERT_TRUE(reader.ReadU16(word));
    ASSERT_TRUE(reader.ReadU32(dword));
    ASSERT_TRUE(reader.ReadU24(triple));
    EXPECT_EQ(byte, 0x01);
    EXPECT_EQ(word, 0x0302);
    EXPECT_EQ(dword, 0x07060504u);
    EXPECT_EQ(triple, 0x0A0908u);
    UINT16 network = 0;
    ASSERT_TRUE(reader.ReadU16BigEndian(network));
    EXPECT_EQ(network, 0x0B0C);
    EXPECT_TRUE(reader.AtEnd());
}

TEST(ByteReader, AReadThatDoesNotFitFailsAndLeavesThePosition)
{
    CByteReader reader(BYTES);
    ASSERT_TRUE(reader.Skip(10));
    UINT32 dword = 0xAAAAAAAA;
    UINT64 qword = 0;
    EFI_GUID guid{};
    std::span<const UINT8> part;
    EXPECT_FALSE(reader.ReadU32(dword));
    EXPECT_FALSE(reader.ReadU64(qword));
    EXPECT_FALSE(reader.ReadGuid(guid));
    EXPECT_FALSE(reader.ReadSpan(3, part));
    EXPECT_FALSE(reader.Skip(3));
    EXPECT_FALSE(reader.Seek(13));
    EXPECT_EQ(dword, 0xAAAAAAAAu);
    EXPECT_EQ(reader.Offset(), 10u);
    ASSERT_TRUE(reader.Skip(1));
    UINT16 network = 0xAAAA;
    EXPECT_FALSE(reader.ReadU16BigEndian(network));
    EXPECT_EQ(network, 0xAAAA);
    EXPECT_EQ(reader.Offset(), 11u);
    ASSERT_TRUE(reader.Seek(10));
    UINT16 last = 0;
    EXPECT_TRUE(reader.ReadU16(last));
    EXPECT_EQ(last, 0x0C0B);
    EXPECT_TRUE(reader.AtEnd());
}

TEST(ByteReader, ReadsGuidsInTheirStoredForm)
{
    const std::array<UINT8, 16> stored = {0x72, 0x2B, 0x61, 0xFE, 0x3C, 0x20, 0xB1, 0x47,
                                          0x85, 0x60, 0xA6, 0x6D, 0x94, 0x6E, 0xB3, 0x71};
    EFI_GUID guid{};
    ASSERT_TRUE(ReadGuidAt(stored, 0, guid));
    constexpr EFI_GUID expected = {0xFE612B72, 0x203C, 0x47B1, {0x85, 0x60, 0xA6, 0x6D, 0x94, 0x6E, 0xB3, 0x71}};
    EXPECT_EQ(guid, expected);
    EXPECT_FALSE(ReadGuidAt(stored, 1, guid));
}

TEST(ByteReader, SubReadersSeeOnlyTheirPart)
{
    CByteReader reader(BYTES);
    CByteReader part;
    ASSERT_TRUE(reader.Skip(2));
    ASSERT_TRUE(reader.ReadSubReader(4, part));
    EXPECT_EQ(reader.Offset(), 6u);
    UINT32 value = 0;
    ASSERT_TRUE(part.ReadU32(value));
    EXPECT_EQ(value, 0x06050403u);
    UINT8 more = 0;
    EXPECT_FALSE(part.ReadU8(more));
    EXPECT_FALSE(reader.ReadSubReader(7, part));
}

struct UTF16_CASE {
    std::vector<UINT8> bytes;
    size_t maxChars;
    bool found;
    size_t chars;
};

TEST(ByteReader, MeasuresUtf16StringsWithinTheLimitAndTheBytes)
{
    const UTF16_CASE cases[] = {
        {{'A', 0, 'B', 0, 0, 0}, 10, true, 2},
        {{'A', 0, 'B', 0, 0, 0}, 2, true, 2},
        {{'A', 0, 'B', 0, 0, 0}, 1, false, 0}, // longer than the limit
        {{'A', 0, 'B', 0}, 10, false, 0},      // no terminator before the end
        {{'A', 0, 'B'}, 10, false, 0},         // odd byte count
        {{0, 0}, 0, true, 0},
        {{}, 5, false, 0},
    };
    for (const UTF16_CASE& c : cases) {
        CByteReader reader(c.bytes);
        size_t chars = 99;
        EXPECT_EQ(reader.MeasureUtf16String(c.maxChars, chars), c.found) << c.bytes.size() << " " << c.maxChars;
        if (c.found) {
            EXPECT_EQ(chars, c.chars);
        }
    }
}

TEST(ByteReader, CopiesUtf16StringsOnlyWhenTheDestinationHoldsThem)
{
    const std::vector<UINT8> bytes = {'h', 0, 'i', 0, 0, 0, 0xFF};
    CHAR16 small[2] = {};
    CHAR16 room[3] = {};
    CByteReader reader(bytes);
    EXPECT_FALSE(reader.ReadUtf16String(8, small, 2));
    EXPECT_EQ(reader.Offset(), 0u);
    size_t chars = 0;
    ASSERT_TRUE(reader.ReadUtf16String(8, room, 3, &chars));
    EXPECT_EQ(std::u16string(room), u"hi");
    EXPECT_EQ(chars, 2u);
    EXPECT_EQ(reader.Offset(), 6u);
}

TEST(ByteReader, ANullBufferIsAnEmptyReader)
{
    CByteReader reader(nullptr, 100);
    UINT8 byte = 0;
    EXPECT_EQ(reader.Size(), 0u);
    EXPECT_FALSE(reader.ReadU8(byte));
}

} // namespace
