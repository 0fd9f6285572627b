// Page trees: tree operations, style runs scaled to the screen, and pages shown through the widget
// factory.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "gui/framework/page_tree/page_tree.h"
#include "gui/framework/screen_scale.h"
#include "tests/gui/framework_fixture.h"

namespace {

STYLE_PROPERTY Entry(uint32_t node, uint32_t attribute, uint32_t value)
{
    STYLE_PROPERTY entry{node, attribute, {}};
    std::memcpy(entry.Value, &value, sizeof(value));
    return entry;
}

const GUI_PROPERTY* FindProperty(const GUI_NODE& node, uint32_t id)
{
    for (const GUI_PROPERTY* p = node.Properties; p != nullptr; p = p->Next) {
        if (p->Id == id) {
            return p;
        }
    }
    return nullptr;
}

GUI_NODE* NewNode(uint32_t type, uint32_t id, GUI_NODE* parent = nullptr)
{
    auto* node = new GUI_NODE;
    node->Type = type;
    node->Id = id;
    if (parent != nullptr) {
        AppendChildNode(parent, node);
    }
    return node;
}

} // namespace

TEST(PageTree, StyleRunsAreScaledOnceAndKeepTheirSizes)
{
    SetScreenScale(1280, 1024);
    const STYLE_PROPERTY table[] = {
        Entry(0x1200, 301, 5),
        {0x1200, 0, {}},
        Entry(0x1100, 301, 0),
        Entry(0x1100, 302, static_cast<uint32_t>(-10)),
        Entry(0x1100, 303, 1024),
        Entry(0x1100, 304, 786),
        Entry(0x1100, 306, 0xFF000000),
        Entry(0x1100, 312, 0x01020301),
        Entry(0x1100, 380, 7),
        Entry(0x1100, 396, 9),
        Entry(0x1100, 999, 1),
        {0x1100, 0, {}},
        {0, 0, {}},
    };
    GUI_NODE* page = NewNode(NODE_PAGE, 0x1100);
    ApplyStyleTable(page, table);
    EXPECT_EQ(page->UpdateLevel, UPDATE_RELOAD);
    EXPECT_EQ(FindProperty(*page, 303)->ReadUint32(), 1280U);
    EXPECT_EQ(FindProperty(*page, 304)->ReadUint32(), 1048U);
    EXPECT_EQ(static_cast<int32_t>(FindProperty(*page, 302)->ReadUint32()), -13); // -10 x 1.333, toward zero
    EXPECT_EQ(FindProperty(*page, 312)->Size, 1);
    EXPECT_EQ(FindProperty(*page, 312)->ReadUint32(), 1U); // never read past the property
    EXPECT_EQ(FindProperty(*page, 380)->Size, 16);
    EXPECT_EQ(FindProperty(*page, 396)->Size, 4);
    EXPECT_EQ(FindProperty(*page, 999), nullptr);
    SetScreenScale(1280, 768);
    ApplyStyleTable(page, table);
    EXPECT_EQ(static_cast<int32_t>(FindProperty(*page, 302)->ReadUint32()), -10);
    FreeNodeTreeAndProperties(page);
    SetScreenScale(DESIGN_SCREEN_WIDTH, DESIGN_SCREEN_HEIGHT);
}

TEST(PageTree, ChildrenAndLayoutRecordsAreEdited)
{
    GUI_NODE* root = NewNode(NODE_PAGE, 1);
    GUI_NODE* a = NewNode(NODE_BUTTON, 2, root);
    GUI_NODE* b = NewNode(NODE_BUTTON, 3, root);
    GUI_NODE* c = NewNode(NODE_BUTTON, 4, b);
    RemoveChildNode(root, a);
    EXPECT_EQ(root->FirstChild, b);
    EXPECT_EQ(FindNodeById(root, 4), c);
    EXPECT_EQ(FindNodeById(root, 1), nullptr);
    FreeNodeTreeAndProperties(a);
    FreeNodeTreeAndProperties(root);

    LAYOUT_RECORD records[4] = {};
    records[0].Tag = 3;
    records[1].Tag = 5;
    records[2].Tag = 7;
    uint32_t count = 4;
    const uint32_t tags[] = {5};
    ASSERT_EQ(DeleteLayoutRecords(records, &count, tags, 1), EFI_SUCCESS);
    EXPECT_EQ(count, 3U);
    EXPECT_EQ(records[0].Tag, 3U);
    EXPECT_EQ(records[1].Tag, 7U);
    EXPECT_EQ(records[2].Tag, 0U);
    uint32_t none = 0;
    EXPECT_EQ(DeleteLayoutRecords(records, &none, tags, 1), EFI_UNSUPPORTED);
}

