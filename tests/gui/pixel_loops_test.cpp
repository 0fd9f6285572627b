// The SSE2 loops against the straightforward per-pixel arithmetic of premultiplied source-over.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gui/canvas/pixel_loops.h"

namespace {

// Keeps each channel at or below alpha, the rule of premultiplied colour: with a = 128 the
// remainder by 129 gives 0 to 128. Without it, source plus target could pass 255 in a channel.
ARGB RandomPremultiplied(std::mt19937& random)
{
    const uint32_t a = random() % 256;
    auto channel = [&] { return a == 0 ? 0U : static_cast<uint32_t>(random() % (a + 1)); };
    return MakeArgb(a, channel(), channel(), channel());
}

std::vector<uint32_t> RandomPixels(std::mt19937& random, size_t count)
{
    std::vector<uint32_t> pixels(count);
    for (auto& p : pixels) {
        p = RandomPremultiplied(random);
    }
    return pixels;
}

// Widths that exercise the vector body, the scalar tail, and both together.
constexpr int32_t WIDTHS[] = {1, 3, 4, 5, 8, 13};
constexpr int32_t HEIGHT = 3;
// Wider than the widest tested width, 13, so each row ends in at least three pixels that a loop
// must leave alone.
constexpr int32_t STRIDE = 16;

} // namespace

TEST(ChannelArithmetic, MultiplyIsRoundedDivisionBy255ForEveryPair)
{
    for (uint32_t x = 0; x < 256; ++x) {
        for (uint32_t y = 0; y < 256; ++y) {
            // Rounds x * y / 255 to the nearest integer by adding one half before the division,
            // with both parts doubled to stay in integers. For 16 * 24 = 384 the quotient is about
            // 1.51, and (768 + 255) / 510 gives 2.
            const uint32_t exact = (x * y * 2 + 255) / 510;
            ASSERT_EQ(MultiplyChannel(x, y), exact) << x << " * " << y;
        }
    }
}

// The target comes first and the source second. The result is the source plus the target weighted
// by 255 minus the source's alpha: in the last case alpha becomes 0x80 + 0x7F = 0xFF, and each
// colour channel 0x80 + 0.
TEST(ChannelArithmetic, BlendOfOpaqueSourceReplacesAndTransparentSourceKeeps)
{
    EXPECT_EQ(BlendPremultiplied(0xFF102030, 0xFFA0B0C0), 0xFFA0B0C0U);
    EXPECT_EQ(BlendPremultiplied(0xFF102030, 0x00000000), 0xFF102030U);
    // Half-transparent white over opaque black gives mid grey, still opaque.
    EXPECT_EQ(BlendPremultiplied(0xFF000000, 0x80808080), 0xFF808080U);
}

TEST(PixelLoops, BlendMatchesPerPixelArithmeticAtEveryAlpha)
{
    std::mt19937 random(7);
    for (int32_t width : WIDTHS) {
        // Both ends, where a loop can skip work, their direct neighbours, where it must not, and
        // the middle.
        for (uint32_t alpha : {0U, 1U, 128U, 254U, 255U}) {
            const auto source = RandomPixels(random, STRIDE * HEIGHT);
            auto target = RandomPixels(random, STRIDE * HEIGHT);
            // Starting from a copy of the target means that the pixels from width to the end of
            // each row are expected unchanged, and the comparison of the whole buffers checks them
            // too.
            auto expected = target;
            for (int32_t y = 0; y < HEIGHT; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    const size_t i = static_cast<size_t>(y * STRIDE + x);
                    // At alpha 0 the target must stay bit for bit, whatever the blend arithmetic
                    // would make of it.
                    expected[i] = alpha == 0 ? expected[i]
                                             : BlendPremultiplied(expected[i], ScalePremultiplied(source[i], alpha));
                }
            }
            BlendPixels(target.data(), STRIDE, source.data(), STRIDE, width, HEIGHT, alpha);
            ASSERT_EQ(target, expected) << "width " << width << " alpha " << alpha;
        }
    }
}

