#include <gtest/gtest.h>

#include "post/logo/logo_placement.h"

namespace {

constexpr FIXED_PLACEMENT NOT_FIXED{};

} // namespace

TEST(LogoPlacement, PlacementCodesOnA1024By768Screen)
{
    struct CASE {
        UINT32 Code;
        INT64 X, Y;
        UINT64 ExpectedX, ExpectedY;
    };
    const CASE cases[] = {
        {PLACE_AT_XY, 10, 20, 10, 20},          {PLACE_TOP_CENTRE, 10, 20, 412, 20},
        {PLACE_TOP_RIGHT, 10, 20, 814, 20},     {PLACE_MIDDLE_RIGHT, 10, 20, 814, 334},
        {PLACE_BOTTOM_RIGHT, 10, 20, 814, 648}, {PLACE_BOTTOM_CENTRE, 10, 20, 412, 648},
        {PLACE_BOTTOM_LEFT, 10, 20, 10, 648},   {PLACE_MIDDLE_LEFT, 10, 20, 10, 334},
        {PLACE_LOGO_CENTRE, 10, 20, 412, 243},  {99, 10, 20, 10, 20},
    };
    for (const CASE& c : cases) {
        const LOGO_BLIT blit = PlaceImage(c.Code, 200, 100, c.X, c.Y, 1024, 768, NOT_FIXED);
        EXPECT_EQ(blit.DestinationX, c.ExpectedX) << "code " << c.Code;
        EXPECT_EQ(blit.DestinationY, c.ExpectedY) << "code " << c.Code;
        EXPECT_EQ(blit.Width, 200u);
        EXPECT_EQ(blit.Height, 100u);
    }
    // A logo above 40% of the screen is centred on the middle instead.
    const LOGO_BLIT large = PlaceImage(PLACE_LOGO_CENTRE, 600, 400, 0, 0, 1024, 768, NOT_FIXED);
    EXPECT_EQ(large.DestinationY, 184u);
}

TEST(LogoPlacement, ClipsToTheImageAndTheScreen)
{
    // Right-aligned with x larger than the free space: the copy starts inside the image.
    const LOGO_BLIT left = PlaceImage(PLACE_TOP_RIGHT, 200, 100, 900, 0, 1024, 768, NOT_FIXED);
    EXPECT_EQ(left.SourceX, 76u);
    EXPECT_EQ(left.DestinationX, 0u);
    EXPECT_EQ(left.Width, 124u);
    // Past the right and bottom edges.
    const LOGO_BLIT corner = PlaceImage(PLACE_AT_XY, 200, 100, 1000, 700, 1024, 768, NOT_FIXED);
    EXPECT_EQ(corner.Width, 24u);
    EXPECT_EQ(corner.Height, 68u);
    // Entirely off screen, and larger than the screen on both sides.
    EXPECT_TRUE(PlaceImage(PLACE_AT_XY, 200, 100, 2000, 0, 1024, 768, NOT_FIXED).Empty());
    EXPECT_TRUE(PlaceImage(PLACE_AT_XY, 200, 100, -300, 0, 1024, 768, NOT_FIXED).Empty());
    EXPECT_TRUE(PlaceImage(PLACE_AT_XY, 200, 100, 0, 0, 0, 0, NOT_FIXED).Empty());
    const LOGO_BLIT huge = PlaceImage(PLACE_MIDDLE_LEFT, 3000, 2000, 0, 0, 1024, 768, NOT_FIXED);
    EXPECT_EQ(huge.SourceY, 616u);
    EXPECT_EQ(huge.Width, 1024u);
    EXPECT_EQ(huge.Height, 768u);
}

TEST(LogoPlacement, FixedPlacementCutsAWindowOfTheImage)
{
    const FIXED_PLACEMENT fixed{true, 50, 40, 100, 60};
    const LOGO_BLIT atXy = PlaceImage(PLACE_AT_XY, 400, 300, 0, 0, 1024, 768, fixed);
    EXPECT_EQ(atXy.SourceX, 50u);
    EXPECT_EQ(atXy.DestinationX, 50u);
    EXPECT_EQ(atXy.DestinationY, 40u);
    const LOGO_BLIT centred = PlaceImage(PLACE_LOGO_CENTRE, 400, 300, 0, 0, 1024, 768, fixed);
    EXPECT_EQ(centred.Width, 100u);
    EXPECT_EQ(centred.Height, 60u);
    EXPECT_EQ(centred.DestinationX, 50u + 462);
    // A window that starts outside the image draws nothing.
    EXPECT_TRUE(PlaceImage(PLACE_LOGO_CENTRE, 40, 30, 0, 0, 1024, 768, fixed).Empty());
}

TEST(LogoPlacement, ScaledLogosFitFortyPercentOfTheScreen)
{
    const LOGO_SIZE square = ScaledLogoSize(1000, 1000, 1024, 768);
    EXPECT_EQ(square.Width, 307u);
    EXPECT_EQ(square.Height, 307u);
    const LOGO_SIZE wide = ScaledLogoSize(800, 100, 1024, 768);
    EXPECT_EQ(wide.Width, 409u);
    EXPECT_EQ(wide.Height, 51u);
    EXPECT_EQ(ScaledLogoSize(0, 100, 1024, 768).Width, 0u);
    EXPECT_EQ(ScaledLogoSize(100, 100, 1024, 0).Height, 0u);
    EXPECT_EQ(ScaledLogoTop(768, 307), 293 - 153);
}
