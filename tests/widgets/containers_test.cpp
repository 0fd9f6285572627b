#include <cstring>
#include <vector>

#include "gui/widgets/containers/animated_page_container.h"
#include "gui/widgets/containers/list_scroller.h"
#include "gui/widgets/containers/page_container.h"
#include "gui/widgets/containers/stack_layout.h"
#include "gui/widgets/containers/vertical_list_container.h"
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

std::vector<int32_t> ChildYs(const CElement* parent)
{
    std::vector<int32_t> ys;
    for (const CElement* c = parent->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
        ys.push_back(c->GetY());
    }
    return ys;
}

} // namespace

using StackLayoutTest = CWidgetTest;

TEST_F(StackLayoutTest, HiddenAndExcludedChildrenTakeNoPlaceNorSpacing)
{
    CElement* column = AddBox(Page(), 0, 0, 80, 120, 0);
    CStackLayout* layout = CStackLayout::Create(STACK_VERTICAL);
    layout->SetStartOffset(5);
    layout->SetSpacing(2);
    column->SetLayoutObserver(layout);
    layout->Release();
    CElement* rows[4];
    for (CElement*& row : rows) {
        row = AddBox(column, 0, 0, 80, 10, 0);
        column->NotifyChildAdded(row);
    }
    rows[1]->SetVisible(false);
    rows[2]->SetNoParentNotification(true);
    rows[2]->SetY(99);
    layout->Layout(column);
    EXPECT_EQ(rows[0]->GetY(), 5);
    EXPECT_EQ(rows[2]->GetY(), 99);
    EXPECT_EQ(rows[3]->GetY(), 17);
    // A row that grows pushes the ones below it.
    rows[0]->SetHeight(30);
    EXPECT_EQ(rows[3]->GetY(), 37);
}

TEST_F(StackLayoutTest, RemovedChildLeavesTheListAndReorderRelinksOnlyLiveChildren)
{
    CElement* column = AddBox(Page(), 0, 0, 80, 120, 0);
    CStackLayout* layout = CStackLayout::Create(STACK_VERTICAL);
    column->SetLayoutObserver(layout);
    layout->Release();
    layout->Append(nullptr);
    CElement* plain = AddBox(column, 0, 0, 80, 10, 0);
    CElement* rows[3];
    for (CElement*& row : rows) {
        row = AddBox(column, 0, 0, 80, 10, 0);
        column->NotifyChildAdded(row);
    }
    ASSERT_EQ(layout->Count(), 3U);
    column->RemoveChild(rows[1]);
    EXPECT_EQ(layout->Count(), 2U);
    // Relink against the list after moving a listed row to the front by hand.
    column->MoveChildToStart(rows[2]);
    layout->Reorder(column);
    EXPECT_EQ(column->GetFirstChild(), plain);
    EXPECT_EQ(plain->GetNextSibling(), rows[0]);
    EXPECT_EQ(rows[0]->GetNextSibling(), rows[2]);
    EXPECT_EQ(ChildYs(column), (std::vector<int32_t>{0, 10, 20}));
}

TEST_F(StackLayoutTest, ManyChildrenKeepTheirOrderAsTheListGrows)
{
    constexpr int32_t ROWS = 450;
    CElement* row = AddBox(Page(), 0, 0, 10, 10, 0);
    CStackLayout* layout = CStackLayout::Create(STACK_HORIZONTAL);
    std::vector<CElement*> children;
    for (int32_t i = 0; i < ROWS; ++i) {
        children.push_back(AddBox(row, 0, 0, 1, 1, 0));
        layout->Append(children.back());
    }
    ASSERT_EQ(layout->Count(), static_cast<size_t>(ROWS));
    EXPECT_GE(layout->Capacity(), static_cast<size_t>(ROWS));
    for (int32_t i = 0; i < ROWS; ++i) {
        ASSERT_EQ(layout->At(i), children[i]);
    }
    layout->Layout(row);
    EXPECT_EQ(children.back()->GetX(), ROWS - 1);
    layout->Release();
}