namespace {

int gCommands = 0;
constexpr uint32_t ACTIVATE_EVENT = 9;
constexpr uint32_t FOCUS_LOST_EVENT = 27;
uint32_t gLastCode = 0;
void* gLastData = nullptr;
GUI_NODE* gPageToDestroy = nullptr;
GUI_NODE* gPageToRebuild = nullptr;
std::vector<uint32_t> gBlurredRowKinds;

CContainer* MakeContainer(CElement* parent)
{
    CContainer* container = CContainer::Create(parent);
    container->GetElement()->SetWidth(40);
    container->GetElement()->SetHeight(20);
    return container;
}

// A row that runs its command when clicked or on Enter, and tells its page when it loses the focus,
// as the widget library's buttons do.
class CCommandRow : public CContainer {
public:
    explicit CCommandRow(CElement* parent) : CContainer(parent) {}
    void OnClick(int32_t, int32_t, uint32_t, CElement*) override { SendEvent(ACTIVATE_EVENT, nullptr); }
    bool OnNavigate(uint32_t action) override
    {
        if (action != ACTION_ENTER) {
            return CContainer::OnNavigate(action);
        }
        SendEvent(ACTIVATE_EVENT, nullptr);
        return true;
    }
    void OnBlur() override
    {
        CContainer::OnBlur();
        SendEvent(FOCUS_LOST_EVENT, nullptr);
    }
};

CContainer* MakeButton(CElement* parent)
{
    CContainer* button = new CCommandRow(parent);
    button->GetElement()->SetWidth(40);
    button->GetElement()->SetHeight(20);
    button->SetFocusable(true);
    button->GetElement()->SetActive(true);
    return button;
}

GUI_NODE* NewOwnedRow(GUI_NODE* page, uint32_t id)
{
    GUI_NODE* row = NewNode(NODE_BUTTON, id, page);
    row->Data = new GUI_NODE_DATA;
    row->Data->RowKind = ROW_KIND_OWNED_BY_NODE;
    row->HasHandler = true;
    return row;
}

// The page's rows made again from scratch and the page shown, as a page does when a row changes
// what the page lists.
void RebuildRows(GUI_NODE* page)
{
    DestroyNodeWidgets(page);
    while (GUI_NODE* row = page->FirstChild) {
        RemoveChildNode(page, row);
        FreeNodeTreeAndProperties(row);
    }
    NewOwnedRow(page, 0x1803);
    ShowPage(page, nullptr);
}

// Runs when a row is activated; it may take its own page down or build its rows again.
void OnCommand(void* data, uint32_t* code, void*)
{
    if (*code == FOCUS_LOST_EVENT) {
        gBlurredRowKinds.push_back(static_cast<const GUI_NODE_DATA*>(data)->RowKind);
        return;
    }
    if (gPageToRebuild != nullptr) {
        RebuildRows(std::exchange(gPageToRebuild, nullptr));
    }
    ++gCommands;
    gLastCode = *code;
    gLastData = data;
    if (gPageToDestroy != nullptr) {
        DestroyNodeWidgets(gPageToDestroy);
    }
}

class CPageTest : public CFrameworkTest {
protected:
    void SetUp() override
    {
        CFrameworkTest::SetUp();
        SetPageLayer(Page());
        RegisterNodeWidget(NODE_PAGE, MakeContainer);
        RegisterNodeWidget(NODE_BUTTON, MakeButton);
        AddKeyReceiver(GetEventContext(), &m_focus);
        PAGE_TREE_SERVICES services;
        services.CommandHandler = OnCommand;
        // A reload registers the row for the focus, as the node refresh does.
        services.ReloadNode = [](GUI_NODE* node) {
            if (node->Widget != nullptr) {
                node->Widget->RegisterFocus();
            }
        };
        SetPageTreeServices(services);
        m_page = NewNode(NODE_PAGE, 0x1100);
        m_page->Data = &m_pageData;
        m_first = NewNode(NODE_BUTTON, 0x1801, m_page);
        m_second = NewNode(NODE_BUTTON, 0x1802, m_page);
        m_second->Data = &m_secondData;
        m_second->HasHandler = true;
        static const STYLE_PROPERTY style[] = {Entry(0x1802, 302, 30), {0x1802, 0, {}}, {0, 0, {}}};
        ApplyStyleTable(m_page, style);
    }
    void TearDown() override
    {
        DestroyNodeWidgets(m_page);
        ResetShownPage();
        SetPageTreeServices({});
        FreeNodeTreeAndProperties(m_page);
        CFrameworkTest::TearDown();
    }

