// The advanced mode used with the pointer on the whole front end: a setting picked by a click keeps
// the focus across the dialogs and pages opened from there.
#include <gtest/gtest.h>

#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/pages/advanced_root.h"
#include "gui/pages/dialogs/save_review.h"
#include "gui/widgets/leaves/text_item.h"
#include "tests/bench/front_end_host.h"

namespace {

// Where things are on the 1024 x 768 screen of the advanced mode.
constexpr INT32 BOOT_TAB[] = {456, 119};
constexpr INT32 NUM_LOCK_SETTING[] = {716, 210}; // the Boot tab's second setting
constexpr INT32 LAST_MODIFIED_BUTTON[] = {669, 745};
constexpr INT32 LAST_MODIFIED_CANCEL[] = {765, 621};
constexpr INT32 DIALOG_CANCEL[] = {682, 550};

void Click(bench::CFrontEndHost& host, const INT32 (&at)[2])
{
    host.Point(at[0], at[1]);
    host.Point(at[0], at[1], POINTER_CODE_PRIMARY_HELD);
    host.Point(at[0], at[1]);
    host.Scenario().RunFor(TICKS_PER_SECOND);
}

// The node of the shown page whose widget has the focus, innermost first.
GUI_NODE* FocusedNode(GUI_NODE* node)
{
    for (; node != nullptr; node = node->NextSibling) {
        if (GUI_NODE* inner = FocusedNode(node->FirstChild)) {
            return inner;
        }
        if (node->Widget != nullptr && node->Widget->IsFocused()) {
            return node;
        }
    }
    return nullptr;
}

std::u16string HelpLine()
{
    GUI_NODE* help = FindNodeById(gAdvancedRootNode, ADVANCED_HELP_ID);
    return help != nullptr && help->Widget != nullptr ? static_cast<CTextItem*>(help->Widget)->GetText() : u"";
}

} // namespace

TEST(PointerTour, AClickedSettingGetsTheFocusBackFromEachDialog)
{
    bench::CFrontEndHost host;
    ASSERT_TRUE(host.Start());
    ASSERT_TRUE(host.Enter());
    // The tab's click focuses its first setting; the click on another one moves the focus there.
    Click(host, BOOT_TAB);
    Click(host, NUM_LOCK_SETTING);
    GUI_NODE* clicked = FocusedNode(gAdvancedRootNode);
    ASSERT_NE(clicked, nullptr);
    ASSERT_NE(FindNodeByData(clicked->Data, gCurrentFormPage), nullptr) << "the click focused no setting";
    const std::u16string help = HelpLine();
    ASSERT_FALSE(help.empty());

    struct CASE {
        const char* Name;
        void (*Open)(bench::CFrontEndHost&);
        const INT32 (&Close)[2];
        GUI_NODE* (*Page)();
    };
    const CASE cases[] = {
        {"Last Modified", [](bench::CFrontEndHost& h) { Click(h, LAST_MODIFIED_BUTTON); }, LAST_MODIFIED_CANCEL,
         [] { return gEventLogPage; }},
        {"quit question", [](bench::CFrontEndHost& h) { h.Press(SCAN_ESC); }, DIALOG_CANCEL,
         [] { return gConfirmDialogPage; }},
    };
    for (const CASE& c : cases) {
        c.Open(host);
        ASSERT_EQ(GetLastShownPage(), c.Page()) << c.Name;
        Click(host, c.Close);
        ASSERT_EQ(GetLastShownPage(), gAdvancedRootNode) << c.Name;
        EXPECT_EQ(FocusedNode(gAdvancedRootNode), clicked) << c.Name;
        EXPECT_EQ(HelpLine(), help) << c.Name;
    }
    EXPECT_TRUE(host.Leave());
}
