/*
 * Checks the JPEG decoder end to end, and its inverse transform and row packing on their own.
 * Pictures are generated and compressed in memory by Encode, then decoded through DecodeRgb. The
 * result is either compared with what ReferenceDecode makes of the same bytes or only checked for
 * acceptance. Decoded rows are as wide as the padded frame while reference rows have the real
 * width, so the two buffers are indexed with different strides.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "post/image/jpeg_decoder.h"
#include "tests/post/jpeg_reference.h"

namespace {

struct DECODED {
    JPEG_FRAME Frame;
    BYTES Rgb; // padded width x padded height
};

// Returns false when either stage refuses the file. A failed Parse leaves out untouched, but a
// failed DecodeScan leaves it with the new frame and a resized buffer, so the pixels count only
// after true.
bool DecodeRgb(const BYTES& file, JPEG_CONFIGURATION configuration, DECODED& out)
{
    CJpegDecoder decoder(configuration);
    if (!decoder.Parse(file)) {
        return false;
    }
    out.Frame = decoder.Frame();
    // The frame is known only after Parse, so the buffer is sized here: 100 x 50 padded to 112 x
    // 64 takes 112 * 64 * 3 = 21504 bytes, with a stride of 336.
    out.Rgb.assign(size_t(out.Frame.PaddedWidth) * out.Frame.PaddedHeight * 3, 0);
    return decoder.DecodeScan(out.Rgb, size_t(out.Frame.PaddedWidth) * 3, JPEG_PIXEL_LAYOUT::RGB_BYTES);
}

// Largest and mean channel difference against the reference over the real image.
void ExpectCloseToReference(const BYTES& file, const DECODED& ours)
{
    unsigned width = 0;
    unsigned height = 0;
    const BYTES reference = ReferenceDecode(file, width, height);
    // A size mismatch returns from this helper before the loops, which would otherwise index our
    // buffer with the reference's dimensions. The calling test carries on.
    ASSERT_EQ(width, ours.Frame.Width);
    ASSERT_EQ(height, ours.Frame.Height);
    int worst = 0;
    double total = 0;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            for (unsigned c = 0; c < 3; ++c) {
                const int difference = std::abs(int(reference[(size_t(y) * width + x) * 3 + c]) -
                                                int(ours.Rgb[(size_t(y) * ours.Frame.PaddedWidth + x) * 3 + c]));
                worst = std::max(worst, difference);
                total += difference;
            }
        }
    }
    // Our red factor is 1.428 where the reference uses 1.402: a few levels apart at most.
    EXPECT_LE(worst, 8);
    EXPECT_LE(total / (double(width) * height * 3), 1.5);
}

} // namespace

TEST(JpegDecoder, AgreesWithAnIndependentDecoderOnFilesItWrote)
{
    struct CASE {
        const char* What;
        unsigned Width, Height;
        ENCODING How;
    };
    // 48 x 48 at 4:2:0 is nine 16 x 16 macroblocks, so an interval of 4 puts markers after the
    // fourth and the eighth. 33 x 17 at 4:4:4 is 5 x 3 blocks of 8 x 8, so an interval of 1 gives
    // 14 markers and their 0 to 7 numbering wraps.
    const CASE cases[] = {
        {"4:2:0, odd size", 100, 50, {SAMPLING::S420}},
        {"4:4:4", 64, 40, {SAMPLING::S444}},
        {"4:2:0 with restart markers", 48, 48, {SAMPLING::S420, 4}},
        {"4:4:4 with restart markers", 33, 17, {SAMPLING::S444, 1}},
        {"without JFIF", 32, 32, {SAMPLING::S420, 0, false, false}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.What);
        const BYTES file = Encode(MakePicture(c.Width, c.Height), c.Width, c.Height, c.How);
        DECODED ours{};
        ASSERT_TRUE(DecodeRgb(file, JPEG_CONFIGURATION::POST, ours));
        ExpectCloseToReference(file, ours);
    }
}

TEST(JpegDecoder, PadsTheFrameToWholeMacroblocks)
{
    const BYTES file = Encode(MakePicture(100, 50), 100, 50, {SAMPLING::S420});
    CJpegDecoder decoder(JPEG_CONFIGURATION::POST);
    ASSERT_TRUE(decoder.Parse(file));
    EXPECT_EQ(decoder.Frame().Width, 100);
    EXPECT_EQ(decoder.Frame().Height, 50);
    // A 4:2:0 macroblock covers 16 x 16 pixels, so 100 rounds up to 7 * 16 and 50 to 4 * 16.
    EXPECT_EQ(decoder.Frame().PaddedWidth, 112u);
    EXPECT_EQ(decoder.Frame().PaddedHeight, 64u);
    // The padded rows pack in place to the real width.
    std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> pixels(112 * 64);
    for (size_t row = 0; row < 64; ++row) {
        for (size_t column = 0; column < 112; ++column) {
            pixels[row * 112 + column] = {UINT8(column), UINT8(row), 0, 0};
        }
    }
    PackBltRows(pixels, 100, 112, 50);
    // Blue holds the source column and Green the source row. Index 100 was column 100 of row 0 and
    // must now be column 0 of row 1; the last pixel, index 4999, comes from 49 * 112 + 99 = 5587.
    EXPECT_EQ(pixels[100].Blue, 0);
    EXPECT_EQ(pixels[100].Green, 1);
    EXPECT_EQ(pixels[49 * 100 + 99].Blue, 99);
    EXPECT_EQ(pixels[49 * 100 + 99].Green, 49);
}

TEST(JpegDecoder, TheTwoConfigurationsTakeDifferentFiles)
{
    struct CASE {
        const char* What;
        ENCODING How;
        bool Post;
        bool FrontEnd;
    };
    const CASE cases[] = {
        {"baseline JFIF", {SAMPLING::S420}, true, true},
        {"restart interval", {SAMPLING::S420, 2}, true, false},
        {"no JFIF header", {SAMPLING::S420, 0, false, false}, true, false},
        {"4:2:2", {SAMPLING::S422}, false, false},
        {"progressive", {SAMPLING::S420, 0, true}, false, false},
        {"grey", {SAMPLING::S444, 0, false, true, true}, false, false},
    };
    for (const CASE& c : cases) {
        const BYTES file = Encode(MakePicture(32, 32), 32, 32, c.How);
        DECODED ours{};
        // Only acceptance is compared, and a refusal may come from Parse or from DecodeScan.
        EXPECT_EQ(DecodeRgb(file, JPEG_CONFIGURATION::POST, ours), c.Post) << c.What;
        EXPECT_EQ(DecodeRgb(file, JPEG_CONFIGURATION::FRONT_END, ours), c.FrontEnd) << c.What;
    }
}

TEST(JpegDecoder, DamagedFilesFailWithoutReadingPastThem)
{
    const BYTES good = Encode(MakePicture(40, 24), 40, 24, {SAMPLING::S420});
    // The cuts range from the start marker alone to a file that lacks only its end marker and the
    // last byte of scan data.
    for (size_t cut : {size_t(2), size_t(20), size_t(200), good.size() / 2, good.size() - 3}) {
        const BYTES truncated(good.begin(), good.begin() + cut);
        DECODED ours{};
        EXPECT_FALSE(DecodeRgb(truncated, JPEG_CONFIGURATION::POST, ours)) << "cut at " << cut;
    }
    // A segment length that points past the end of the file.
    BYTES longSegment = good;
    // Bytes 0 to 3 are the start marker and the first segment's marker, so bytes 4 and 5 are that
    // segment's big-endian length, now 65535.
    longSegment[4] = 0xFF;
    longSegment[5] = 0xFF;
    DECODED ours{};
    EXPECT_FALSE(DecodeRgb(longSegment, JPEG_CONFIGURATION::POST, ours));
    // A frame of no rows or no columns: the frame header's height, then its width, set to 0.
    size_t frame = 0;
    while (frame + 1 < good.size() && !(good[frame] == 0xFF && good[frame + 1] == 0xC0)) {
        ++frame;
    }
    // Stops the test when the search found no baseline frame header, and keeps the writes below,
    // which reach frame + 8, inside the file.
    ASSERT_LT(frame + 9, good.size());
    for (size_t side : {frame + 5, frame + 7}) {
        BYTES empty = good;
        empty[side] = 0;
        empty[side + 1] = 0;
        EXPECT_FALSE(DecodeRgb(empty, JPEG_CONFIGURATION::POST, ours)) << "side at " << side - frame;
    }
}

TEST(JpegDecoder, InverseTransformStaysWithinAFewLevelsOfTheExactOne)
{
    std::srand(7);
    for (int trial = 0; trial < 50; ++trial) {
        INT32 block[64];
        double exact[64];
        for (INT32& c : block) {
            c = std::rand() % 512 - 256;
        }
        // The exact values must be computed first, because InverseDct8 overwrites block. If only
        // coefficient 0 were set, to 80, every output would be 80 * 0.5 / 4 = 10.
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                double sum = 0;
                for (int v = 0; v < 8; ++v) {
                    for (int u = 0; u < 8; ++u) {
                        const double cu = u == 0 ? std::sqrt(0.5) : 1;
                        const double cv = v == 0 ? std::sqrt(0.5) : 1;
                        sum += cu * cv * block[v * 8 + u] * std::cos((2 * x + 1) * u * M_PI / 16) *
                               std::cos((2 * y + 1) * v * M_PI / 16);
                    }
                }
                exact[y * 8 + x] = sum / 4;
            }
        }
        // The two-dimensional transform splits into one-dimensional passes: step 1 walks along a
        // row, step 8 down a column, and the second pass works on the output of the first.
        for (int row = 0; row < 8; ++row) {
            InverseDct8(block + row * 8, 1);
        }
        for (int column = 0; column < 8; ++column) {
            InverseDct8(block + column, 8);
        }
        for (int i = 0; i < 64; ++i) {
            ASSERT_NEAR(block[i], exact[i], 3.0) << "trial " << trial << " value " << i;
        }
    }
}
