// The canvas, drawn into small bitmaps and checked where a fault would show: coverage, clipping,
// transforms, effects and text metrics. Each test also saves its picture.
#include <gtest/gtest.h>

#include <cmath>

#include "gui/canvas/canvas.h"
#include "gui/canvas/typeface.h"
#include "tests/gui/picture_files.h"

namespace {

constexpr ARGB OPAQUE_RED = 0xFFFF0000;
constexpr ARGB ACCENT = 0xFF1CECFE;
constexpr ARGB PANEL = 0xFF161B21;

std::unique_ptr<CBitmap> MakeBitmap(int32_t w, int32_t h)
{
    auto bitmap = CBitmap::Create(w, h);
    EXPECT_NE(bitmap, nullptr);
    return bitmap;
}

PAINT Fill(ARGB colour)
{
    PAINT paint;
    paint.Colour = colour;
    return paint;
}

// Any alpha above zero counts, so even the faintest stray edge pixel is found. Right and Bottom
// are exclusive.
int CountNonTransparent(const CBitmap& b, const RECT_I& area)
{
    int count = 0;
    for (int32_t y = area.Top; y < area.Bottom; ++y) {
        for (int32_t x = area.Left; x < area.Right; ++x) {
            count += AlphaOf(b.PixelAt(x, y)) != 0 ? 1 : 0;
        }
    }
    return count;
}

// The subtraction holds only if the inner area lies wholly within the bitmap.
int CountOutside(const CBitmap& b, const RECT_I& inside)
{
    return CountNonTransparent(b, b.Bounds()) - CountNonTransparent(b, inside);
}

// Loads the test font afresh for each test and makes it the default, which is what a null typeface
// stands for in the calls below. A fatal failure in SetUp keeps the test body from running.
class TypefaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto bytes = ReadWholeFile(VEXA_TEST_FONT);
        ASSERT_FALSE(bytes.empty());
        m_typeface = CTypeface::CreateFromMemory(bytes);
        ASSERT_NE(m_typeface, nullptr);
        SetDefaultTypeface(m_typeface.get());
    }
    // This runs before the member typeface is destroyed, so no cached glyph outlives the font it
    // was made from.
    void TearDown() override { EmptyGlyphCache(); }

    std::unique_ptr<CTypeface> m_typeface;
};

} // namespace

TEST(Canvas, FilledRectangleCoversExactlyItsPixels)
{
    auto bitmap = MakeBitmap(32, 32);
    CCanvas canvas(*bitmap);
    canvas.DrawRect({4, 6, 20, 10}, Fill(OPAQUE_RED));
    // Columns 4 to 19 and rows 6 to 9 make 16 * 4 = 64 pixels; the right and bottom edges are
    // exclusive.
    EXPECT_EQ(CountNonTransparent(*bitmap, {4, 6, 20, 10}), 16 * 4);
    EXPECT_EQ(CountOutside(*bitmap, {4, 6, 20, 10}), 0);
    EXPECT_EQ(bitmap->PixelAt(4, 6), OPAQUE_RED);
    EXPECT_EQ(bitmap->PixelAt(19, 9), OPAQUE_RED);
}

TEST(Canvas, HalfPixelEdgesGetHalfCoverage)
{
    auto bitmap = MakeBitmap(16, 16);
    CCanvas canvas(*bitmap);
    canvas.DrawRect({2.5F, 2, 8.5F, 6}, Fill(0xFFFFFFFF));
    // The edge at 2.5 covers half of pixel 2, about 127.5 of 255. The tolerance leaves the
    // rounding open.
    EXPECT_NEAR(AlphaOf(bitmap->PixelAt(2, 3)), 128, 2);
    EXPECT_EQ(AlphaOf(bitmap->PixelAt(5, 3)), 255U);
    EXPECT_NEAR(AlphaOf(bitmap->PixelAt(8, 3)), 128, 2);
    EXPECT_EQ(AlphaOf(bitmap->PixelAt(9, 3)), 0U);
}

TEST(Canvas, TranslucentFillBlendsOverWhatIsThere)
{
    auto bitmap = MakeBitmap(8, 8);
    CCanvas canvas(*bitmap);
    canvas.Erase(0xFF000000);
    canvas.DrawRect({0, 0, 8, 8}, Fill(0x80FFFFFF));
    // White at alpha 0x80 over black gives 255 * 128 / 255 = 0x80 in each channel, and the result
    // stays opaque.
    EXPECT_EQ(bitmap->PixelAt(3, 3), 0xFF808080U);
}