using ListScrollerTest = CWidgetTest;

TEST_F(ListScrollerTest, ThumbFollowsTheContentAndTheLimits)
{
    struct CASE {
        int32_t ContentHeight;
        int32_t ContentY;
        bool Shown;
        int32_t Top;
        int32_t Length;
    };
    const CASE cases[] = {
        {100, 0, false, 0, 0},     // exactly as tall as the scroller
        {200, 0, true, 0, 50},     // twice as tall: half the height
        {200, -100, true, 50, 50}, // at the end the thumb touches the bottom
        {400, -300, true, 75, 25},
    };
    for (const CASE& c : cases) {
        CListScroller* scroller = CListScroller::Create(Page(), TRACK_VERTICAL);
        scroller->GetElement()->SetWidth(60);
        scroller->GetElement()->SetHeight(100);
        CElement* content = AddBox(scroller->GetElement(), 0, 0, 60, c.ContentHeight, 0);
        scroller->Attach(content);
        content->SetY(c.ContentY);
        const THUMB_GEOMETRY thumb = scroller->Thumb();
        EXPECT_EQ(thumb.Shown, c.Shown) << c.ContentHeight;
        if (c.Shown) {
            EXPECT_EQ(thumb.Top, c.Top) << c.ContentHeight;
            EXPECT_EQ(thumb.Length, c.Length) << c.ContentHeight;
            EXPECT_TRUE(scroller->IsThumbPoint(52, thumb.Top + 1));
        }
        EXPECT_FALSE(scroller->IsThumbPoint(10, thumb.Top + 1));
        EXPECT_EQ(scroller->Tracker().MinimumY, 100 - c.ContentHeight);
        // The limits follow the content's size.
        content->SetHeight(c.ContentHeight + 10);
        EXPECT_EQ(scroller->Tracker().MinimumY, 90 - c.ContentHeight);
        scroller->GetElement()->RemoveFromParent();
    }
}

// A press on any pixel that the thumb is drawn on grabs it, and none beside it: the thumb is only
// three pixels wide, and a press that misses it drags the list the other way.
TEST_F(ListScrollerTest, EveryPixelOfTheDrawnThumbTakesThePress)
{
    CListScroller* scroller = CListScroller::Create(Page(), TRACK_VERTICAL);
    scroller->GetElement()->SetWidth(60);
    scroller->GetElement()->SetHeight(100);
    CElement* content = AddBox(scroller->GetElement(), 0, 0, 60, 200, 0);
    scroller->Attach(content);
    content->SetY(-50);
    const THUMB_GEOMETRY thumb = scroller->Thumb();
    ASSERT_TRUE(thumb.Shown);
    const int32_t bottom = thumb.Top + thumb.Length - 1;
    struct CASE {
        int32_t X;
        int32_t Y;
        bool OnThumb;
    };
    const CASE cases[] = {
        {50, thumb.Top, true}, // the left column and the top row are drawn
        {52, bottom, true},    // the right column and the bottom row too
        {49, thumb.Top + 1, false}, {53, thumb.Top + 1, false}, {51, thumb.Top - 1, false}, {51, bottom + 1, false},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(scroller->IsThumbPoint(c.X, c.Y), c.OnThumb) << c.X << "," << c.Y;
    }
    scroller->GetElement()->RemoveFromParent();
}

class PageContainerTest : public CWidgetTest {
protected:
    // A top-level page holding a nested page of three rows between two rows of its own.
    void BuildNested(uint32_t nestedMode)
    {
        m_outer = CPageContainer::Create(Page());
        m_before = AddRow(m_outer->GetElement(), 10);
        m_nested = CPageContainer::Create(m_outer->GetElement());
        const GUI_PROPERTY mode = Property(ATTRIBUTE_NAVIGATION_MODE, nestedMode);
        m_nested->ApplyAttributes(&mode);
        for (CContainer*& row : m_rows) {
            row = AddRow(m_nested->GetElement(), 10);
        }
        m_after = AddRow(m_outer->GetElement(), 10);
    }

