#include <cstring>
#include <vector>

#include "gui/widgets/containers/flow_layout.h"
#include "gui/widgets/containers/setting_row_container.h"
#include "gui/widgets/leaves/text_item.h"
#include "gui/widgets/values/value_text.h"
#include "tests/widgets/widget_fixture.h"

namespace {

GUI_PROPERTY Property(uint32_t id, uint32_t value, const GUI_PROPERTY* next = nullptr)
{
    GUI_PROPERTY p;
    p.Id = id;
    p.Size = sizeof(value);
    p.Next = const_cast<GUI_PROPERTY*>(next);
    std::memcpy(p.Value, &value, sizeof(value));
    return p;
}

std::vector<uint8_t> TextBytes(std::u16string_view text)
{
    std::vector<uint8_t> bytes((text.size() + 1) * sizeof(char16_t));
    std::memcpy(bytes.data(), text.data(), text.size() * sizeof(char16_t));
    return bytes;
}

} // namespace

using FlowLayoutTest = CWidgetTest;

TEST_F(FlowLayoutTest, ChildrenFlowInLinesAroundFixedOnes)
{
    CElement* box = AddBox(Page(), 0, 0, 250, 100, 0);
    CFlowLayout* layout = CFlowLayout::Create();
    layout->SetLeftPadding(5);
    layout->SetTopPadding(5);
    layout->SetHorizontalGap(10);
    layout->SetLineGap(10);
    box->SetLayoutObserver(layout);
    layout->Release();
    CElement* children[3];
    for (CElement*& child : children) {
        child = AddBox(box, 0, 0, 100, 20, 0);
        box->NotifyChildAdded(child);
    }
    EXPECT_EQ(children[0]->GetX(), 5);
    EXPECT_EQ(children[1]->GetX(), 115);
    EXPECT_EQ(children[1]->GetY(), 5);
    EXPECT_EQ(children[2]->GetX(), 5);
    EXPECT_EQ(children[2]->GetY(), 35);
    EXPECT_EQ(layout->GetContentHeight(), 55 + 10 - 5);
    // A child that keeps its place at the start pushes the first flowing child to its right.
    CElement* fixed = CElement::Create(box);
    fixed->SetNoParentNotification(true);
    fixed->SetX(5);
    fixed->SetY(5);
    fixed->SetWidth(30);
    fixed->SetHeight(20);
    box->MoveChildToStart(fixed);
    layout->Layout(box);
    EXPECT_EQ(fixed->GetX(), 5);
    EXPECT_EQ(children[0]->GetX(), 45);
    children[0]->SetVisible(false);
    box->MoveChildToStart(children[0]);
    layout->Layout(box);
    EXPECT_EQ(layout->GetContentHeight(), 0);
}

TEST_F(FlowLayoutTest, RightToLeftStartsAtTheBottomRightCorner)
{
    CElement* box = AddBox(Page(), 0, 0, 300, 100, 0);
    CFlowLayout* layout = CFlowLayout::Create();
    layout->SetMode(FLOW_RIGHT_TO_LEFT);
    box->SetLayoutObserver(layout);
    layout->Release();
    CElement* last = AddBox(box, 0, 0, 50, 60, 0);
    CElement* first = AddBox(box, 0, 0, 40, 60, 0);
    box->NotifyChildAdded(last);
    box->NotifyChildAdded(first);
    EXPECT_EQ(first->GetX(), 250);
    EXPECT_EQ(first->GetY(), 40);
    EXPECT_EQ(last->GetX(), 250 - 50 - 15);
}

class TextItemTest : public CWidgetTest {
protected:
    CTextItem* MakeItem(const GUI_PROPERTY* list)
    {
        CTextItem* item = CTextItem::Create(Page());
        item->GetElement()->SetWidth(200);
        item->SetValueKind(VALUE_STRING);
        item->ApplyAttributes(list);
        return item;
    }
};

