/*
 * Builds rows of labels and values from constant tables under one node of the advanced root, then
 * fills the values from the board's readings. Build and refresh are tied by order alone: the build
 * appends the value nodes in table order, and the refresh collects them in tree order and walks
 * the same tables beside them. A timer repeats the refresh from the first start call until the
 * stop call, which must come before the tree is freed.
 */
#include "gui/pages/advanced_monitor.h"

#include <span>
#include <string_view>
#include <vector>

#include "board/info/board_info.h"
#include "efi_globals.h"
#include "gui/framework/animation.h"
#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/pages/advanced_root.h"
#include "gui/pages/page_builder.h"
#include "gui/widgets/leaves/text_item.h"
#include "gui/widgets/node_widget.h"

namespace {

constexpr uint32_t MONITOR_ITEMS_ID = 0x7823;
constexpr uint32_t DIVIDER_ID = 0x782E;
constexpr uint32_t GROUP_TITLE_ROW_ID = 0x7824;
constexpr uint32_t GROUP_TITLE_ID = 0x7827;
constexpr uint32_t ITEM_ROW_ID = 0x7828;
constexpr uint32_t LAST_ITEM_ROW_ID = 0x7829;
constexpr uint32_t LABEL_ID = 0x782A;
constexpr uint32_t LAST_LABEL_ID = 0x782B;
// The refresh finds the value nodes by this id and LAST_VALUE_ID, so no other child of a row may
// carry either.
constexpr uint32_t VALUE_ID = 0x782C;
constexpr uint32_t LAST_VALUE_ID = 0x782D;
constexpr uint32_t VALUE_KIND_TEXT = 105;

// The board's overview item for a value the board does not measure.
constexpr UINTN NOT_MEASURED = ~UINTN{0};

// Label and Value are string ids. FillTemplateTexts writes both strings each time the root is
// shown, so the Value string stands until a reading replaces it.
struct MONITOR_ITEM {
    uint16_t Label;
    uint16_t Value;
    // The board's overview item that tells the value.
    UINTN BoardItem;
};
struct MONITOR_GROUP {
    uint16_t Title;
    std::span<const MONITOR_ITEM> Items;
};

// Five items make an odd group: the first four take ITEM_ROW_ID and the fifth, 214 and 215, takes
// LAST_ITEM_ROW_ID. The unmeasured third item still gets a row and a value node.
constexpr MONITOR_ITEM CPU_ITEMS[] = {{208, 209, BoardInfoCpuClock},
                                      {210, 211, BoardInfoCpuTemperature},
                                      {212, 213, NOT_MEASURED},
                                      {216, 217, BoardInfoMultiplier},
                                      {214, 215, BoardInfoCoreVoltage}};
constexpr MONITOR_ITEM MEMORY_ITEMS[] = {
    {219, 220, BoardInfoMemoryClock}, {221, 223, BoardInfoDramVoltage}, {225, 226, BoardInfoMemorySize}};
constexpr MONITOR_ITEM RAIL_ITEMS[] = {
    {228, 229, BoardInfo12vRail}, {230, 231, BoardInfo5vRail}, {232, 233, BoardInfo3v3Rail}};
constexpr MONITOR_GROUP GROUPS[] = {{207, CPU_ITEMS}, {218, MEMORY_ITEMS}, {227, RAIL_ITEMS}};

// Returns NULL, with nothing appended, when the node cannot be made. A textId of 0 makes a node
// without text, which FillTemplateTexts passes over.
GUI_NODE* AppendRow(GUI_NODE* parent, uint32_t type, uint32_t id, uint32_t textId)
{
    GUI_NODE* node = NewTemplateRow(type, id, textId != 0 ? uint32_t{ROW_KIND_TEXT} : uint32_t{ROW_KIND_NONE});
    if (node == nullptr) {
        return nullptr;
    }
    TemplateDataOf(node)->Handler.TextId = textId;
    if (textId != 0) {
        node->ValueKind = VALUE_KIND_TEXT;
        node->EditKind = EDIT_TEXT_LIMITS;
    }
    AppendChildNode(parent, node);
    return node;
}

// The sensors are read again every two seconds while the root is shown.
constexpr int32_t REFRESH_TICKS = 20;

class CMonitorRefresh : public ITimerCallback {
public:
    void OnTimer() override { ShowHardwareMonitorValues(); }
};

// Has static lifetime, since the timer manager is given its address.
CMonitorRefresh gMonitorRefresh;
uint32_t gMonitorTimer = CTimerManager::NO_TIMER;

} // namespace

void StartHardwareMonitorRefresh()
{
    // Each showing of the root comes here. A second timer would overwrite the handle of the first,
    // which could then no longer be removed.
    if (gMonitorTimer == CTimerManager::NO_TIMER) {
        gMonitorTimer = GetTimerManager().AddCallbackTimer(&gMonitorRefresh, REFRESH_TICKS);
    }
}

