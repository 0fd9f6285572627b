// The video mode before a boot: the preferred size read from an EDID block and the mode chosen
// for it among the graphics modes.
#include <gtest/gtest.h>

#include <vector>

#include "post/logo/video_mode.h"

namespace {

// A base EDID block whose first detailed timing is width x height, marked preferred or not.
std::vector<UINT8> Edid(UINT32 width, UINT32 height, bool preferred)
{
    std::vector<UINT8> edid(128, 0);
    edid[24] = preferred ? 0x02 : 0x00;
    edid[56] = UINT8(width);
    edid[58] = UINT8((width >> 8) << 4);
    edid[59] = UINT8(height);
    edid[61] = UINT8((height >> 8) << 4);
    return edid;
}

} // namespace

TEST(VideoMode, ThePreferredSizeComesFromTheFirstDetailedTiming)
{
    EXPECT_EQ(EdidPreferredSize(Edid(1920, 1080, true)), (VIDEO_SIZE{1920, 1080}));
    EXPECT_FALSE(EdidPreferredSize(Edid(1920, 1080, false))) << "not marked preferred";
    EXPECT_FALSE(EdidPreferredSize(Edid(0, 1080, true))) << "a zero side";
    std::vector<UINT8> cut = Edid(1920, 1080, true);
    cut.resize(127);
    EXPECT_FALSE(EdidPreferredSize(cut)) << "under a whole block";
    EXPECT_FALSE(EdidPreferredSize({})) << "a monitor that reported nothing";
}

TEST(VideoMode, TheExactSizeWinsThenTheAspectThen1024x768)
{
    const std::vector<VIDEO_SIZE> modes = {{640, 480}, {1024, 768}, {1280, 720}, {1920, 1080}, {0, 0}, {1280, 720}};
    struct CASE {
        const char* What;
        std::optional<VIDEO_SIZE> Preferred;
        std::optional<UINT32> Expected;
    };
    const CASE cases[] = {
        {"exact, the last of that size", VIDEO_SIZE{1280, 720}, 5},
        {"same aspect", VIDEO_SIZE{2560, 1440}, 5},
        {"neither: 1024 x 768", VIDEO_SIZE{1600, 1200}, 1},
        {"no preferred size: 1024 x 768", std::nullopt, 1},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(ChooseVideoMode(modes, c.Preferred), c.Expected) << c.What;
    }
    const std::vector<VIDEO_SIZE> small = {{640, 480}, {800, 600}};
    EXPECT_FALSE(ChooseVideoMode(small, std::nullopt)) << "no mode fits: the mode stays";
}