    void Press(uint32_t action) { DispatchKeyAction(GetEventContext(), action); }

    CPageContainer* m_outer = nullptr;
    CPageContainer* m_nested = nullptr;
    CContainer* m_before = nullptr;
    CContainer* m_after = nullptr;
    CContainer* m_rows[3] = {};
};

TEST_F(PageContainerTest, NestedPageHandsTheEndOnAndTopLevelPageWraps)
{
    BuildNested(PAGE_DEFAULT);
    SetFocus(GetEventContext(), m_rows[1]->GetElement());
    EXPECT_EQ(m_nested->GetElement()->GetFocusedChild(), m_rows[1]->GetElement());
    EXPECT_EQ(m_outer->GetElement()->GetFocusedChild(), m_nested->GetElement());
    Press(ACTION_DOWN);
    EXPECT_EQ(Focused(), m_rows[2]->GetElement());
    // Down on the nested page's last row leaves it for the next row of the page above.
    Press(ACTION_DOWN);
    EXPECT_EQ(Focused(), m_after->GetElement());
    // The top-level page wraps to its first row.
    Press(ACTION_DOWN);
    EXPECT_EQ(Focused(), m_before->GetElement());
    // Up enters the nested page at its last row.
    Press(ACTION_UP);
    Press(ACTION_UP);
    EXPECT_EQ(Focused(), m_rows[2]->GetElement());
}

TEST_F(PageContainerTest, ModeFiltersUpAndDown)
{
    struct CASE {
        uint32_t Mode;
        uint32_t Action;
        int32_t ExpectedRow; // -1: the row after the nested page; -2: unchanged (row 1)
    };
    const CASE cases[] = {
        {PAGE_DEFAULT, ACTION_DOWN, 2},        {PAGE_PASS_DOWN, ACTION_UP, -2}, {PAGE_PASS_DOWN, ACTION_DOWN, -1},
        {PAGE_DROP_VERTICAL, ACTION_DOWN, -2}, {PAGE_ROW, ACTION_DOWN, -2},     {PAGE_ROW, ACTION_RIGHT, 2},
        {PAGE_PASS_ALL, ACTION_RIGHT, -1},
    };
    for (const CASE& c : cases) {
        BuildNested(c.Mode);
        SetFocus(GetEventContext(), m_rows[1]->GetElement());
        Press(c.Action);
        CElement* expected = c.ExpectedRow == -1   ? m_after->GetElement()
                             : c.ExpectedRow == -2 ? m_rows[1]->GetElement()
                                                   : m_rows[c.ExpectedRow]->GetElement();
        EXPECT_EQ(Focused(), expected) << "mode " << c.Mode << " action " << c.Action;
        m_focus.Reset();
        m_outer->GetElement()->RemoveFromParent();
    }
}

TEST_F(PageContainerTest, TabLeavesANestedPanelForTheNextChildOfTheTopLevelPage)
{
    BuildNested(PAGE_DEFAULT);
    SetFocus(GetEventContext(), m_rows[1]->GetElement());
    Press(ACTION_TAB);
    EXPECT_EQ(Focused(), m_after->GetElement());
    // From the top-level page's last child Tab wraps to its first.
    Press(ACTION_TAB);
    EXPECT_EQ(Focused(), m_before->GetElement());
    // Tab into the panel comes back to the row it held.
    Press(ACTION_TAB);
    EXPECT_EQ(Focused(), m_rows[1]->GetElement());
    // A page in row mode keeps Tab among its own children.
    m_focus.Reset();
    m_outer->GetElement()->RemoveFromParent();
    BuildNested(PAGE_ROW);
    SetFocus(GetEventContext(), m_rows[2]->GetElement());
    Press(ACTION_TAB);
    EXPECT_EQ(Focused(), m_rows[0]->GetElement());
}

