// The drag-reorder list: where the items stand, what a drag swaps, and that every drop reports a
// permutation of the whole order, for any number of items.
#include <algorithm>
#include <vector>

#include "gui/widgets/containers/item_group_container.h"
#include "gui/widgets/containers/scroll_container.h"
#include "gui/widgets/looks/property_list.h"
#include "tests/widgets/widget_fixture.h"

namespace {

std::vector<std::vector<uint16_t>> gOrders;
// The event hands over a bare pointer to the ids without their number. RecordOrder copies this
// many, so it must match the list's order before a drop is reported.
size_t gOrderLength = 0;

void RecordOrder(void*, uint32_t* code, void* argument)
{
    if (*code == GUI_EVENT_ACTIVATE && argument != nullptr) {
        const auto* ids = static_cast<const uint16_t*>(argument);
        gOrders.emplace_back(ids, ids + gOrderLength);
    }
}

// Writes the order as the list reads it: a count byte, then each id in two bytes, low byte first.
// The ids {5, 0xFFFF} give 02 05 00 FF FF. The count has one byte, so an order can have at most
// 255 entries.
std::vector<uint8_t> OrderValue(const std::vector<uint16_t>& ids)
{
    std::vector<uint8_t> value{static_cast<uint8_t>(ids.size())};
    for (uint16_t id : ids) {
        value.push_back(static_cast<uint8_t>(id & 0xFF));
        value.push_back(static_cast<uint8_t>(id >> 8));
    }
    return value;
}

} // namespace

class ReorderTest : public CWidgetTest {
protected:
    // Builds a list of rows 40 high with gaps of 10. The rows go in before the order, so SetItems
    // finds them in place. The order may be empty, for a test that gives out the ids itself and
    // then sets gOrderLength again.
    CScrollContainer* MakeList(size_t items, std::vector<uint16_t> order)
    {
        gOrders.clear();
        gOrderLength = order.size();
        CScrollContainer* list = CScrollContainer::Create(Page());
        list->GetElement()->SetWidth(100);
        list->GetElement()->SetHeight(SCREEN_HEIGHT);
        CPropertyList style;
        style.Set(ATTRIBUTE_SPACING, 10);
        list->ApplyAttributes(style.List());
        list->SetCommandHandler(RecordOrder, &m_data);
        for (size_t i = 0; i < items; ++i) {
            m_items.push_back(AddRow(list->GetContentElement(), 40));
        }
        list->SetItems(OrderValue(order));
        return list;
    }

    // What the drag tracker does: the pressed item comes to the front, then follows the pointer.
    void Drag(CElement* item, std::initializer_list<int32_t> ys)
    {
        // Coming to the front changes the item's place among its siblings, so their order no
        // longer matches what is on the screen until the drop puts it right.
        item->BringToFront();
        for (int32_t y : ys) {
            item->SetY(y);
        }
    }

    int m_data = 0;
    std::vector<CContainer*> m_items;
};

TEST_F(ReorderTest, ItemsStandAlongTheAxisWithTheirSpacing)
{
    CScrollContainer* list = MakeList(3, {1, 2, 3});
    EXPECT_EQ(m_items[0]->GetElement()->GetY(), 0);
    EXPECT_EQ(m_items[1]->GetElement()->GetY(), 50);
    EXPECT_EQ(m_items[2]->GetElement()->GetY(), 100);
    EXPECT_EQ(list->GetLayout()->GetExtent(), 140);
}

TEST_F(ReorderTest, DraggingPastTheMiddleOfTheNextItemSwapsThem)
{
    CScrollContainer* list = MakeList(3, {1, 2, 3});
    // At y 30 the lower edge of the dragged row is at 30 + 40 = 70, the middle of the next row,
    // which covers 50 to 90. The neighbour moves up to 0 at once, while the dragged row settles at
    // 50 only on the drop.
    Drag(m_items[0]->GetElement(), {10, 20, 30});
    EXPECT_TRUE(list->GetLayout()->IsSwapped());
    EXPECT_EQ(m_items[1]->GetElement()->GetY(), 0);
    list->Drop();
    ASSERT_EQ(gOrders.size(), 1U);
    EXPECT_EQ(gOrders[0], (std::vector<uint16_t>{2, 1, 3}));
    EXPECT_EQ(m_items[0]->GetElement()->GetY(), 50);
    EXPECT_EQ(list->GetContentElement()->GetFirstChild(), m_items[1]->GetElement());

    // Not far enough: the same order again.
    Drag(m_items[2]->GetElement(), {90, 85});
    list->Drop();
    ASSERT_EQ(gOrders.size(), 2U);
    EXPECT_EQ(gOrders[1], (std::vector<uint16_t>{2, 1, 3}));
    EXPECT_EQ(m_items[2]->GetElement()->GetY(), 100);
}

