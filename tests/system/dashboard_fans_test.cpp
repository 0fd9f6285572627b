// The dashboard's fan icons on the whole front end: each turns while the dashboard shows, with the
// slower cycle below 1000 RPM, shows the still picture when its fan stands, and stops when the
// dashboard is left.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "board/info/board_info.h"
#include "gui/pages/board/dashboard.h"
#include "gui/widgets/leaves/image_view.h"
#include "tests/bench/front_end_host.h"

namespace {

constexpr UINT32 FAN_ROWS = 0xB84C;
constexpr UINT32 FAN_ICON = 0xB84E;
constexpr uint16_t STILL_PICTURE = 1837;

// The board's fans at speeds the test sets; the other items as the board gives them.
UINT64 gCpuFan = 0;
UINT64 gChassisFan = 0;
decltype(BOARD_UI_CONFIG::FormatBoardInfo) gBoardFormat = nullptr;

EFI_STATUS FormatWithFans(UINTN item, CHAR16** text, UINT64* raw)
{
    if (item != BoardInfoCpuFan && item != BoardInfoChassisFan) {
        return gBoardFormat(item, text, raw);
    }
    const UINT64 rpm = item == BoardInfoCpuFan ? gCpuFan : gChassisFan;
    const std::u16string shown = rpm == 0 ? u"N/A" : u"some RPM";
    if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, (shown.size() + 1) * sizeof(CHAR16),
                                    reinterpret_cast<void**>(text)))) {
        return EFI_OUT_OF_RESOURCES;
    }
    std::copy(shown.c_str(), shown.c_str() + shown.size() + 1, *text);
    *raw = rpm;
    return EFI_SUCCESS;
}

// The fan rows' icons, in row order.
std::vector<const CAnimatedImage*> FanIcons()
{
    std::vector<const CAnimatedImage*> icons;
    GUI_NODE* rows = gDashboardPageNode != nullptr ? FindNodeById(gDashboardPageNode, FAN_ROWS) : nullptr;
    for (GUI_NODE* row = rows != nullptr ? rows->FirstChild : nullptr; row != nullptr; row = row->NextSibling) {
        GUI_NODE* icon = FindNodeById(row, FAN_ICON);
        icons.push_back(icon != nullptr ? static_cast<const CAnimatedImage*>(icon->Widget) : nullptr);
    }
    return icons;
}

// The pictures an icon draws over a second.
std::set<uint16_t> PicturesOverASecond(bench::CFrontEndHost& host, size_t fan)
{
    constexpr int LOOKS = 40;
    std::set<uint16_t> seen;
    for (int look = 0; look < LOOKS; ++look) {
        host.Scenario().RunFor(TICKS_PER_SECOND / LOOKS);
        seen.insert(FanIcons().at(fan)->CurrentImage());
    }
    return seen;
}

std::set<uint16_t> Cycle(uint16_t first, uint16_t last)
{
    std::set<uint16_t> cycle;
    for (uint16_t image = first; image <= last; ++image) {
        cycle.insert(image);
    }
    return cycle;
}

} // namespace

TEST(DashboardFans, IconsTurnByTheirFansSpeedAndStopWithTheDashboard)
{
    bench::CFrontEndHost host;
    ASSERT_TRUE(host.Start());
    gBoardFormat = gBoardUiConfig.FormatBoardInfo;
    ASSERT_NE(gBoardFormat, nullptr);
    gBoardUiConfig.FormatBoardInfo = FormatWithFans;
    gCpuFan = 1000;
    gChassisFan = 999;
    ASSERT_TRUE(host.Enter());
    host.Press(SCAN_F7);
    ASSERT_EQ(GetLastShownPage(), gDashboardPageNode);
    ASSERT_EQ(FanIcons().size(), 2U);
    ASSERT_NE(FanIcons()[0], nullptr);
    ASSERT_NE(FanIcons()[1], nullptr);
    // From 1000 RPM the six frames of the fast cycle, below it the ten of the slow one.
    EXPECT_EQ(PicturesOverASecond(host, 0), Cycle(1839, 1844));
    EXPECT_EQ(PicturesOverASecond(host, 1), Cycle(1845, 1854));

    // The processor fan stands: after the next readings its icon shows the still picture alone.
    gCpuFan = 0;
    host.Scenario().RunFor(5 * TICKS_PER_SECOND);
    EXPECT_EQ(PicturesOverASecond(host, 0), std::set<uint16_t>{STILL_PICTURE});
    EXPECT_EQ(PicturesOverASecond(host, 1).size(), 10U);

    // Leaving the dashboard stops the turning fan on the frame it was at.
    host.Press(SCAN_F7);
    ASSERT_NE(GetLastShownPage(), gDashboardPageNode);
    EXPECT_EQ(PicturesOverASecond(host, 1).size(), 1U);
    gBoardUiConfig.FormatBoardInfo = gBoardFormat;
    EXPECT_TRUE(host.Leave());
}