TEST_F(PageContainerTest, WrapStopsAfterOnePassWithoutFocusableRows)
{
    CAnimatedPageContainer* popup = CAnimatedPageContainer::Create(Page());
    CContainer* only = AddRow(popup->GetElement(), 10);
    AddRow(popup->GetElement(), 10, false);
    SetFocus(GetEventContext(), only->GetElement());
    Press(ACTION_DOWN);
    Press(ACTION_UP);
    EXPECT_EQ(Focused(), only->GetElement());
}

TEST_F(PageContainerTest, UnhandledCommandReachesTheHandlerWithAZeroedResult)
{
    static uint32_t seenCode;
    static uint64_t seenResult;
    auto handler = [](void*, uint32_t* code, void* argument) {
        seenCode = *code;
        seenResult = *static_cast<uint64_t*>(argument);
        *static_cast<uint8_t*>(argument) = 1;
    };
    CPageContainer* page = CPageContainer::Create(Page());
    int data = 0;
    page->SetCommandHandler(handler, &data);
    seenResult = 0xFF;
    EXPECT_TRUE(page->GetElement()->Navigate(ACTION_ENTER));
    EXPECT_EQ(seenCode, static_cast<uint32_t>(ACTION_ENTER));
    EXPECT_EQ(seenResult, 0U);
    page->SetCommandHandler(nullptr, nullptr);
    EXPECT_FALSE(page->GetElement()->Navigate(ACTION_ENTER));
}

TEST_F(PageContainerTest, SlideComesBackHomeAndFadeHidesThePage)
{
    CPageContainer* page = CPageContainer::Create(Page());
    CElement* e = page->GetElement();
    e->SetX(20);
    e->SetWidth(100);
    page->ResetPosition();
    EXPECT_FALSE(gPageAnimationIdle);
    const uint64_t start = page->PageAnimator().Record().StartTime;
    GetAnimationManager().Tick(start + 1);
    EXPECT_GT(e->GetX(), 100);
    FinishAnimations();
    EXPECT_EQ(e->GetX(), 20);
    EXPECT_TRUE(gPageAnimationIdle);
    // A page moved in between returns to its first home.
    e->SetX(70);
    page->ResetPosition();
    FinishAnimations();
    EXPECT_EQ(e->GetX(), 20);
    page->SetFade(true);
    page->ResetPosition();
    FinishAnimations();
    EXPECT_FALSE(e->IsVisible());
    EXPECT_EQ(e->GetAlpha(), CHANNEL_MAX);
}

class VerticalListTest : public CWidgetTest {
protected:
    static constexpr int32_t ROW_HEIGHT = 20;
    static constexpr int32_t LIST_HEIGHT = 50;

    void Build(int32_t rows)
    {
        m_page = CPageContainer::Create(Page());
        m_list = CVerticalListContainer::Create(m_page->GetElement());
        m_list->GetElement()->SetWidth(SCREEN_WIDTH);
        m_list->GetElement()->SetHeight(LIST_HEIGHT);
        m_rows.clear();
        for (int32_t i = 0; i < rows; ++i) {
            m_rows.push_back(AddRow(m_list->GetContentElement(), ROW_HEIGHT)->GetElement());
        }
    }

    void Press(uint32_t action)
    {
        DispatchKeyAction(GetEventContext(), action);
        FinishAnimations();
    }

    CElement* Content() { return m_list->GetContentElement(); }

    CPageContainer* m_page = nullptr;
    CVerticalListContainer* m_list = nullptr;
    std::vector<CElement*> m_rows;
};

