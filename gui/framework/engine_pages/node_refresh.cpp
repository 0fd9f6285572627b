// After a page has widgets its nodes must show current values, the current state of their controls
// (active, grayed, hidden) and the right focusability; after a change the rows that may have moved
// are marked for the next tree update.
#include <algorithm>
#include <cstring>

#include "engine/forms/formset_loading.h"
#include "engine/library/pool.h"
#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/framework/page_tree/page_tree.h"
#include "gui/framework/widget.h"

namespace {

void RaiseLevel(GUI_NODE* node, uint8_t level)
{
    node->UpdateLevel = std::max(node->UpdateLevel, level);
}

// Stores a copy of the value in the data record, replacing the old one.
bool StoreValue(GUI_NODE_DATA* data, const std::vector<uint8_t>& value)
{
    void* copy = AllocPool(value.size());
    if (copy == nullptr) {
        return false;
    }
    std::memcpy(copy, value.data(), value.size());
    (void)FreePoolAndClear(&data->ValueBuffer);
    data->ValueBuffer = copy;
    data->ValueLength = static_cast<uint32_t>(value.size());
    return true;
}

bool SameAsStored(const GUI_NODE_DATA* data, const std::vector<uint8_t>& value)
{
    return data->ValueBuffer != nullptr && data->ValueLength == value.size() &&
           std::memcmp(data->ValueBuffer, value.data(), value.size()) == 0;
}

constexpr uint32_t FOCUSABLE_TEMPLATE_TYPES[] = {
    NODE_BUTTON,   NODE_TOGGLE_SWITCH,  NODE_LIST_BOX,     NODE_EDIT_BOX, NODE_COMBO_BOX, NODE_SELECTABLE_LIST_ITEM,
    NODE_CALENDAR, NODE_ICON_TEXT_ITEM, NODE_IMAGE_BUTTON, NODE_TREE,
};
constexpr uint32_t ROW_KIND_UNFOCUSED_TEMPLATE_A = 0x10017;
constexpr uint32_t ROW_KIND_UNFOCUSED_TEMPLATE_B = 0x10026;

bool IsFocusableNode(GUI_NODE* node)
{
    GUI_NODE_DATA* data = node->Data;
    if (data == nullptr) {
        return false;
    }
    if (data->Class == NODE_CLASS_TEMPLATE_ROW) {
        const bool type = std::find(std::begin(FOCUSABLE_TEMPLATE_TYPES), std::end(FOCUSABLE_TEMPLATE_TYPES),
                                    node->Type) != std::end(FOCUSABLE_TEMPLATE_TYPES);
        return type && data->RowKind != ROW_KIND_UNFOCUSED_TEMPLATE_A && data->RowKind != ROW_KIND_UNFOCUSED_TEMPLATE_B;
    }
    if (data->Class != NODE_CLASS_ENGINE_ROW) {
        return false;
    }
    if (data->RowKind == ROW_KIND_PLAIN_PROMPT) {
        return true;
    }
    const CONTROL_RECORD* control = ControlOf(data);
    if (control == nullptr || (control->Flags & CONTROL_FLAG_READ_ONLY) != 0) {
        return false;
    }
    const UINT16 type = control->ControlType;
    switch (data->RowKind) {
    case ROW_KIND_CONTROL_PROMPT:
        return type == CONTROL_TYPE_SUBMENU || type == CONTROL_TYPE_REFERENCE || type == CONTROL_TYPE_PASSWORD ||
               type == CONTROL_TYPE_ACTION;
    case ROW_KIND_CONTROL_VALUE:
        // Date and time values take the focus so that they can be edited.
        return type != CONTROL_TYPE_TEXT && type != CONTROL_TYPE_SUBTITLE && type != CONTROL_TYPE_ACTION;
    default:
        return false;
    }
}

} // namespace

void ReloadNode(GUI_NODE* node)
{
    if (node->Widget == nullptr) {
        return;
    }
    if (node->EditKind != EDIT_NONE) {
        node->Widget->SetEditKind(node->EditKind);
        NODE_EDIT_DATA edit;
        if (BuildNodeEditData(node, edit)) {
            node->Widget->SetEditData(edit);
        }
    }
    ReloadNodeValue(node);
    UpdateNodeFocusable(node);
    RefreshNodeState(node);
}