TEST(PixelLoops, BlendOfClearAndOpaqueRunsMatchesPerPixelArithmetic)
{
    // Runs of four clear or four opaque pixels take shortcuts; runs that mix them, or hold a pixel
    // with colour but no alpha, must not.
    constexpr int32_t WIDTH = 16;
    // One run of four per line, so that each line fills one step of a loop that takes four pixels
    // at a time. Moving a value to another line changes which case it tests.
    const std::vector<uint32_t> source = {
        0,          0,          0,          0,          // clear
        0xFF102030, 0xFFFFFFFF, 0xFF000000, 0xFF808080, // opaque
        0,          0xFF405060, 0,          0x80402010, // mixed
        0x00000001, 0,          0,          0,          // colour without alpha adds
    };
    std::mt19937 random(11);
    // At 128 the opaque run is no longer opaque, since its alpha of 255 scales to 128. It must
    // then be blended and not copied.
    for (uint32_t alpha : {255U, 128U}) {
        auto target = RandomPixels(random, WIDTH);
        auto expected = target;
        for (size_t i = 0; i < expected.size(); ++i) {
            expected[i] = BlendPremultiplied(expected[i], ScalePremultiplied(source[i], alpha));
        }
        BlendPixels(target.data(), WIDTH, source.data(), WIDTH, WIDTH, 1, alpha);
        ASSERT_EQ(target, expected) << "alpha " << alpha;
    }
}

TEST(PixelLoops, FillCopyAndColourBlendTouchOnlyTheirRectangle)
{
    std::mt19937 random(11);
    for (int32_t width : WIDTHS) {
        const auto original = RandomPixels(random, STRIDE * HEIGHT);
        const auto source = RandomPixels(random, STRIDE * HEIGHT);
        const ARGB colour = 0x80402010;
        auto filled = original;
        auto copied = original;
        auto tinted = original;
        FillPixels(filled.data(), STRIDE, width, HEIGHT, colour);
        CopyPixels(copied.data(), STRIDE, source.data(), STRIDE, width, HEIGHT);
        BlendColourOverPixels(tinted.data(), STRIDE, width, HEIGHT, colour);
        for (int32_t y = 0; y < HEIGHT; ++y) {
            // Runs over the whole stride and not just the width, so that writes past the right
            // edge are caught as well.
            for (int32_t x = 0; x < STRIDE; ++x) {
                const size_t i = static_cast<size_t>(y * STRIDE + x);
                const bool inside = x < width;
                ASSERT_EQ(filled[i], inside ? colour : original[i]);
                ASSERT_EQ(copied[i], inside ? source[i] : original[i]);
                ASSERT_EQ(tinted[i], inside ? BlendPremultiplied(original[i], colour) : original[i]);
            }
        }
    }
}

TEST(PixelLoops, ColourThroughMaskScalesTheColourByCoverage)
{
    std::mt19937 random(13);
    for (int32_t width : WIDTHS) {
        auto target = RandomPixels(random, STRIDE * HEIGHT);
        std::vector<uint8_t> mask(STRIDE * HEIGHT);
        for (auto& m : mask) {
            // About a third of the coverage is forced to zero. A plain draw from 0 to 255 would
            // give zero only once in 256, too seldom to test uncovered pixels beside covered ones.
            m = static_cast<uint8_t>(random() % 3 == 0 ? 0 : random() % 256);
        }
        const ARGB colour = 0xC0C08040;
        auto expected = target;
        for (int32_t y = 0; y < HEIGHT; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const size_t i = static_cast<size_t>(y * STRIDE + x);
                // Coverage scales all four channels, alpha included: a mask of 128 brings the
                // alpha 0xC0 down to about 96, and a mask of 0 leaves the target as it is.
                expected[i] = BlendPremultiplied(expected[i], ScalePremultiplied(colour, mask[i]));
            }
        }
        BlendColourThroughMask(target.data(), STRIDE, mask.data(), STRIDE, width, HEIGHT, colour);
        ASSERT_EQ(target, expected) << "width " << width;
    }
}
