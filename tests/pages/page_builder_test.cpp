// The template build: layout records become a linked, styled tree, and bad tables build nothing.
#include <gtest/gtest.h>

#include "gui/pages/advanced_root.h"
#include "gui/pages/palette.h"
#include "gui/widgets/node_widget.h"

namespace {

int CountNodes(const GUI_NODE* node)
{
    int count = 1;
    for (const GUI_NODE* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
        count += CountNodes(child);
    }
    return count;
}

const GUI_PROPERTY* FindProperty(const GUI_NODE* node, uint32_t id)
{
    for (const GUI_PROPERTY* p = node->Properties; p != nullptr; p = p->Next) {
        if (p->Id == id) {
            return p;
        }
    }
    return nullptr;
}

void RecordHandler(GUI_NODE_DATA*, void*) {}

} // namespace

TEST(PageBuilder, AdvancedRootIsOneStyledTreeWithItsRowKinds)
{
    PAGE_TEMPLATE page = AdvancedRootTemplate();
    GUI_NODE* root = BuildPageFromLayout(page, false);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(CountNodes(root), 33);
    EXPECT_TRUE(root->HasHandler);
    EXPECT_EQ(root->Data->RowKind, ROW_KIND_ADVANCED_ROOT);

    struct EXPECTED {
        uint32_t Id;
        uint32_t ParentTag;
        uint32_t RowKind;
        uint64_t TextId;
    };
    const EXPECTED cases[] = {
        {0x7806, 0x7000, ROW_KIND_STATIC_TEXT, 4},    {0x7818, 0x7017, ROW_KIND_TAB_STRIP, 0},
        {0x781B, 0x7017, ROW_KIND_PAGE_LIST, 0},      {0x7812, 0x700C, ROW_KIND_HOVER_BUTTON, 199},
        {0x7835, 0x7028, ROW_KIND_HOVER_BUTTON, 529}, {0x7822, 0x7000, ROW_KIND_MONITOR, 0},
        {0x7826, 0x7022, ROW_KIND_STATIC_TEXT, 206},  {0x7809, 0x7008, ROW_KIND_ACTION, 0},
    };
    for (const EXPECTED& c : cases) {
        GUI_NODE* node = FindNodeById(root, c.Id);
        ASSERT_NE(node, nullptr) << std::hex << c.Id;
        EXPECT_EQ(node->Parent->Tag, c.ParentTag) << std::hex << c.Id;
        EXPECT_EQ(node->Data->RowKind, c.RowKind) << std::hex << c.Id;
        EXPECT_EQ(TemplateDataOf(node)->Handler.TextId, c.TextId) << std::hex << c.Id;
        EXPECT_EQ(node->UpdateLevel, UPDATE_RELOAD);
    }
    // Both separators of the bottom bar are built, in table order between the buttons.
    GUI_NODE* bar = FindNodeById(root, 0x782F);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(CountNodes(bar), 6);
    EXPECT_EQ(bar->FirstChild->NextSibling->Id, 0x7833u);

    const GUI_PROPERTY* fill = FindProperty(FindNodeById(root, 0x7822), ATTRIBUTE_BACKGROUND);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->ReadUint32(), PALETTE_PANEL);
    EXPECT_NE(FindProperty(root, ATTRIBUTE_WIDTH), nullptr);
    FreeTemplatePage(root);
}

TEST(PageBuilder, RemovableRecordGoesWhenTheBoardAsks)
{
    PAGE_TEMPLATE page = AdvancedRootTemplate();
    GUI_NODE* root = BuildPageFromLayout(page, true);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(CountNodes(root), 32);
    EXPECT_EQ(FindNodeById(root, 0x7804), nullptr);
    FreeTemplatePage(root);
}

TEST(PageBuilder, HandlerSetsTheFlagAndKeepsTheKind)
{
    LAYOUT_RECORD records[] = {
        {0, 0, 0, NODE_PAGE, 0, 0x10, 0x20},
        {HandlerWord(RecordHandler), 7, 0, NODE_BUTTON, 0x10, 0x11, 0x21},
        {0, 8, 0, NODE_TEXT_ITEM, 0x11, 0x12, 0x22},
        {},
    };
    const SPECIAL_TAG kinds[] = {{0x11, ROW_KIND_ACTION}, {0x12, ROW_KIND_ACTION}};
    PAGE_TEMPLATE page{records, 4, kinds, ROW_KIND_NONE, nullptr, 0, false};
    GUI_NODE* root = BuildPageFromLayout(page, false);
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->HasHandler);
    GUI_NODE* button = FindNodeById(root, 0x21);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->HasHandler);
    EXPECT_EQ(button->Data->RowKind, ROW_KIND_ACTION);
    EXPECT_EQ(TemplateDataOf(button)->Handler.Slot3, &RecordHandler);
    // Text without a handler is static, whatever its tag says.
    EXPECT_EQ(FindNodeById(root, 0x22)->Data->RowKind, ROW_KIND_STATIC_TEXT);
    FreeTemplatePage(root);
}

TEST(PageBuilder, TablesThatCannotFormOneTreeBuildNothing)
{
    struct BAD_TABLE {
        const char* Name;
        LAYOUT_RECORD Records[4];
    };
    const BAD_TABLE tables[] = {
        {"unknown parent", {{0, 0, 0, NODE_PAGE, 0, 0x10, 1}, {0, 0, 0, NODE_PAGE, 0x99, 0x11, 2}, {}, {}}},
        {"own parent", {{0, 0, 0, NODE_PAGE, 0, 0x10, 1}, {0, 0, 0, NODE_PAGE, 0x11, 0x11, 2}, {}, {}}},
        {"loop of parents",
         {{0, 0, 0, NODE_PAGE, 0, 0x10, 1},
          {0, 0, 0, NODE_PAGE, 0x12, 0x11, 2},
          {0, 0, 0, NODE_PAGE, 0x11, 0x12, 3},
          {}}},
        {"root with a parent", {{0, 0, 0, NODE_PAGE, 0x10, 0x10, 1}, {}, {}, {}}},
        {"empty", {{}, {}, {}, {}}},
    };
    for (const BAD_TABLE& table : tables) {
        LAYOUT_RECORD records[4];
        std::copy(std::begin(table.Records), std::end(table.Records), records);
        PAGE_TEMPLATE page{records, 4, {}, ROW_KIND_NONE, nullptr, 0, false};
        EXPECT_EQ(BuildPageFromLayout(page, false), nullptr) << table.Name;
    }
}
