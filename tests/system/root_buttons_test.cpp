// The advanced root's header and bottom-bar buttons, clicked on the whole front end: each opens
// the page that its key opens, and the page goes back to the root.
#include <gtest/gtest.h>

#include "gui/pages/advanced_root.h"
#include "gui/pages/board/dashboard.h"
#include "gui/pages/board/fan_page.h"
#include "gui/pages/dialogs/save_review.h"
#include "gui/pages/extras/favourites_page.h"
#include "tests/bench/front_end_host.h"

namespace {

void Click(bench::CFrontEndHost& host, INT32 x, INT32 y)
{
    host.Point(x, y);
    host.Point(x, y, POINTER_CODE_PRIMARY_HELD);
    host.Point(x, y);
    host.Scenario().RunFor(TICKS_PER_SECOND);
}

} // namespace

TEST(RootButtons, EachButtonOpensItsPage)
{
    struct CASE {
        const char* Name;
        INT32 X;
        INT32 Y;
        GUI_NODE* (*Page)();
    };
    const CASE cases[] = {
        {"MyFavorite(F3)", 660, 74, [] { return FavouritesPage(); }},
        {"Daxfan Control(F6)", 810, 74, [] { return gFanPage; }},
        {"Last Modified", 669, 745, [] { return gEventLogPage; }},
        {"RynMode(F7)", 803, 745, [] { return gDashboardPageNode; }},
    };
    // The driver starts once in a process: the pages are visited in turn, each left with Esc (the
    // dashboard, last, with its own F7).
    bench::CFrontEndHost host;
    ASSERT_TRUE(host.Start());
    ASSERT_TRUE(host.Enter());
    for (const CASE& c : cases) {
        ASSERT_EQ(GetLastShownPage(), gAdvancedRootNode) << c.Name;
        Click(host, c.X, c.Y);
        EXPECT_NE(c.Page(), nullptr) << c.Name;
        EXPECT_EQ(GetLastShownPage(), c.Page()) << c.Name;
        host.Press(GetLastShownPage() == gDashboardPageNode ? SCAN_F7 : SCAN_ESC);
    }
    EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode);
    EXPECT_TRUE(host.Leave());
}
