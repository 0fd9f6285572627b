#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "post/image/bmp_decoder.h"

namespace {

using BYTES = std::vector<UINT8>;

BYTES ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return BYTES(std::istreambuf_iterator<char>(file), {});
}

void Put32(BYTES& bytes, size_t at, UINT32 value)
{
    for (size_t i = 0; i < 4; ++i) {
        bytes[at + i] = UINT8(value >> (8 * i));
    }
}

// A bitmap with the given info-header size, palette and file rows (already padded).
BYTES MakeBmp(UINT32 width, UINT32 height, UINT16 bits, UINT32 infoSize, const BYTES& palette, const BYTES& rows,
              UINT32 compression = 0)
{
    const UINT32 pixelOffset = 14 + infoSize + UINT32(palette.size());
    BYTES bmp(pixelOffset, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    Put32(bmp, 2, UINT32(pixelOffset + rows.size()));
    Put32(bmp, 10, pixelOffset);
    Put32(bmp, 14, infoSize);
    Put32(bmp, 18, width);
    Put32(bmp, 22, height);
    bmp[26] = 1;
    bmp[28] = UINT8(bits);
    Put32(bmp, 30, compression);
    std::copy(palette.begin(), palette.end(), bmp.begin() + 14 + infoSize);
    bmp.insert(bmp.end(), rows.begin(), rows.end());
    return bmp;
}

std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> Decode(const BYTES& file)
{
    const auto layout = ReadBmpLayout(file);
    if (!layout) {
        return {};
    }
    std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> pixels(size_t(layout->Width) * layout->Height);
    DecodeBmpPixels(file, *layout, pixels);
    return pixels;
}

bool SameColour(const EFI_GRAPHICS_OUTPUT_BLT_PIXEL& p, UINT8 r, UINT8 g, UINT8 b)
{
    return p.Red == r && p.Green == g && p.Blue == b;
}

} // namespace

TEST(BmpDecoder, AgreesWithAnIndependentEncoderAtEveryDepth)
{
    for (const char* name : {"rgb24", "rgba32", "palette8", "mono1"}) {
        SCOPED_TRACE(name);
        const BYTES file = ReadFile(std::string(POST_FIXTURES) + "/" + name + ".bmp");
        const BYTES expected = ReadFile(std::string(POST_FIXTURES) + "/" + name + ".rgb");
        const auto layout = ReadBmpLayout(file);
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->Width, 13u);
        EXPECT_EQ(layout->Height, 7u);
        const auto pixels = Decode(file);
        ASSERT_EQ(pixels.size() * 3, expected.size());
        for (size_t i = 0; i < pixels.size(); ++i) {
            ASSERT_TRUE(SameColour(pixels[i], expected[3 * i], expected[3 * i + 1], expected[3 * i + 2]))
                << "pixel " << i;
        }
    }
}

TEST(BmpDecoder, RowsArePaddedAndStoredBottomUp)
{
    // Three pixels of 24 bits: 9 bytes and 3 of padding per row.
    const BYTES rows = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0xEE, 0xEE, 0xEE,
                        11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEE, 0xEE, 0xEE};
    const auto pixels = Decode(MakeBmp(3, 2, 24, 40, {}, rows));
    ASSERT_EQ(pixels.size(), 6u);
    EXPECT_TRUE(SameColour(pixels[0], 13, 12, 11)); // the second file row is the top row
    EXPECT_TRUE(SameColour(pixels[5], 9, 8, 7));
}

TEST(BmpDecoder, PalettedRowsStopAtTheWidth)
{
    const BYTES palette = {0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 200, 0};
    // Ten 1-bit pixels: the second byte gives two pixels, its other six bits are ignored.
    const auto mono = Decode(MakeBmp(10, 1, 1, 40, BYTES(palette.begin(), palette.begin() + 8), {0x80, 0x7F, 0, 0}));
    ASSERT_EQ(mono.size(), 10u);
    EXPECT_TRUE(SameColour(mono[0], 255, 255, 255));
    EXPECT_TRUE(SameColour(mono[8], 0, 0, 0));
    EXPECT_TRUE(SameColour(mono[9], 255, 255, 255));
    // Three 4-bit pixels, high nibble first; index 2 is red.
    const auto nibbles = Decode(MakeBmp(3, 1, 4, 40, palette, {0x12, 0x0F, 0, 0}));
    ASSERT_EQ(nibbles.size(), 3u);
    EXPECT_TRUE(SameColour(nibbles[0], 255, 255, 255));
    EXPECT_TRUE(SameColour(nibbles[1], 200, 0, 0));
    EXPECT_TRUE(SameColour(nibbles[2], 0, 0, 0));
    // An index past the palette shows black rather than reading past it.
    const auto outside = Decode(MakeBmp(1, 1, 8, 40, palette, {0xFE, 0, 0, 0}));
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_TRUE(SameColour(outside[0], 0, 0, 0));
}

TEST(BmpDecoder, ThePaletteFollowsALargerInfoHeader)
{
    const BYTES palette = {10, 20, 30, 0};
    const auto pixels = Decode(MakeBmp(1, 1, 8, 108, palette, {0, 0, 0, 0}));
    ASSERT_EQ(pixels.size(), 1u);
    EXPECT_TRUE(SameColour(pixels[0], 30, 20, 10));
}

TEST(BmpDecoder, RefusesWhatItCannotDrawSafely)
{
    const BYTES row = {1, 2, 3, 0};
    struct CASE {
        const char* What;
        BYTES File;
    };
    BYTES truncated = MakeBmp(1, 2, 24, 40, {}, row);
    BYTES wrongSignature = MakeBmp(1, 1, 24, 40, {}, row);
    wrongSignature[0] = 'X';
    const CASE cases[] = {
        {"run-length compression", MakeBmp(1, 1, 8, 40, {0, 0, 0, 0}, row, 1)},
        {"16 bits per pixel", MakeBmp(1, 1, 16, 40, {}, row)},
        {"zero width", MakeBmp(0, 1, 24, 40, {}, row)},
        {"zero height", MakeBmp(1, 0, 24, 40, {}, row)},
        {"huge", MakeBmp(0x10000, 0x4000, 24, 40, {}, row)},
        {"pixel rows past the end", truncated},
        {"wrong signature", wrongSignature},
        {"no palette", MakeBmp(1, 1, 8, 40, {}, row)},
        {"header only", BYTES{'B', 'M', 0, 0}},
    };
    for (const CASE& c : cases) {
        EXPECT_FALSE(ReadBmpLayout(c.File)) << c.What;
    }
}