void ReloadNodeValue(GUI_NODE* node)
{
    if (node->ValueKind == 0 || node->Data == nullptr) {
        return;
    }
    const std::vector<uint8_t> value = GetNodeValue(node->Data);
    if (node->Widget != nullptr && !value.empty()) {
        node->Widget->SetValueKind(node->ValueKind);
        node->Widget->SetItems(value);
    }
}

uint8_t ComputeNodeState(GUI_NODE_DATA* data)
{
    const CONTROL_RECORD* control = nullptr;
    if (data != nullptr && data->Class == NODE_CLASS_ENGINE_ROW) {
        switch (data->RowKind) {
        case ROW_KIND_CONTROL_PROMPT:
        case ROW_KIND_CONTROL_HELP:
        case ROW_KIND_CONTROL_VALUE:
        case ROW_KIND_SETTING_ROW:
        case ROW_KIND_PLAIN_PROMPT:
        case ROW_KIND_BOARD_LINE:
            control = ControlOf(data);
            break;
        default:
            break;
        }
    }
    if (control == nullptr) {
        return VIEW_ACTIVE;
    }
    // 1 and 2 hide (suppressed, disabled); inconsistent and no-submit rows stay active, their checks
    // speak when the page is left.
    constexpr UINT8 STATE_DISABLED = 2;
    const UINT8 state = EvaluateControlState(*control);
    if (state == CONTROL_STATE_VISIBLE) {
        return (control->Flags & CONTROL_FLAG_READ_ONLY) != 0 ? VIEW_INACTIVE : VIEW_ACTIVE;
    }
    if (state == CONTROL_STATE_SUPPRESSED || state == STATE_DISABLED) {
        return VIEW_HIDDEN;
    }
    return state == CONTROL_STATE_GRAYED ? VIEW_INACTIVE : VIEW_ACTIVE;
}

void RefreshNodeState(GUI_NODE* node)
{
    const uint8_t state = node->Data != nullptr ? ComputeNodeState(node->Data) : uint8_t{VIEW_ACTIVE};
    if (node->Data != nullptr) {
        node->Data->ViewState = state;
    }
    if (node->Widget != nullptr) {
        node->Widget->SetState(state);
        node->Widget->RegisterFocus();
    }
}

void UpdateNodeFocusable(GUI_NODE* node)
{
    if (node->Widget != nullptr) {
        node->Widget->SetFocusable(IsFocusableNode(node));
    }
}

void RefreshNodeItems(GUI_NODE* node)
{
    if (node == nullptr) {
        return;
    }
    if (node->EditKind != EDIT_NONE || node->Type == NODE_SETTING_ROW) {
        RaiseLevel(node, UPDATE_RELOAD);
    }
    if (node->Type == NODE_SETUP_PAGE && node->UpdateLevel == UPDATE_NONE) {
        node->UpdateLevel = UPDATE_STATE;
    }
    if (node->ValueKind != 0 && node->Data != nullptr) {
        const std::vector<uint8_t> value = GetNodeValue(node->Data);
        if (!value.empty() && StoreValue(node->Data, value)) {
            RaiseLevel(node, UPDATE_ITEMS);
        }
    }
    for (GUI_NODE* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
        RefreshNodeItems(child);
    }
}

GUI_NODE* FindControlGroupNode(GUI_NODE* node)
{
    if (node == nullptr) {
        return nullptr;
    }
    if (node->Data != nullptr && node->Data->RowKind == ROW_KIND_CONTROL_GROUP) {
        return node;
    }
    for (GUI_NODE* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
        GUI_NODE* found = FindControlGroupNode(child);
        if (found != nullptr && (found->Widget == nullptr || found->Widget->GetElement()->IsVisible())) {
            return found;
        }
    }
    return nullptr;
}

