// Setting rows clicked on the whole front end: a submenu's prompt is a button and opens its form; a
// click on a date row, its prompt or its field, opens nothing: the field takes the focus, and its
// editor opens on Enter.
#include <gtest/gtest.h>

#include <string>

#include "gui/widgets/controls/field_picker.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/leaves/text_item.h"
#include "tests/bench/front_end_host.h"

namespace {

constexpr UINT64 INFORMATION_FORM = 0x2716;

// The prompt node of the row whose prompt reads text, under node.
GUI_NODE* FindPrompt(GUI_NODE* node, const std::u16string& text)
{
    for (GUI_NODE* child = node != nullptr ? node->FirstChild : nullptr; child != nullptr; child = child->NextSibling) {
        if (child->Widget != nullptr &&
            ((child->Type == NODE_TEXT_ITEM && static_cast<CTextItem*>(child->Widget)->GetText() == text) ||
             (child->Type == NODE_BUTTON && static_cast<CButton*>(child->Widget)->GetText() == text))) {
            return child;
        }
        if (GUI_NODE* found = FindPrompt(child, text)) {
            return found;
        }
    }
    return nullptr;
}

GUI_NODE* FindSibling(GUI_NODE* node, uint32_t type)
{
    for (GUI_NODE* child = node->Parent->FirstChild; child != nullptr; child = child->NextSibling) {
        if (child->Type == type) {
            return child;
        }
    }
    return nullptr;
}

void Click(bench::CFrontEndHost& host, GUI_NODE* node)
{
    host.Click(*node->Widget->GetElement());
    host.Scenario().RunFor(TICKS_PER_SECOND / 2);
}

} // namespace

// One host per process: the driver's globals outlive a simulated firmware.
TEST(RowClicks, ASubmenuOpensAndADateTakesTheFocusUntilEnter)
{
    bench::CFrontEndHost host;
    ASSERT_TRUE(host.Start());
    ASSERT_TRUE(host.Enter());

    GUI_NODE* date = FindPrompt(gCurrentFormPage, u"System Date");
    ASSERT_NE(date, nullptr);
    GUI_NODE* field = FindSibling(date, NODE_DATE_PICKER);
    ASSERT_NE(field, nullptr);
    auto* picker = static_cast<CDatePicker*>(field->Widget);
    Click(host, date);
    EXPECT_FALSE(picker->IsOpen());
    Click(host, field);
    EXPECT_TRUE(picker->IsFocused());
    EXPECT_FALSE(picker->IsOpen());
    host.Press(CharKey(u'\r'));
    EXPECT_TRUE(picker->IsOpen());
    host.Press(SCAN_ESC);
    EXPECT_FALSE(picker->IsOpen());

    GUI_NODE* submenu = FindPrompt(gCurrentFormPage, u"System Information");
    ASSERT_NE(submenu, nullptr);
    ASSERT_EQ(submenu->Type, NODE_BUTTON);
    Click(host, submenu);
    EXPECT_EQ(gCurrentFormKey, INFORMATION_FORM);
    EXPECT_TRUE(host.Leave());
}
