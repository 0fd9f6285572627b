#include <cstring>
#include <vector>

#include "gui/widgets/leaves/horizontal_rule.h"
#include "gui/widgets/leaves/level_bar.h"
#include "gui/widgets/leaves/selectable_list_item.h"
#include "gui/widgets/leaves/toggle_switch.h"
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

struct REPORT {
    uint32_t Code;
    uint32_t Value;
};
std::vector<REPORT> gReports;

void RecordReport(void*, uint32_t* code, void* argument)
{
    gReports.push_back({*code, argument != nullptr ? *static_cast<uint32_t*>(argument) : 0xFFFFFFFF});
}

} // namespace

class ToggleSwitchTest : public CWidgetTest {
protected:
    CToggleSwitch* MakeSwitch(uint32_t labels, bool on)
    {
        gReports.clear();
        CToggleSwitch* toggle = CToggleSwitch::Create(Page());
        toggle->GetElement()->SetWidth(120);
        toggle->GetElement()->SetHeight(30);
        toggle->SetFocusable(true);
        const GUI_PROPERTY list = Property(CToggleSwitch::ATTRIBUTE_LABELS, labels);
        toggle->ApplyAttributes(&list);
        toggle->SetCommandHandler(RecordReport, &m_data);
        const uint8_t value = on ? 2 : 0;
        toggle->SetItems({&value, 1});
        return toggle;
    }
    int m_data = 0;
};

TEST_F(ToggleSwitchTest, ClickOnTheOtherHalfOrEnterReportsTheOppositeValue)
{
    CToggleSwitch* toggle = MakeSwitch(SWITCH_ON_OFF, true);
    EXPECT_TRUE(toggle->IsOn());
    toggle->OnClick(30, 10, 0, nullptr);
    EXPECT_TRUE(gReports.empty());
    toggle->OnClick(80, 10, 0, nullptr);
    ASSERT_EQ(gReports.size(), 1U);
    EXPECT_EQ(gReports[0].Code, static_cast<uint32_t>(GUI_EVENT_ACTIVATE));
    EXPECT_EQ(gReports[0].Value, 0U);
    // The switch shows the page's value, not its own guess.
    EXPECT_TRUE(toggle->IsOn());
    const uint8_t off = 0;
    toggle->SetItems({&off, 1});
    EXPECT_TRUE(toggle->GetElement()->Navigate(ACTION_ENTER));
    EXPECT_EQ(gReports.back().Value, 1U);
    // Space does not toggle.
    const size_t before = gReports.size();
    toggle->GetElement()->Navigate(ACTION_SPACE);
    EXPECT_EQ(gReports.size(), before);
}

TEST_F(ToggleSwitchTest, SideLabelsByMode)
{
    CToggleSwitch* fan = MakeSwitch(SWITCH_PWM_DC, false);
    EXPECT_EQ(fan->GetSideLabel(false)->GetText(), u"PWM");
    EXPECT_EQ(fan->GetSideLabel(true)->GetText(), u"DC");
    CToggleSwitch* bare = MakeSwitch(SWITCH_NO_LABELS, false);
    EXPECT_FALSE(bare->GetSideLabel(false)->GetElement()->IsVisible());
    EXPECT_FALSE(bare->GetSideLabel(true)->GetElement()->IsVisible());
}

TEST_F(ToggleSwitchTest, ImagesByStateAndInactiveSwitchIgnoresThePointer)
{
    CToggleSwitch* toggle = MakeSwitch(SWITCH_ON_OFF, true);
    EXPECT_EQ(toggle->ChooseImage(), static_cast<uint32_t>(SWITCH_NORMAL_ON));
    // No hover images: hovering changes nothing.
    toggle->OnPointerEnter(0, 0, 0, nullptr);
    EXPECT_EQ(toggle->ChooseImage(), static_cast<uint32_t>(SWITCH_IMAGES));
    ASSERT_EQ(gReports.size(), 1U);
    EXPECT_EQ(gReports[0].Code, static_cast<uint32_t>(GUI_EVENT_HOVER_BEGINS));
    toggle->OnPointerLeave(0, 0, 0, nullptr);
    constexpr uint32_t HOVER_ON_INDEX = 555;
    constexpr uint32_t HOVER_OFF_INDEX = 556;
    const GUI_PROPERTY hoverOff = Property(HOVER_OFF_INDEX, 105);
    const GUI_PROPERTY hoverOn = Property(HOVER_ON_INDEX, 104, &hoverOff);
    toggle->ApplyAttributes(&hoverOn);
    toggle->OnPointerEnter(0, 0, 0, nullptr);
    EXPECT_EQ(toggle->ChooseImage(), static_cast<uint32_t>(SWITCH_HOVER_ON));
    toggle->OnPointerLeave(0, 0, 0, nullptr);
    gReports.clear();
    toggle->SetState(STATE_INACTIVE);
    toggle->OnPointerEnter(0, 0, 0, nullptr);
    toggle->OnClick(10, 10, 0, nullptr);
    EXPECT_TRUE(gReports.empty());
    EXPECT_FALSE(toggle->IsHovered());
}

using HorizontalRuleTest = CWidgetTest;