void RefreshGroupRow(GUI_NODE* row, bool reloadValues)
{
    if (row == nullptr || row->Data == nullptr || row->Data->RowKind != ROW_KIND_SETTING_ROW) {
        return;
    }
    const uint8_t state = ComputeNodeState(row->Data);
    if (state != row->Data->ViewState) {
        row->Data->ViewState = state;
        RaiseLevel(row, UPDATE_STATE);
    }
    for (GUI_NODE* child = row->FirstChild; child != nullptr; child = child->NextSibling) {
        GUI_NODE_DATA* data = child->Data;
        if (data == nullptr) {
            continue;
        }
        if (data->ViewState != state) {
            data->ViewState = state;
            RaiseLevel(child, UPDATE_STATE);
        }
        const bool read =
            (reloadValues && data->RowKind == ROW_KIND_CONTROL_PROMPT) || data->RowKind == ROW_KIND_CONTROL_VALUE;
        if (!read || child->ValueKind == 0) {
            continue;
        }
        const std::vector<uint8_t> value = GetNodeValue(data);
        if (value.empty()) {
            continue;
        }
        if (SameAsStored(data, value)) {
            // An option list may have gained or lost options even when its index stayed.
            if (child->Id == NODE_ID_ONE_OF_VALUE) {
                RaiseLevel(child, UPDATE_RELOAD);
            }
            continue;
        }
        if (StoreValue(data, value)) {
            RaiseLevel(child, UPDATE_ITEMS);
        }
    }
}

void RefreshGroupRows(GUI_NODE* node)
{
    if (node != nullptr && node->Data != nullptr && node->Data->RowKind == ROW_KIND_PAGE_BODY) {
        node = FindControlGroupNode(node);
    }
    if (node == nullptr || node->Data == nullptr || node->Data->Class != NODE_CLASS_ENGINE_ROW) {
        return;
    }
    for (GUI_NODE* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
        RefreshGroupRow(child, true);
    }
}

void RefreshAfterValueChange()
{
    GUI_NODE* shown = GetLastShownPage();
    if (gPageRebuildPending) {
        gPageRebuildPending = false;
        RefreshNodeItems(gAdvancedRoot);
    } else if (shown != nullptr && shown == gAdvancedRoot) {
        RefreshGroupRows(gCurrentFormPage);
    } else if (shown != nullptr) {
        RefreshGroupRows(shown->FirstChild);
    }
    if (shown != nullptr) {
        UpdateNodeTree(shown);
    }
}

void MarkOptionRowsForReload(GUI_NODE* node)
{
    for (; node != nullptr; node = node->NextSibling) {
        if (node->EditKind != EDIT_NONE && node->Id == NODE_ID_ONE_OF_VALUE) {
            RaiseLevel(node, UPDATE_RELOAD);
        }
        MarkOptionRowsForReload(node->FirstChild);
    }
}

void MarkNumericRowsForReload(GUI_NODE* node)
{
    if (node == nullptr) {
        return;
    }
    if (node->EditKind != EDIT_NONE && node->Id == NODE_ID_EDIT_VALUE) {
        RaiseLevel(node, UPDATE_RELOAD);
        if (node->Parent != nullptr) {
            RaiseLevel(node->Parent, UPDATE_ITEMS);
        }
    }
    for (GUI_NODE* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
        MarkNumericRowsForReload(child);
    }
}

bool RefreshTimedRows(GUI_NODE* node)
{
    if (node == nullptr) {
        return false;
    }
    bool changed = false;
    GUI_NODE_DATA* data = node->Data;
    if (data != nullptr && data->RefreshCountdown != 0 && --data->RefreshCountdown == 0) {
        const CONTROL_RECORD* control = ControlOf(data);
        if (control != nullptr) {
            data->RefreshCountdown = data->RefreshPeriod != 0 ? data->RefreshPeriod : RefreshTicksOf(*control);
            const std::vector<uint8_t> value = GetNodeValue(data);
            if (!value.empty() && !SameAsStored(data, value) && StoreValue(data, value)) {
                RaiseLevel(node, UPDATE_ITEMS);
                changed = true;
            }
        }
    }
    for (GUI_NODE* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
        changed = RefreshTimedRows(child) || changed;
    }
    return changed;
}