void StopHardwareMonitorRefresh()
{
    if (gMonitorTimer != CTimerManager::NO_TIMER) {
        GetTimerManager().RemoveTimer(gMonitorTimer);
        // Lets a later start add a timer again and makes a repeated stop do nothing.
        gMonitorTimer = CTimerManager::NO_TIMER;
    }
}

void BuildHardwareMonitorPanel()
{
    GUI_NODE* items = gAdvancedRootNode != nullptr ? FindNodeById(gAdvancedRootNode, MONITOR_ITEMS_ID) : nullptr;
    if (items == nullptr) {
        return;
    }
    bool first = true;
    for (const MONITOR_GROUP& group : GROUPS) {
        if (group.Items.empty()) {
            continue;
        }
        // A divider stands before every group but the first, so three groups get two.
        if (!first) {
            (void)AppendRow(items, NODE_DUAL_PANE_ITEM, DIVIDER_ID, 0);
        }
        first = false;
        if (GUI_NODE* title = AppendRow(items, NODE_SETTING_ROW, GROUP_TITLE_ROW_ID, 0)) {
            (void)AppendRow(title, NODE_TEXT_ITEM, GROUP_TITLE_ID, group.Title);
        }
        // An odd group's last item takes the full width.
        const bool odd = group.Items.size() % 2 != 0;
        for (size_t i = 0; i < group.Items.size(); ++i) {
            // With three items only i = 2 gives 3 == 3 and is last; in an even group no item is.
            const bool last = odd && i + 1 == group.Items.size();
            GUI_NODE* row = AppendRow(items, NODE_SETTING_ROW, last ? LAST_ITEM_ROW_ID : ITEM_ROW_ID, 0);
            if (row == nullptr) {
                return;
            }
            (void)AppendRow(row, NODE_TEXT_ITEM, last ? LAST_LABEL_ID : LABEL_ID, group.Items[i].Label);
            (void)AppendRow(row, NODE_TEXT_ITEM, last ? LAST_VALUE_ID : VALUE_ID, group.Items[i].Value);
        }
    }
    ApplyStyleTable(items, AdvancedRootStyles());
}

void ShowHardwareMonitorValues()
{
    GUI_NODE* items = gAdvancedRootNode != nullptr ? FindNodeById(gAdvancedRootNode, MONITOR_ITEMS_ID) : nullptr;
    if (items == nullptr || gBoardUiConfig.FormatBoardInfo == nullptr) {
        return;
    }
    // The value nodes stand in the order of the groups' items.
    std::vector<GUI_NODE*> values;
    // Value nodes are grandchildren of the items node. They are gathered anew on each call, so no
    // node pointer outlives a page.
    for (GUI_NODE* row = items->FirstChild; row != nullptr; row = row->NextSibling) {
        for (GUI_NODE* child = row->FirstChild; child != nullptr; child = child->NextSibling) {
            if (child->Id == VALUE_ID || child->Id == LAST_VALUE_ID) {
                values.push_back(child);
            }
        }
    }
    size_t next = 0;
    for (const MONITOR_GROUP& group : GROUPS) {
        for (const MONITOR_ITEM& item : group.Items) {
            // If the build ended early there are fewer nodes than items, and the items beyond them
            // are skipped.
            GUI_NODE* node = next < values.size() ? values[next] : nullptr;
            // Counts before any skip: the unmeasured item at index 2 uses up its node, so the
            // multiplier still meets the node at index 3.
            ++next;
            if (node == nullptr || node->Widget == nullptr || item.BoardItem == NOT_MEASURED) {
                continue;
            }
            CHAR16* text = nullptr;
            UINT64 raw = 0;
            // A value the board cannot tell keeps the text it shows.
            if (EFI_ERROR(gBoardUiConfig.FormatBoardInfo(item.BoardItem, &text, &raw)) || text == nullptr) {
                continue;
            }
            size_t length = 0;
            while (text[length] != 0) {
                ++length;
            }
            // Only a changed value is drawn again.
            const std::u16string_view told(reinterpret_cast<const char16_t*>(text), length);
            // The type is tested first because the cast holds only for a text item; a node of
            // another type is set on every refresh.
            if (node->Type != NODE_TEXT_ITEM || static_cast<CTextItem*>(node->Widget)->GetText() != told) {
                const auto* bytes = reinterpret_cast<const uint8_t*>(text);
                // The size is in bytes and includes the terminator: a text of two characters gives
                // (2 + 1) * 2 = 6.
                node->Widget->SetItems(std::span<const uint8_t>(bytes, (length + 1) * sizeof(CHAR16)));
            }
            (void)gBS->FreePool(text);
        }
    }
}
