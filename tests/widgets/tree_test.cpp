// The tree node container: heights that follow expand and collapse, the walk over the visible
// nodes of the whole tree, nodes hidden by state, and the command of Enter.
#include <cstring>
#include <vector>

#include "gui/widgets/containers/tree_node_container.h"
#include "gui/widgets/looks/property_list.h"
#include "tests/widgets/widget_fixture.h"

namespace {

std::vector<uint32_t> gCodes;

void RecordCode(void*, uint32_t* code, void*)
{
    gCodes.push_back(*code);
}

} // namespace

class TreeTest : public CWidgetTest {
protected:
    CTreeNodeContainer* AddNode(CElement* parent, bool expandable, uint32_t state = STATE_ACTIVE)
    {
        CTreeNodeContainer* node = CTreeNodeContainer::Create(parent);
        node->GetElement()->SetWidth(140);
        node->GetElement()->SetHeight(CTreeNodeContainer::BAR_HEIGHT);
        CPropertyList style;
        style.Set(ATTRIBUTE_FIT_HEIGHT, 1).Set(CTreeNodeContainer::ATTRIBUTE_EXPANDABLE, expandable ? 1 : 0);
        node->ApplyAttributes(style.List());
        node->SetFocusable(true);
        node->GetElement()->SetActive(true);
        node->RegisterFocus();
        node->SetState(state);
        return node;
    }

    void BuildTree()
    {
        m_a = AddNode(Page(), true);
        m_a1 = AddNode(m_a->GetContentElement(), false);
        m_a2 = AddNode(m_a->GetContentElement(), false, STATE_INACTIVE);
        m_a3 = AddNode(m_a->GetContentElement(), false);
        m_b = AddNode(Page(), false);
        m_b->GetElement()->SetY(200);
    }

    CTreeNodeContainer* m_a = nullptr;
    CTreeNodeContainer* m_a1 = nullptr;
    CTreeNodeContainer* m_a2 = nullptr;
    CTreeNodeContainer* m_a3 = nullptr;
    CTreeNodeContainer* m_b = nullptr;
};

TEST_F(TreeTest, ExpandingShowsTheVisibleChildrenIndented)
{
    BuildTree();
    EXPECT_FALSE(m_a1->GetElement()->IsVisible());
    EXPECT_EQ(m_a->GetElement()->GetHeight(), CTreeNodeContainer::BAR_HEIGHT);
    EXPECT_TRUE(m_a->GetElement()->Navigate(ACTION_RIGHT));
    EXPECT_TRUE(m_a->IsExpanded());
    EXPECT_TRUE(m_a1->GetElement()->IsVisible());
    // A node hidden by state is never shown when its parent expands.
    EXPECT_FALSE(m_a2->GetElement()->IsVisible());
    EXPECT_EQ(m_a->GetElement()->GetHeight(), 3 * CTreeNodeContainer::BAR_HEIGHT);
    EXPECT_EQ(m_a1->GetElement()->GetX(), CTreeLayout::INDENT);
    EXPECT_EQ(m_a3->GetElement()->GetY(), 2 * CTreeNodeContainer::BAR_HEIGHT);
    EXPECT_TRUE(m_a->GetElement()->Navigate(ACTION_LEFT));
    EXPECT_EQ(m_a->GetElement()->GetHeight(), CTreeNodeContainer::BAR_HEIGHT);
    EXPECT_FALSE(m_a1->GetElement()->IsVisible());
}

TEST_F(TreeTest, TheArrowKeysWalkTheVisibleNodesOfTheWholeTree)
{
    BuildTree();
    m_a->Expand();
    struct STEP {
        CTreeNodeContainer* From;
        uint32_t Action;
        CTreeNodeContainer* To;
    };
    const STEP STEPS[] = {
        {m_a, ACTION_DOWN, m_a1}, {m_a1, ACTION_DOWN, m_a3}, {m_a3, ACTION_DOWN, m_b},
        {m_b, ACTION_UP, m_a3},   {m_a3, ACTION_UP, m_a1},   {m_a1, ACTION_UP, m_a},
    };
    for (const STEP& s : STEPS) {
        SetFocus(GetEventContext(), s.From->GetElement());
        EXPECT_TRUE(s.From->GetElement()->Navigate(s.Action));
        EXPECT_EQ(Focused(), s.To->GetElement());
    }
    // The ends stay where they are.
    SetFocus(GetEventContext(), m_b->GetElement());
    m_b->GetElement()->Navigate(ACTION_DOWN);
    EXPECT_EQ(Focused(), m_b->GetElement());
    // Left on a node that does not expand is the base's: the parent stays expanded.
    m_a1->OnNavigate(ACTION_LEFT);
    EXPECT_TRUE(m_a->IsExpanded());
}

TEST_F(TreeTest, EnterAndTheIconFireTheCommand)
{
    BuildTree();
    int data = 0;
    m_b->SetCommandHandler(RecordCode, &data);
    m_b->GetElement()->Navigate(ACTION_ENTER);
    m_b->OnClick(m_b->GetContentElement()->GetWidth() - 5, 10, 0, nullptr);
    // A click on the bar elsewhere does nothing.
    m_b->OnClick(60, 10, 0, nullptr);
    EXPECT_EQ(gCodes, (std::vector<uint32_t>{GUI_EVENT_ACTIVATE, GUI_EVENT_ACTIVATE}));
    // A click in the expander column toggles an expandable node.
    m_a->OnClick(5, 10, 0, nullptr);
    EXPECT_TRUE(m_a->IsExpanded());
    m_a->OnClick(5, 10, 0, nullptr);
    EXPECT_FALSE(m_a->IsExpanded());
    RunFrameWork(GetEventContext());
}
