// The horizontal list and the sliding list: focus moves along a row with and without wrapping, and
// a panel that slides in from its top-right corner and out to the left.
#include <vector>

#include "gui/widgets/containers/animated_list_container.h"
#include "gui/widgets/containers/horizontal_list_container.h"
#include "gui/widgets/looks/property_list.h"
#include "tests/widgets/widget_fixture.h"

namespace {

// Stands above the list and keeps what reaches it.
class CRecorder : public CNodeWidget {
public:
    static CRecorder* Create(CElement* parent) { return new CRecorder(parent); }
    void OnNotify(uint32_t code) override { Codes.push_back(code); }
    bool OnNavigate(uint32_t action) override
    {
        Actions.push_back(action);
        return true;
    }
    std::vector<uint32_t> Codes;
    std::vector<uint32_t> Actions;

private:
    explicit CRecorder(CElement* parent) : CNodeWidget(parent) {}
};

} // namespace

class StripsTest : public CWidgetTest {
protected:
    CHorizontalListContainer* MakeStrip(bool noWrap, bool activateOnMove)
    {
        m_recorder = CRecorder::Create(Page());
        m_recorder->GetElement()->SetWidth(SCREEN_WIDTH);
        m_recorder->GetElement()->SetHeight(40);
        CHorizontalListContainer* strip = CHorizontalListContainer::Create(m_recorder->GetElement());
        strip->GetElement()->SetWidth(100);
        strip->GetElement()->SetHeight(30);
        CPropertyList style;
        style.Set(CHorizontalListContainer::ATTRIBUTE_NO_WRAP, noWrap ? 1 : 0)
            .Set(CHorizontalListContainer::ATTRIBUTE_ACTIVATE_ON_MOVE, activateOnMove ? 1 : 0)
            .Set(ATTRIBUTE_SPACING, 4);
        strip->ApplyAttributes(style.List());
        m_items.clear();
        for (int i = 0; i < 5; ++i) {
            CRecorder* item = CRecorder::Create(strip->GetContentElement());
            item->GetElement()->SetWidth(30);
            item->GetElement()->SetHeight(30);
            item->SetFocusable(true);
            item->GetElement()->SetActive(true);
            item->RegisterFocus();
            strip->GetContentElement()->NotifyChildAdded(item->GetElement());
            m_items.push_back(item);
        }
        return strip;
    }

    CRecorder* m_recorder = nullptr;
    std::vector<CRecorder*> m_items;
};

TEST_F(StripsTest, ChildrenStandInARowAndTheFocusWrapsAtTheEnds)
{
    CHorizontalListContainer* strip = MakeStrip(false, false);
    EXPECT_EQ(m_items[2]->GetElement()->GetX(), 2 * 34);
    SetFocus(GetEventContext(), m_items[4]->GetElement());
    EXPECT_EQ(strip->GetElement()->GetFocusedChild(), m_items[4]->GetElement());
    EXPECT_TRUE(strip->OnNavigate(ACTION_RIGHT));
    EXPECT_EQ(Focused(), m_items[0]->GetElement());
    FinishAnimations();
    EXPECT_EQ(strip->GetContentElement()->GetX(), 0);
    EXPECT_TRUE(strip->OnNavigate(ACTION_LEFT));
    EXPECT_EQ(Focused(), m_items[4]->GetElement());
    EXPECT_TRUE(strip->OnNavigate(ACTION_HOME));
    EXPECT_EQ(Focused(), m_items[0]->GetElement());
    EXPECT_TRUE(strip->OnNavigate(ACTION_END));
    EXPECT_EQ(Focused(), m_items[4]->GetElement());
    // The last child lies past the viewport: it was scrolled into view.
    FinishAnimations();
    EXPECT_LE(m_items[4]->GetElement()->GetScreenX() + 30,
              strip->GetElement()->GetScreenX() + strip->GetElement()->GetWidth());
}

TEST_F(StripsTest, WithoutWrapTheEndsAreRefusedAndLeftGoesUp)
{
    CHorizontalListContainer* strip = MakeStrip(true, false);
    SetFocus(GetEventContext(), m_items[4]->GetElement());
    EXPECT_FALSE(strip->OnNavigate(ACTION_RIGHT));
    EXPECT_EQ(Focused(), m_items[4]->GetElement());
    SetFocus(GetEventContext(), m_items[0]->GetElement());
    m_recorder->Codes.clear();
    EXPECT_FALSE(strip->OnNavigate(ACTION_LEFT));
    ASSERT_FALSE(m_recorder->Codes.empty());
    EXPECT_EQ(m_recorder->Codes.back(), NOTIFY_NAV_LEFT);
}

TEST_F(StripsTest, ATabActivatesWhenTheFocusMovesToIt)
{
    CHorizontalListContainer* strip = MakeStrip(false, true);
    SetFocus(GetEventContext(), m_items[1]->GetElement());
    strip->OnNavigate(ACTION_RIGHT);
    EXPECT_EQ(Focused(), m_items[2]->GetElement());
    ASSERT_EQ(m_items[2]->Actions.size(), 1U);
    EXPECT_EQ(m_items[2]->Actions[0], static_cast<uint32_t>(ACTION_ENTER));
}

TEST_F(StripsTest, APanelSlidesInFromItsCornerAndOutToTheLeft)
{
    CAnimatedListContainer* panel = CAnimatedListContainer::Create(Page());
    panel->GetElement()->SetX(700);
    panel->GetElement()->SetWidth(300);
    panel->GetElement()->SetHeight(100);
    AddRow(panel->GetContentElement(), 20, false);
    // Anywhere but the top-right corner nothing happens.
    panel->OnPointerEnter(100, 50, 0, nullptr);
    EXPECT_FALSE(panel->IsSliding());
    panel->OnPointerEnter(285, 10, 0, nullptr);
    // The slide started at or before this time.
    const uint64_t start = GetMilliseconds();
    EXPECT_TRUE(panel->IsSliding());
    GetAnimationManager().Tick(start + 1);
    EXPECT_GT(panel->GetElement()->GetX(), 990);
    GetAnimationManager().Tick(start + CAnimatedListContainer::SLIDE_MS / 2);
    const int32_t middle = panel->GetElement()->GetX();
    EXPECT_GT(middle, 700);
    EXPECT_LT(middle, 1000);
    GetAnimationManager().Tick(start + CAnimatedListContainer::SLIDE_MS + 1);
    EXPECT_EQ(panel->GetElement()->GetX(), 700);
    EXPECT_TRUE(panel->IsShown());
    EXPECT_TRUE(panel->GetContentElement()->IsVisible());

    panel->OnPointerLeave(650 - panel->GetElement()->GetScreenX(), 50, 0, nullptr);
    EXPECT_TRUE(panel->IsSliding());
    FinishAnimations();
    EXPECT_EQ(panel->GetElement()->GetX(), 700);
    EXPECT_FALSE(panel->GetContentElement()->IsVisible());
    // The panel's area still answers, so the corner brings it back.
    EXPECT_TRUE(panel->GetElement()->IsVisible());
    panel->OnPointerEnter(285, 10, 0, nullptr);
    EXPECT_TRUE(panel->IsSliding());
}