TEST_F(TextItemTest, FittingItemTakesTheTextHeightOrItsMinimum)
{
    LoadFont();
    const GUI_PROPERTY minimum = Property(ATTRIBUTE_MINIMUM_HEIGHT, 40);
    const GUI_PROPERTY fit = Property(ATTRIBUTE_FIT_HEIGHT, 1, &minimum);
    CTextItem* item = MakeItem(&fit);
    item->SetItems(TextBytes(u"Boot Option #1"));
    const int32_t line = item->GetLabel()->GetElement()->GetHeight();
    ASSERT_GT(line, 0);
    ASSERT_LT(line, 40);
    EXPECT_EQ(item->GetElement()->GetHeight(), 40);
    // Four lines are taller than the minimum: the item grows with them.
    item->GetLabel()->SetMultiLine(true);
    item->SetItems(TextBytes(u"one\ntwo\nthree\nfour"));
    EXPECT_GT(item->GetElement()->GetHeight(), 40);
    EXPECT_EQ(item->GetElement()->GetHeight(), item->GetLabel()->GetElement()->GetHeight());
    // An empty value shows empty and takes no height; the label never keeps the old text.
    item->SetItems(TextBytes(u""));
    EXPECT_EQ(item->GetElement()->GetHeight(), 0);
    EXPECT_TRUE(item->GetLabel()->GetText().empty());
}

TEST_F(TextItemTest, ColoursFollowTheStateAndInactiveItemsIgnoreThePointer)
{
    const GUI_PROPERTY list[] = {
        Property(ATTRIBUTE_TEXT_COLOUR, 0xFF111111, &list[1]),
        Property(ATTRIBUTE_TEXT_INACTIVE, 0xFF333333, &list[2]),
        Property(ATTRIBUTE_BACKGROUND_INACTIVE, 0xFF444444, &list[3]),
        Property(ATTRIBUTE_TEXT_HOVER_FOCUSED, 0xFF555555, &list[4]),
        Property(ATTRIBUTE_TEXT_FOCUSED, 0xFF666666, &list[5]),
        Property(ATTRIBUTE_BACKGROUND_FOCUSED, 0xFF777777),
    };
    CTextItem* item = MakeItem(list);
    CElement* label = item->GetLabel()->GetElement();
    EXPECT_EQ(label->GetTextColour(), 0xFF111111);
    item->OnFocus();
    EXPECT_EQ(label->GetTextColour(), 0xFF666666);
    EXPECT_EQ(item->GetElement()->GetBackgroundColour(), 0xFF777777);
    item->OnPointerEnter(0, 0, 0, nullptr);
    EXPECT_EQ(label->GetTextColour(), 0xFF555555);
    // No hover-and-focus background: the background stays.
    EXPECT_EQ(item->GetElement()->GetBackgroundColour(), 0xFF777777);
    item->OnPointerLeave(0, 0, 0, nullptr);
    item->OnBlur();
    item->SetState(STATE_INACTIVE);
    EXPECT_EQ(label->GetTextColour(), 0xFF333333);
    EXPECT_EQ(item->GetElement()->GetBackgroundColour(), 0xFF444444);
    item->OnPointerEnter(0, 0, 0, nullptr);
    EXPECT_FALSE(item->IsHovered());
}

class SettingRowTest : public CWidgetTest {
protected:
    CSettingRowContainer* MakeRow(uint32_t mode, int32_t height)
    {
        CSettingRowContainer* row = CSettingRowContainer::Create(Page());
        row->GetElement()->SetWidth(SCREEN_WIDTH);
        row->GetElement()->SetHeight(height);
        const GUI_PROPERTY focusColour = Property(ATTRIBUTE_BACKGROUND_FOCUSED, 0x33FFFFFF);
        const GUI_PROPERTY list = Property(ATTRIBUTE_ROW_LAYOUT_MODE, mode, &focusColour);
        row->ApplyAttributes(&list);
        return row;
    }
};

TEST_F(SettingRowTest, HighlightBarSitsInsideTheRow)
{
    CSettingRowContainer* row = MakeRow(ROW_PASSES_KEYS, 40);
    EXPECT_EQ(row->GetHighlight()->GetHeight(), 34);
    row->GetElement()->SetY(10);
    EXPECT_EQ(row->GetHighlight()->GetY(), 3);
    CSettingRowContainer* flat = MakeRow(ROW_PASSES_KEYS, 5);
    EXPECT_EQ(flat->GetHighlight()->GetHeight(), 0);
}

