// The front page and the boot pages used as a user who left setup without saving: Esc on a boot page
// asks as its back arrow does, and a click on a panel or a dialog button does what Enter on it does.
#include <gtest/gtest.h>

#include "tests/bench/front_end_host.h"

namespace {

// The middle of a node's widget on the screen, or (-1, -1) when it has none.
std::pair<INT32, INT32> Middle(GUI_NODE* page, UINT32 id)
{
    GUI_NODE* node = FindNodeById(page, id);
    if (node == nullptr || node->Widget == nullptr || node->Widget->GetElement() == nullptr) {
        return {-1, -1};
    }
    const CElement* e = node->Widget->GetElement();
    return {e->GetScreenX() + e->GetWidth() / 2, e->GetScreenY() + e->GetHeight() / 2};
}

void Click(bench::CFrontEndHost& host, GUI_NODE* page, UINT32 id)
{
    const auto [x, y] = Middle(page, id);
    ASSERT_GE(x, 0) << std::hex << id;
    host.Point(x, y);
    host.Point(x, y, POINTER_CODE_PRIMARY_HELD);
    host.Point(x, y);
}

void FocusPanel(bench::CFrontEndHost& host, UINT32 id)
{
    GUI_NODE* panel = FindNodeById(gFrontPage, id);
    for (int move = 0;
         move < bench::MAX_PANEL_MOVES && panel != nullptr && panel->Widget != nullptr && !panel->Widget->IsFocused();
         ++move) {
        host.Press(SCAN_RIGHT);
    }
}

} // namespace

// One host per process: the driver's globals outlive a simulated firmware.
TEST(FrontPage, BootPagesAskOnEscAndClicksActAsEnter)
{
    bench::CFrontEndHost host;
    ASSERT_TRUE(host.Start());
    ASSERT_TRUE(host.Enter());
    for (int esc = 0; esc < bench::MAX_ESCAPES && !bench::CFrontEndHost::Asks(); ++esc) {
        host.Press(SCAN_ESC);
    }
    ASSERT_TRUE(bench::CFrontEndHost::Asks());
    Click(host, gConfirmDialogPage, CONFIRM_OK_ID);
    ASSERT_EQ(GetLastShownPage(), gFrontPage);

    struct CASE {
        UINT32 Panel;
        GUI_NODE** Page;
    };
    for (const CASE c : {CASE{0x108, &gBootPriorityPage}, CASE{0x109, &gBootOptionPage}}) {
        FocusPanel(host, c.Panel);
        host.Press(CharKey(u'\r'));
        ASSERT_EQ(GetLastShownPage(), *c.Page) << std::hex << c.Panel;
        host.Press(SCAN_ESC);
        EXPECT_TRUE(bench::CFrontEndHost::Asks()) << std::hex << c.Panel;
        host.Press(SCAN_RIGHT); // Cancel stays on the page
        host.Press(CharKey(u'\r'));
        EXPECT_EQ(GetLastShownPage(), *c.Page) << std::hex << c.Panel;
        host.Press(SCAN_ESC);
        Click(host, gConfirmDialogPage, CONFIRM_OK_ID); // Ok goes back to the front page
        EXPECT_EQ(GetLastShownPage(), gFrontPage) << std::hex << c.Panel;
    }

    // The panel and the back arrow by clicks, the question by Enter.
    Click(host, gFrontPage, 0x108);
    ASSERT_EQ(GetLastShownPage(), gBootPriorityPage);
    Click(host, gBootPriorityPage, 0x10002);
    ASSERT_TRUE(bench::CFrontEndHost::Asks());
    host.Press(CharKey(u'\r'));
    ASSERT_EQ(GetLastShownPage(), gFrontPage);

    // Into setup again and out through the question, then on to boot.
    Click(host, gFrontPage, 0x105);
    EXPECT_NE(GetLastShownPage(), gFrontPage);
    for (int esc = 0; esc < bench::MAX_ESCAPES && !bench::CFrontEndHost::Asks(); ++esc) {
        host.Press(SCAN_ESC);
    }
    ASSERT_TRUE(bench::CFrontEndHost::Asks());
    Click(host, gConfirmDialogPage, CONFIRM_OK_ID);
    ASSERT_EQ(GetLastShownPage(), gFrontPage);
    Click(host, gFrontPage, FRONT_PAGE_CONTINUE_ID);
    EXPECT_TRUE(host.Scenario().RunUntil([&host] { return host.Scenario().Finished(); }, TICKS_PER_SECOND));
}