TEST_F(HorizontalRuleTest, LineIsTwoPixelsThickAcrossTheMiddleAndWhiteByDefault)
{
    constexpr ARGB PANEL = 0xFF161B21;
    CElement* backdrop = AddBox(Page(), 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, PANEL);
    (void)backdrop;
    CHorizontalRule* rule = CHorizontalRule::Create(Page());
    rule->GetElement()->SetX(10);
    rule->GetElement()->SetWidth(100);
    rule->GetElement()->SetHeight(30);
    rule->ApplyAttributes(nullptr);
    CElement* line = rule->GetContentElement();
    EXPECT_EQ(line->GetY(), 15);
    EXPECT_EQ(line->GetHeight(), CHorizontalRule::LINE_THICKNESS);
    EXPECT_EQ(line->GetWidth(), 100);
    EXPECT_EQ(line->GetTextColour(), CHorizontalRule::DEFAULT_COLOUR);
    RunFrame();
    const CBitmap& screen = *GetCompositor().GetScreenBitmap();
    EXPECT_NE(screen.PixelAt(50, 15), PANEL);
    EXPECT_EQ(screen.PixelAt(50, 20), PANEL);
    rule->SetState(STATE_HIDDEN);
    RunFrame();
    EXPECT_EQ(screen.PixelAt(50, 15), PANEL);
    rule->SetState(STATE_ACTIVE);
    const GUI_PROPERTY colour = Property(ATTRIBUTE_TEXT_COLOUR, 0xFF2F3842);
    rule->ApplyAttributes(&colour);
    RunFrame();
    EXPECT_EQ(screen.PixelAt(50, 15), 0xFF2F3842U);
}

namespace {

class CRecordingListener : public IListItemListener {
public:
    void AddRef() override { ++References; }
    void Release() override { --References; }
    void Activate(uint32_t index) override { Activated.push_back(index); }
    int32_t References = 1;
    std::vector<uint32_t> Activated;
};

} // namespace

using ListItemTest = CWidgetTest;

TEST_F(ListItemTest, RowsReportTheirIndexAndShowFocusWithoutTakingIt)
{
    CRecordingListener listener;
    {
        CListItem* row = CListItem::Create(Page(), 100);
        const GUI_PROPERTY focusedText = Property(ATTRIBUTE_TEXT_FOCUSED, 0xFF1CECFE);
        row->ApplyAttributes(&focusedText);
        row->SetListener(&listener, 7);
        EXPECT_EQ(listener.References, 2);
        row->OnClick(5, 5, 0, nullptr);
        EXPECT_EQ(listener.Activated, (std::vector<uint32_t>{7}));
        row->OnFocus();
        EXPECT_EQ(row->GetLabel()->GetElement()->GetTextColour(), 0xFF1CECFEU);
        EXPECT_EQ(Focused(), nullptr);
        row->GetElement()->RemoveFromParent();
    }
    EXPECT_EQ(listener.References, 1);
}

TEST_F(ListItemTest, SelectableItemTakesTheFocusAndReportsEnter)
{
    gReports.clear();
    CSelectableListItem* item = CSelectableListItem::Create(Page());
    EXPECT_EQ(item->GetElement()->GetWidth(), SCREEN_WIDTH);
    int data = 0;
    item->SetCommandHandler(RecordReport, &data);
    item->GetElement()->SetActive(true);
    item->RegisterFocus();
    SetFocus(GetEventContext(), item->GetElement());
    EXPECT_EQ(Focused(), item->GetElement());
    EXPECT_FALSE(item->GetElement()->Navigate(ACTION_TAB));
    EXPECT_TRUE(item->GetElement()->Navigate(ACTION_ENTER));
    ASSERT_EQ(gReports.size(), 1U);
    EXPECT_EQ(gReports[0].Code, static_cast<uint32_t>(GUI_EVENT_ACTIVATE));
    // An item whose element takes no focus reports nothing.
    item->GetElement()->SetFocusable(false);
    item->OnClick(1, 1, 0, nullptr);
    EXPECT_EQ(gReports.size(), 1U);
}

using LevelBarTest = CWidgetTest;

TEST_F(LevelBarTest, BarShowsTheValueAsAShareOfTheMaximumInsideTheBox)
{
    struct CASE {
        int32_t Value;
        uint32_t Maximum;
        int32_t Width;
    };
    // The track is 200 wide inside a 202-wide box; no maximum means a percentage, and values outside
    // the range stop at its ends.
    static constexpr CASE CASES[] = {
        {50, 200, 50}, {50, 0, 100}, {0, 10, 0}, {300, 255, 200}, {-5, 100, 0}, {INT32_MAX, 0, 200},
    };
    CLevelBar* bar = CLevelBar::Create(Page());
    bar->GetElement()->SetWidth(202);
    bar->GetElement()->SetHeight(12);
    for (const CASE& c : CASES) {
        uint8_t value[sizeof(int32_t)];
        std::memcpy(value, &c.Value, sizeof(value));
        bar->SetItems(value, c.Maximum);
        EXPECT_EQ(bar->GetBar()->GetWidth(), c.Width) << c.Value << " of " << c.Maximum;
    }
    EXPECT_EQ(bar->GetBar()->GetBackgroundColour(), CLevelBar::LEVEL_COLOUR);
    EXPECT_EQ(bar->GetElement()->GetBackgroundColour(), CLevelBar::BOX_COLOUR);
    // A value too short to hold a number changes nothing.
    const uint8_t shortValue[2] = {1, 0};
    bar->SetItems(shortValue, 0);
    EXPECT_EQ(bar->GetBar()->GetWidth(), 200);
    bar->SetState(STATE_HIDDEN);
    EXPECT_FALSE(bar->GetElement()->IsVisible());
}