TEST(Canvas, EveryShapeStaysInsideTheClip)
{
    auto bitmap = MakeBitmap(64, 64);
    CCanvas canvas(*bitmap);
    const RECT_I clip{10, 12, 40, 30};
    {
        // The saver's end of scope restores the clip, so the braces are part of the test.
        CCanvasSaver saver(canvas);
        canvas.ClipRect({10, 12, 40, 30});
        PAINT blurred = Fill(ACCENT);
        // A blur spreads beyond its shape, which makes it a likely way to draw outside the clip.
        blurred.Blur = BLUR_MASK{6, BLUR_STYLE::NORMAL};
        canvas.DrawCircle(32, 32, 30, Fill(OPAQUE_RED));
        canvas.DrawRoundRect({0, 0, 64, 20}, 8, 8, blurred);
        canvas.DrawRect({0, 0, 64, 64}, Fill(0x40FFFFFF));
        canvas.DrawLine(0, 0, 64, 64, Fill(0xFF00FF00));
    }
    EXPECT_EQ(CountOutside(*bitmap, clip), 0);
    // The translucent rectangle covers the whole bitmap, so all 30 * 18 = 540 pixels of the clip
    // must be touched. This catches a clip that is too small.
    EXPECT_EQ(CountNonTransparent(*bitmap, clip), clip.Width() * clip.Height());
    // After the scope the clip is the whole bitmap again.
    canvas.DrawRect({0, 0, 2, 2}, Fill(OPAQUE_RED));
    EXPECT_EQ(bitmap->PixelAt(0, 0), OPAQUE_RED);
    SavePicture(*bitmap, "canvas_clip");
}

TEST(Canvas, RotationAboutAPivotMovesTheShape)
{
    auto bitmap = MakeBitmap(40, 40);
    CCanvas canvas(*bitmap);
    // With y pointing down, a quarter turn about (20, 20) takes (x, y) to (40 - y, x), so rows 0
    // to 4 become columns 36 to 40.
    canvas.Rotate(90, 20, 20);
    // A bar along the top edge turns into a bar along the right edge.
    canvas.DrawRect({0, 0, 40, 4}, Fill(OPAQUE_RED));
    EXPECT_EQ(AlphaOf(bitmap->PixelAt(38, 20)), 255U);
    EXPECT_EQ(AlphaOf(bitmap->PixelAt(20, 1)), 0U);
    EXPECT_EQ(CountOutside(*bitmap, {36, 0, 40, 40}), 0);
}

TEST(Canvas, ScaleDrawsLargerAndBitmapsStretch)
{
    auto source = MakeBitmap(2, 2);
    source->Row(0)[0] = 0xFFFF0000;
    source->Row(0)[1] = 0xFF00FF00;
    source->Row(1)[0] = 0xFF0000FF;
    source->Row(1)[1] = 0xFFFFFFFF;
    auto bitmap = MakeBitmap(40, 40);
    CCanvas canvas(*bitmap);
    canvas.Scale(2, 2);
    // The scale doubles the target to 20 x 20, so each source pixel fills a 10 x 10 quadrant.
    canvas.DrawBitmapRect(*source, source->Bounds(), {0, 0, 10, 10});
    // Quadrant centres keep their source colour; nothing lands beyond 20 x 20.
    EXPECT_EQ(bitmap->PixelAt(4, 4), 0xFFFF0000U);
    // The centre of pixel 15 falls at 1.55 in the source and that of pixel 4 at 0.45. Both lie
    // past the outer source centres 1.5 and 0.5, so interpolation mixes in no neighbour either.
    EXPECT_EQ(bitmap->PixelAt(15, 4), 0xFF00FF00U);
    EXPECT_EQ(bitmap->PixelAt(4, 15), 0xFF0000FFU);
    EXPECT_EQ(bitmap->PixelAt(15, 15), 0xFFFFFFFFU);
    EXPECT_EQ(CountOutside(*bitmap, {0, 0, 20, 20}), 0);
}

TEST(Canvas, BitmapStretchesToAnotherSizeWithoutATransform)
{
    auto source = MakeBitmap(2, 2);
    // One colour throughout keeps the result independent of how the stretch samples.
    for (uint32_t& p : source->AllPixels()) {
        p = 0xFFFF0000;
    }
    auto bitmap = MakeBitmap(40, 40);
    CCanvas canvas(*bitmap);
    // The factors differ, 10 across and 5 down, so swapped axes would show in the checks below.
    canvas.DrawBitmapRect(*source, source->Bounds(), {4, 4, 24, 14});
    EXPECT_EQ(bitmap->PixelAt(22, 12), 0xFFFF0000U);
    EXPECT_EQ(CountOutside(*bitmap, {4, 4, 24, 14}), 0);
}