TEST_F(SettingRowTest, LayoutModeDecidesWhichKeysStayInTheRow)
{
    struct CASE {
        uint32_t Mode;
        uint32_t Action;
        bool StaysInRow;
    };
    const CASE cases[] = {
        {ROW_PASSES_KEYS, ACTION_RIGHT, false},        {ROW_PASSES_KEYS, ACTION_TAB, false},
        {ROW_TABS_BETWEEN_CONTROLS, ACTION_TAB, true}, {ROW_TABS_BETWEEN_CONTROLS, ACTION_RIGHT, true},
        {ROW_FROM_THE_RIGHT, ACTION_TAB, false},       {ROW_FROM_THE_RIGHT, ACTION_LEFT, true},
    };
    for (const CASE& c : cases) {
        CSettingRowContainer* row = MakeRow(c.Mode, 40);
        CContainer* controls[2] = {AddRow(row->GetContentElement(), 20), AddRow(row->GetContentElement(), 20)};
        CContainer* outside = AddRow(Page(), 20);
        SetFocus(GetEventContext(), controls[1]->GetElement());
        EXPECT_EQ(row->GetHighlight()->GetBackgroundColour(), 0x33FFFFFFU);
        EXPECT_TRUE(controls[1]->GetElement()->Navigate(c.Action));
        // Keys that stay wrap round to the row's first control; the others reach the page, which
        // has no handler here and leaves the focus.
        EXPECT_EQ(Focused(), c.StaysInRow ? controls[0]->GetElement() : controls[1]->GetElement())
            << "mode " << c.Mode << " action " << c.Action;
        m_focus.Reset();
        row->GetElement()->RemoveFromParent();
        outside->GetElement()->RemoveFromParent();
    }
}

TEST_F(SettingRowTest, FocusAndBlurReachTheHandlerAndClearTheHighlight)
{
    static std::vector<bool> blurs;
    auto handler = [](void*, uint32_t* code, void* second) {
        EXPECT_EQ(*code, static_cast<uint32_t>(GUI_EVENT_ROW_FOCUS));
        blurs.push_back(second != nullptr);
    };
    CSettingRowContainer* row = MakeRow(ROW_PASSES_KEYS, 40);
    int data = 0;
    row->SetCommandHandler(handler, &data);
    CContainer* control = AddRow(row->GetContentElement(), 20);
    CContainer* other = AddRow(Page(), 20);
    SetFocus(GetEventContext(), control->GetElement());
    SetFocus(GetEventContext(), other->GetElement());
    EXPECT_EQ(blurs, (std::vector<bool>{false, true}));
    EXPECT_EQ(row->GetHighlight()->GetBackgroundColour(), 0U);
}

TEST_F(SettingRowTest, FocusImageReplacesTheHighlightColourWhenGiven)
{
    constexpr uint32_t FOCUS_IMAGE_INDEX = 373;
    constexpr uint16_t ROW_IMAGE = 110;
    CSettingRowContainer* row = MakeRow(ROW_PASSES_KEYS, 40);
    const GUI_PROPERTY image = Property(FOCUS_IMAGE_INDEX, ROW_IMAGE);
    row->ApplyAttributes(&image);
    CContainer* control = AddRow(row->GetContentElement(), 20);
    CContainer* other = AddRow(Page(), 20);
    SetFocus(GetEventContext(), control->GetElement());
    EXPECT_TRUE(row->GetElement()->GetDrawImage());
    EXPECT_EQ(row->GetHighlight()->GetBackgroundColour(), 0U);
    SetFocus(GetEventContext(), other->GetElement());
    EXPECT_FALSE(row->GetElement()->GetDrawImage());
    // Hovering shows the image too, and leaving an unfocused row hides it again.
    row->OnNotify(NOTIFY_POINTER_ENTER);
    EXPECT_TRUE(row->GetElement()->GetDrawImage());
    row->OnNotify(NOTIFY_POINTER_LEAVE);
    EXPECT_FALSE(row->GetElement()->GetDrawImage());
}