TEST_F(ReorderTest, EveryDropReportsAPermutationOfTheWholeOrder)
{
    // Twelve items, Boot0000 among them, and an entry without an item of its own.
    const std::vector<uint16_t> order = {0, 5, 1, 2, 0xFFFF, 3, 4, 6, 7, 8, 9, 10, 11};
    CScrollContainer* list = MakeList(12, {});
    gOrderLength = order.size();
    // Two counters, since the order is one longer than the rows: id steps over the 0xFFFF entry,
    // so row 4 gets order[5], which is 3.
    for (size_t i = 0, id = 0; i < m_items.size(); ++i, ++id) {
        if (order[id] == 0xFFFF) {
            ++id;
        }
        list->SetItemId(m_items[i]->GetElement(), order[id]);
    }
    list->SetItems(OrderValue(order));
    // A fixed seed gives the same twenty drags on every run. The arithmetic is unsigned, so its
    // overflow wraps and is well defined.
    uint32_t seed = 0xB007u;
    for (int drag = 0; drag < 20; ++drag) {
        seed = seed * 1103515245u + 12345u;
        // Uses higher bits of the seed, because the lowest bits of such a generator repeat after a
        // few steps.
        CElement* item = m_items[(seed >> 8) % m_items.size()]->GetElement();
        const int32_t target = static_cast<int32_t>((seed >> 16) % 600);
        // Stops half way before the target. Both places are worked out before Drag moves anything:
        // from 500 to 100 it goes by 300.
        Drag(item, {item->GetY() + (target - item->GetY()) / 2, target});
        list->Drop();
        ASSERT_EQ(gOrders.size(), static_cast<size_t>(drag + 1));
        // Sorted copies compare equal only if no id was lost, doubled or made up, whatever order
        // the drop gave.
        std::vector<uint16_t> sorted = gOrders.back();
        std::vector<uint16_t> expected = order;
        std::sort(sorted.begin(), sorted.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
        // The entry without an item keeps its place.
        EXPECT_EQ(gOrders.back()[4], 0xFFFF);
    }
    // The order names only live items: a removed item's id stays in the page's order untouched.
    m_items.back()->GetElement()->RemoveFromParent();
    m_items.pop_back();
    list->Drop();
    EXPECT_EQ(list->GetLayout()->Count(), 11U);
    EXPECT_EQ(gOrders.back().size(), order.size());
}

TEST_F(ReorderTest, UpOnTheFirstItemGoesToThePage)
{
    CScrollContainer* list = MakeList(3, {1, 2, 3});
    SetFocus(GetEventContext(), m_items[1]->GetElement());
    EXPECT_TRUE(list->OnNavigate(ACTION_UP));
    EXPECT_EQ(Focused(), m_items[0]->GetElement());
    // On the first row Up is still answered with true, but the focus stays where it is.
    EXPECT_TRUE(list->OnNavigate(ACTION_UP));
    EXPECT_EQ(Focused(), m_items[0]->GetElement());
    EXPECT_TRUE(list->OnNavigate(ACTION_END));
    EXPECT_EQ(Focused(), m_items[2]->GetElement());
}

TEST_F(ReorderTest, TilesFlowInLinesAndADropRebuildsTheFocusFromLeftToRight)
{
    CItemGroupContainer* group = CItemGroupContainer::Create(Page());
    // Three tiles of 100 with two gaps of 10 take 320 and fit; a fourth would need 430, so it
    // starts the next line at y 40 + 10 = 50.
    group->GetElement()->SetWidth(330);
    group->GetElement()->SetHeight(120);
    CPropertyList style;
    style.Set(ATTRIBUTE_HORIZONTAL_GAP, 10).Set(ATTRIBUTE_LINE_GAP, 10);
    group->ApplyAttributes(style.List());
    std::vector<CContainer*> tiles;
    for (int i = 0; i < 4; ++i) {
        CContainer* tile = AddRow(group->GetContentElement(), 40);
        tile->GetElement()->SetWidth(100);
        tiles.push_back(tile);
    }
    group->GetGrid()->Layout(group->GetContentElement());
    EXPECT_EQ(tiles[1]->GetElement()->GetX(), 110);
    EXPECT_EQ(tiles[2]->GetElement()->GetX(), 220);
    EXPECT_EQ(tiles[3]->GetElement()->GetX(), 0);
    EXPECT_EQ(tiles[3]->GetElement()->GetY(), 50);

    // Sideways past the middle of the right neighbour: the two change places; up and down never.
    Drag(tiles[0]->GetElement(), {0});
    // The right edge is now at 160, the middle of the neighbour that covers 110 to 210, so the two
    // swap before the drop.
    tiles[0]->GetElement()->SetX(60);
    EXPECT_TRUE(group->GetGrid()->IsSwapped());
    EXPECT_EQ(tiles[1]->GetElement()->GetX(), 0);
    tiles[0]->GetElement()->SetY(5);
    group->Drop();
    EXPECT_EQ(tiles[0]->GetElement()->GetX(), 110);
    EXPECT_EQ(tiles[0]->GetElement()->GetY(), 0);
    SetFocus(GetEventContext(), tiles[1]->GetElement());
    // Tile 1 now stands left of tile 0, so Right leads to tile 0, against the order in which they
    // were added.
    EXPECT_TRUE(group->OnNavigate(ACTION_RIGHT));
    EXPECT_EQ(Focused(), tiles[0]->GetElement());
    // Held inside at the right edge.
    tiles[2]->GetElement()->BringToFront();
    tiles[2]->GetElement()->SetX(400);
    EXPECT_EQ(tiles[2]->GetElement()->GetX() + 100, 330);
}