    GUI_NODE_DATA m_pageData;
    GUI_NODE_DATA m_secondData;
    GUI_NODE* m_page = nullptr;
    GUI_NODE* m_first = nullptr;
    GUI_NODE* m_second = nullptr;
};

} // namespace

TEST_F(CPageTest, ShownPageGetsItsWidgetsStylesHandlerAndFocus)
{
    ShowPage(m_page, nullptr);
    ASSERT_NE(m_page->Widget, nullptr);
    ASSERT_NE(m_second->Widget, nullptr);
    EXPECT_EQ(m_second->Widget->GetElement()->GetY(), 30);
    EXPECT_EQ(m_second->Widget->GetData(), &m_secondData);
    EXPECT_EQ(m_focus.GetFocused(), m_first->Widget->GetElement());
    EXPECT_EQ(GetCompositor().GetCurrentPageElement(), m_page->Widget->GetElement());

    // The same page again keeps the focus where the user put it.
    m_focus.SetFocus(m_second->Widget->GetElement());
    ShowPage(m_page, nullptr);
    EXPECT_EQ(m_focus.GetFocused(), m_second->Widget->GetElement());
    ShowPage(m_page, &m_secondData);
    EXPECT_EQ(m_focus.GetFocused(), m_second->Widget->GetElement());
}

TEST_F(CPageTest, PageTakenDownByItsOwnRowIsBuiltAgainWhenShown)
{
    ShowPage(m_page, nullptr);
    CElement* row = m_second->Widget->GetElement();
    gPageToDestroy = m_page;
    row->Click(0, 0, 0, row);
    gPageToDestroy = nullptr;
    EXPECT_EQ(gCommands, 1);
    EXPECT_EQ(gLastCode, ACTIVATE_EVENT);
    EXPECT_EQ(gLastData, &m_secondData);
    EXPECT_EQ(m_page->Widget, nullptr);
    EXPECT_EQ(m_focus.Count(), 0);
    RunFrame();

    ShowPage(m_page, nullptr);
    ASSERT_NE(m_page->Widget, nullptr);
    EXPECT_EQ(m_page->Widget->GetElement()->GetParent(), Page());
    EXPECT_EQ(m_focus.GetFocused(), m_first->Widget->GetElement());
}

TEST_F(CPageTest, RowThatRebuildsItsPageOnEnterIsBlurredWithItsDataStillThere)
{
    m_second->Data = nullptr;
    RemoveChildNode(m_page, m_second);
    FreeNodeTreeAndProperties(m_second);
    m_second = NewOwnedRow(m_page, 0x1802);
    ShowPage(m_page, nullptr);
    m_focus.SetFocus(m_second->Widget->GetElement());
    gBlurredRowKinds.clear();

    // Enter on the row frees the row's node and data inside its own handler; the page then drops
    // the old focus, whose blur reads the row's data.
    gPageToRebuild = m_page;
    DispatchKeyAction(GetEventContext(), ACTION_ENTER);
    EXPECT_EQ(gPageToRebuild, nullptr);
    EXPECT_EQ(gBlurredRowKinds, std::vector<uint32_t>{ROW_KIND_OWNED_BY_NODE});
    ASSERT_NE(m_page->FirstChild, nullptr);
    EXPECT_EQ(m_page->FirstChild->Id, 0x1803U);
    EXPECT_EQ(m_focus.GetFocused(), m_page->FirstChild->Widget->GetElement());
}