TEST_F(VerticalListTest, DownScrollsTheFocusedRowIntoViewAndStopsAtTheLastRow)
{
    Build(6);
    ASSERT_EQ(Content()->GetHeight(), 6 * ROW_HEIGHT);
    SetFocus(GetEventContext(), m_rows[0]);
    EXPECT_EQ(m_list->GetRememberedRow(), m_rows[0]);
    Press(ACTION_DOWN);
    Press(ACTION_DOWN);
    EXPECT_EQ(Focused(), m_rows[2]);
    // Row 2 ends at 60, below the 50 pixels shown: its bottom is brought to the list's bottom.
    EXPECT_EQ(Content()->GetY(), LIST_HEIGHT - 3 * ROW_HEIGHT);
    for (int i = 0; i < 5; ++i) {
        Press(ACTION_DOWN);
    }
    EXPECT_EQ(Focused(), m_rows[5]);
    EXPECT_EQ(Content()->GetY(), LIST_HEIGHT - 6 * ROW_HEIGHT);
    Press(ACTION_HOME);
    EXPECT_EQ(Focused(), m_rows[0]);
    EXPECT_EQ(Content()->GetY(), 0);
    Press(ACTION_UP);
    EXPECT_EQ(Focused(), m_rows[0]);
}

TEST_F(VerticalListTest, PagingMovesByWhatIsLeftAndSkipsTheRowAtTheTopEdge)
{
    Build(6);
    SetFocus(GetEventContext(), m_rows[0]);
    Press(ACTION_PAGE_DOWN);
    // Row 2 crosses the bottom edge: the page is the 40 pixels above it.
    EXPECT_EQ(Content()->GetY(), -40);
    // Row 2 now lies exactly at the top edge and is not chosen; row 3 is.
    EXPECT_EQ(Focused(), m_rows[3]);
    Press(ACTION_PAGE_DOWN);
    EXPECT_EQ(Content()->GetY(), LIST_HEIGHT - 6 * ROW_HEIGHT);
    Press(ACTION_PAGE_DOWN);
    EXPECT_EQ(Content()->GetY(), LIST_HEIGHT - 6 * ROW_HEIGHT);
    Press(ACTION_PAGE_UP);
    Press(ACTION_PAGE_UP);
    Press(ACTION_PAGE_UP);
    EXPECT_EQ(Content()->GetY(), 0);
}

TEST_F(VerticalListTest, ShortOrEmptyListsChangeNothing)
{
    Build(2);
    SetFocus(GetEventContext(), m_rows[1]);
    Press(ACTION_PAGE_DOWN);
    EXPECT_EQ(Content()->GetY(), 0);
    EXPECT_EQ(Focused(), m_rows[1]);
    m_focus.Reset();
    m_page->GetElement()->RemoveFromParent();
    Build(0);
    EXPECT_TRUE(m_list->OnNavigate(ACTION_HOME));
    EXPECT_TRUE(m_list->OnNavigate(ACTION_END));
    EXPECT_TRUE(m_list->OnNavigate(ACTION_DOWN));
    // A change of children in a list whose parent is a page: nothing to re-order.
    m_list->OnNotify(NOTIFY_CHILDREN_CHANGED);
}

TEST_F(VerticalListTest, EndOnThePageScrollsTheListWithoutLoopingThroughThePage)
{
    Build(6);
    SetFocus(GetEventContext(), m_rows[0]);
    EXPECT_TRUE(m_page->OnNavigate(ACTION_END));
    FinishAnimations();
    EXPECT_EQ(Focused(), m_rows[5]);
    EXPECT_EQ(Content()->GetY(), LIST_HEIGHT - 6 * ROW_HEIGHT);
    // With no list between, End on the page stops there.
    m_focus.Reset();
    CPageContainer* bare = CPageContainer::Create(Page());
    CContainer* row = AddRow(bare->GetElement(), 10);
    EXPECT_TRUE(bare->OnNavigate(ACTION_END));
    EXPECT_EQ(Focused(), row->GetElement());
}