TEST(Canvas, UnscaledBitmapIsCopiedOrBlendedExactly)
{
    auto source = MakeBitmap(5, 3);
    for (uint32_t& p : source->AllPixels()) {
        // Pixels are premultiplied: red 0x40 may not exceed alpha 0x80 and stands for a
        // half-bright red at half opacity.
        p = 0x80400000;
    }
    auto bitmap = MakeBitmap(16, 16);
    CCanvas canvas(*bitmap);
    canvas.Erase(0xFF000000);
    canvas.DrawBitmap(*source, 3, 4);
    EXPECT_EQ(bitmap->PixelAt(3, 4), BlendPremultiplied(0xFF000000, 0x80400000));
    // Five columns from x = 3 end at 7, so column 8 keeps the background.
    EXPECT_EQ(bitmap->PixelAt(8, 4), 0xFF000000U);
    PAINT half;
    half.SetAlpha(128);
    canvas.DrawBitmap(*source, 10, 10, &half);
    // The paint's alpha scales the source pixel first and the blend follows. Rounding makes the
    // order matter, and the comparison allows no tolerance.
    EXPECT_EQ(bitmap->PixelAt(10, 10), BlendPremultiplied(0xFF000000, ScalePremultiplied(0x80400000, 128)));
}

TEST(Canvas, ColourMatrixSwapsChannels)
{
    auto source = MakeBitmap(4, 4);
    for (uint32_t& p : source->AllPixels()) {
        p = 0xFFFF0000;
    }
    auto bitmap = MakeBitmap(4, 4);
    CCanvas canvas(*bitmap);
    PAINT paint;
    // Each row of five gives one output channel from red, green, blue, alpha and a constant. The
    // first row takes red from blue and the third blue from red, so red turns into blue.
    paint.ColourMatrix = COLOUR_MATRIX{0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    canvas.DrawBitmap(*source, 0, 0, &paint);
    EXPECT_EQ(bitmap->PixelAt(1, 1), 0xFF0000FFU);
}

TEST(Canvas, OuterBlurGlowsOnlyOutsideTheShape)
{
    auto bitmap = MakeBitmap(80, 60);
    CCanvas canvas(*bitmap);
    PAINT glow = Fill(ACCENT);
    glow.Blur = BLUR_MASK{8, BLUR_STYLE::OUTER};
    canvas.DrawRoundRect({20, 15, 60, 45}, 6, 6, glow);
    // The shape itself must stay empty. The glow is looked for 3 pixels left of its edge at 20,
    // and must have died out near the corner.
    EXPECT_EQ(AlphaOf(bitmap->PixelAt(40, 30)), 0U);
    EXPECT_GT(AlphaOf(bitmap->PixelAt(17, 30)), 20U);
    EXPECT_EQ(AlphaOf(bitmap->PixelAt(2, 2)), 0U);
    SavePicture(*bitmap, "canvas_outer_blur");
}

TEST(Canvas, RadialGradientRunsFromInnerToOuterColour)
{
    auto bitmap = MakeBitmap(64, 64);
    CCanvas canvas(*bitmap);
    PAINT paint = Fill(0xFFFFFFFF);
    // The inner colour sits at (32, 32) and fades to full transparency at radius 30.
    paint.Gradient = RADIAL_GRADIENT{32, 32, 30, 0xFF1CECFE, 0x00000000};
    canvas.DrawRect({0, 0, 64, 64}, paint);
    const ARGB centre = bitmap->PixelAt(32, 32);
    EXPECT_GT(AlphaOf(centre), 240U);
    EXPECT_GT(GreenOf(centre), 220U);
    EXPECT_LT(AlphaOf(bitmap->PixelAt(32, 52)), AlphaOf(bitmap->PixelAt(32, 40)));
    // The corner is about 43 pixels from the centre, beyond the radius, where the outer colour
    // goes on.
    EXPECT_EQ(AlphaOf(bitmap->PixelAt(1, 1)), 0U);
    SavePicture(*bitmap, "canvas_gradient");
}

TEST_F(TypefaceTest, GlyphAdvancesFollowTheLetters)
{
    PAINT paint;
    paint.TextSize = 16;
    const GLYPH* narrow = GetGlyph(nullptr, 16, U'i');
    const GLYPH* wide = GetGlyph(nullptr, 16, U'W');
    const GLYPH* ideograph = GetGlyph(nullptr, 16, U'設');
    ASSERT_NE(narrow, nullptr);
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(ideograph, nullptr);
    EXPECT_LT(narrow->Advance, wide->Advance);
    // Ideographs are one em wide: 16 pixels at size 16, in 16.16.
    EXPECT_NEAR(ideograph->Advance / 65536.0, 16.0, 0.5);
    // The advances are added in 16.16 and cut to pixels once. At 3.7 pixels a letter, four give
    // 14, while cutting each one first would give 12.
    EXPECT_EQ(MeasureTextWidth(u"iiii", paint), (narrow->Advance * 4) >> 16);
    // Doubling the size doubles the advance.
    EXPECT_NEAR(GetGlyph(nullptr, 32, U'W')->Advance, 2 * wide->Advance, 65536);
    // The same glyph comes from the cache.
    EXPECT_EQ(GetGlyph(nullptr, 16, U'i'), narrow);
}

TEST_F(TypefaceTest, SurrogatePairIsOneCodePoint)
{
    const std::u16string text = u"a\U0001F600b";
    size_t index = 0;
    EXPECT_EQ(NextCodePoint(text, index), U'a');
    EXPECT_EQ(NextCodePoint(text, index), U'\U0001F600');
    // The emoji takes two units, at 1 and 2, so the index must pass both of them.
    EXPECT_EQ(index, 3U);
    // A lone high surrogate at the end is read alone and does not run past the text.
    const std::u16string lone = u"a\xD800";
    index = 1;
    EXPECT_EQ(NextCodePoint(lone, index), char32_t{0xD800});
    EXPECT_EQ(index, 2U);
}

TEST_F(TypefaceTest, TextIsDrawnInsideItsMeasureAndAligned)
{
    auto bitmap = MakeBitmap(200, 40);
    CCanvas canvas(*bitmap);
    PAINT paint = Fill(0xFFF2F5F7);
    paint.TextSize = 16;
    const std::u16string_view text = u"Setup Ж 設定";
    // Latin, Cyrillic and ideographs share one run, so the measure has to agree with the drawing
    // across scripts.
    const int32_t width = MeasureTextWidth(text, paint);
    EXPECT_GT(width, 50);
    canvas.DrawText(text, 10, 28, paint);
    EXPECT_GT(CountNonTransparent(*bitmap, {10, 10, 10 + width + 1, 32}), 40);
    // The small margin around the measured box allows for antialiased edges and slight overhang of
    // the outer glyphs.
    EXPECT_EQ(CountOutside(*bitmap, {9, 10, 10 + width + 2, 33}), 0);
    // Right-aligned text ends at x.
    auto right = MakeBitmap(200, 40);
    CCanvas rightCanvas(*right);
    paint.TextAlign = TEXT_ALIGN::RIGHT;
    rightCanvas.DrawText(text, 190, 28, paint);
    // With right alignment the text should begin at 190 - width, again with a pixel or two to
    // spare.
    EXPECT_EQ(CountOutside(*right, {190 - width - 1, 10, 192, 33}), 0);
}

TEST_F(TypefaceTest, SampleScreenInTheHouseLook)
{
    auto bitmap = MakeBitmap(480, 200);
    CCanvas canvas(*bitmap);
    canvas.Erase(0xFF0D1116);
    canvas.DrawRoundRect({16, 16, 464, 184}, 8, 8, Fill(PANEL));
    PAINT frame = Fill(ACCENT);
    frame.Style = PAINT_STYLE::STROKE;
    frame.StrokeWidth = 2;
    canvas.DrawRoundRect({32, 40, 448, 80}, 6, 6, Fill(0xFF20272F));
    // The stroke of width 2 is centred on its path, so insetting the frame by 1 makes it cover 32
    // to 34 and end flush with the field beneath.
    canvas.DrawRoundRect({33, 41, 447, 79}, 5, 5, frame);
    PAINT text = Fill(0xFFF2F5F7);
    text.TextSize = 16;
    canvas.DrawText(u"Boot / Загрузка", 48, 66, text);
    text.Colour = 0xFF9FA0A0;
    text.TextSize = 15;
    text.TextAlign = TEXT_ALIGN::RIGHT;
    canvas.DrawText(u"起動 · 부팅 · 启动", 432, 66, text);
    PAINT glow = Fill(ACCENT);
    glow.Blur = BLUR_MASK{4, BLUR_STYLE::NORMAL};
    glow.TextSize = 26;
    // The blurred copy goes first, so that the sharp reading at the same place lies on top of its
    // glow.
    canvas.DrawText(u"42 °C", 48, 140, glow);
    PAINT reading = Fill(0xFFF2F5F7);
    reading.TextSize = 26;
    canvas.DrawText(u"42 °C", 48, 140, reading);
    PAINT line = Fill(0xFF2F3842);
    line.StrokeWidth = 1;
    // At y = 100.5 a line one pixel wide fills row 100 exactly; at 100 it would be spread over
    // rows 99 and 100 at half strength.
    canvas.DrawLine(32, 100.5F, 448, 100.5F, line);
    // The picture is meant for the eye; the check only shows that the background outside the panel
    // was left alone.
    EXPECT_EQ(bitmap->PixelAt(2, 2), 0xFF0D1116U);
    SavePicture(*bitmap, "canvas_sample");
}
