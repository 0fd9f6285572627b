// Engine controls as setting rows: the widget, value and edit kinds of a control, and the one row
// builder through which every page turns a control into a row of prompt and value.
#include <new>
#include <string_view>

#include "efi_globals.h"

#include "engine/forms/formset_loading.h"
#include "engine/forms/ifr.h"
#include "engine/forms/opcode_access.h"
#include "engine/strings/hii_strings.h"
#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/framework/engine_pages/special_controls.h"

namespace {

enum ENGINE_VALUE_KIND : uint32_t {
    VALUE_KIND_UNSIGNED_8 = 101,
    VALUE_KIND_TEXT = 105,
    VALUE_KIND_OPTION = 106,
    VALUE_KIND_BOOLEAN = 107,
    VALUE_KIND_DATE = 108,
    VALUE_KIND_TIME = 109,
    VALUE_KIND_SIGNED_8 = 110,
    VALUE_KIND_PASSWORD = 114,
};

constexpr size_t NUMERIC_FLAGS_OFFSET = 13;
constexpr uint8_t NUMERIC_DISPLAY_MASK = 0x30;
constexpr uint8_t OPCODE_LENGTH_MASK = 0x7F;

// The steps of 1, 2, 4 and 8 bytes.
uint32_t WidthStep(UINT16 width)
{
    return width <= 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3;
}

bool IsSignedDisplay(const CONTROL_RECORD& control)
{
    const auto* op = reinterpret_cast<const UINT8*>(control.Opcode);
    if (op == nullptr || op[0] != IFR_NUMERIC || (op[1] & OPCODE_LENGTH_MASK) <= NUMERIC_FLAGS_OFFSET) {
        return false;
    }
    return (op[NUMERIC_FLAGS_OFFSET] & NUMERIC_DISPLAY_MASK) == 0;
}

struct CONTROL_WIDGET {
    uint32_t ValueKind;
    uint32_t EditKind;
    uint32_t NodeType;
    uint32_t NodeId;
    bool Handler;
};

} // namespace

void MapControlToWidget(GUI_NODE* node, const CONTROL_RECORD& control)
{
    CONTROL_WIDGET w{};
    const UINT16 width = GetQuestionWidth(reinterpret_cast<const UINT8*>(control.Opcode));
    switch (control.ControlType) {
    case CONTROL_TYPE_SUBMENU:
    case CONTROL_TYPE_REFERENCE:
    case CONTROL_TYPE_ACTION:
        w = {VALUE_KIND_TEXT, EDIT_TEXT_LIMITS, NODE_TEXT_ITEM, NODE_ID_SUBMENU_PROMPT, true};
        break;
    case CONTROL_TYPE_ACTION_PROMPT:
        w = {VALUE_KIND_TEXT, EDIT_TEXT_LIMITS, NODE_TEXT_ITEM, NODE_ID_PROMPT, false};
        break;
    case CONTROL_TYPE_TEXT:
        w = {VALUE_KIND_TEXT, EDIT_NONE, NODE_TEXT_ITEM, NODE_ID_TEXT_VALUE, false};
        break;
    // Dates and times take a handler and the focus, so that they can be edited like the rest.
    case CONTROL_TYPE_DATE:
        w = {VALUE_KIND_DATE, EDIT_TEXT_LIMITS, NODE_DATE_PICKER, NODE_ID_DATE_VALUE, true};
        break;
    case CONTROL_TYPE_TIME:
        w = {VALUE_KIND_TIME, EDIT_TEXT_LIMITS, NODE_TIME_PICKER, NODE_ID_TIME_VALUE, true};
        break;
    case CONTROL_TYPE_ONE_OF:
        w = {VALUE_KIND_OPTION, EDIT_OPTION_LIST, NODE_COMBO_BOX, NODE_ID_ONE_OF_VALUE, true};
        break;
    case CONTROL_TYPE_CHECKBOX:
    case CONTROL_TYPE_GUID_CHECKBOX:
        w = {VALUE_KIND_BOOLEAN, EDIT_NONE, NODE_TOGGLE_SWITCH, NODE_ID_CHECKBOX_VALUE, true};
        break;
    case CONTROL_TYPE_NUMERIC: {
        const bool isSigned = IsSignedDisplay(control);
        const uint32_t step = WidthStep(width);
        w = {(isSigned ? VALUE_KIND_SIGNED_8 : VALUE_KIND_UNSIGNED_8) + step,
             (isSigned ? EDIT_SIGNED_8 : EDIT_UNSIGNED_8) + step, NODE_EDIT_BOX, NODE_ID_EDIT_VALUE, true};
        break;
    }
    case CONTROL_TYPE_PASSWORD:
        w = {VALUE_KIND_PASSWORD, EDIT_TEXT_LIMITS, NODE_EDIT_BOX, NODE_ID_PASSWORD_VALUE, true};
        break;
    case CONTROL_TYPE_STRING:
        w = {VALUE_KIND_TEXT, EDIT_TEXT_LIMITS, NODE_EDIT_BOX, NODE_ID_EDIT_VALUE, true};
        break;
    default:
        return;
    }
    node->ValueKind = w.ValueKind;
    node->EditKind = w.EditKind;
    node->Type = w.NodeType;
    node->Id = w.NodeId;
    node->HasHandler = w.Handler;
    if (control.ControlType == CONTROL_TYPE_ONE_OF || control.ControlType == CONTROL_TYPE_CHECKBOX) {
        node->UpdateLevel = UPDATE_RELOAD;
    }
    if (control.ControlType == CONTROL_TYPE_ONE_OF && node->Data != nullptr) {
        BuildOptionVector(node->Data);
    }
}

GUI_NODE* AppendEngineNode(GUI_NODE* parent, uint32_t type, uint32_t id, ENGINE_NODE_DATA* data)
{
    auto* node = new (std::nothrow) GUI_NODE;
    if (node == nullptr) {
        delete data;
        return nullptr;
    }
    node->Type = type;
    node->Id = id;
    node->Data = data != nullptr ? &data->Node : nullptr;
    node->UpdateLevel = UPDATE_RELOAD;
    if (parent != nullptr) {
        AppendChildNode(parent, node);
    }
    return node;
}

UINT16 FindPageByKey(UINT16 formId)
{
    CFormTables* tables = EngineTables();
    if (tables == nullptr) {
        return UINT16_MAX;
    }
    for (UINT16 p = 0; p < tables->PageCount(); ++p) {
        const PAGE_BUILD* page = tables->Page(p);
        if (page->Header.HiiHandle != 0 && page->Header.HiiHandle != PAGE_HANDLE_REMOVING &&
            page->Header.FormId == formId) {
            return p;
        }
    }
    return UINT16_MAX;
}

namespace {

UINT32 RowControlOffset(const GUI_NODE* row)
{
    const ENGINE_NODE_DATA* data = row != nullptr ? EngineDataOf(row->Data) : nullptr;
    return data != nullptr ? data->ControlOffset : UINT32_MAX;
}

UINT32 RowTemplateOffset(const GUI_NODE* row)
{
    const ENGINE_NODE_DATA* data = row != nullptr ? EngineDataOf(row->Data) : nullptr;
    return data != nullptr ? data->TemplateOffset : UINT32_MAX;
}

// Takes the rows that an earlier expansion made from the template off the group, from the cursor
// on; the first row after them.
GUI_NODE* RemoveTemplateRows(GUI_NODE* group, GUI_NODE* cursor, UINT32 templateOffset)
{
    while (cursor != nullptr && RowTemplateOffset(cursor) == templateOffset) {
        GUI_NODE* next = cursor->NextSibling;
        DestroyNodeWidgets(cursor);
        RemoveChildNode(group, cursor);
        FreeEngineTree(cursor);
        cursor = next;
    }
    return cursor;
}

} // namespace

void AttachControlsToRows(GUI_NODE* pageNode, const STYLE_PROPERTY* rowStyles)
{
    gRowsRebuilt = false;
    GUI_NODE* group = FindControlGroupNode(pageNode);
    CFormTables* tables = EngineTables();
    const ENGINE_NODE_DATA* pageData = pageNode != nullptr ? EngineDataOf(pageNode->Data) : nullptr;
    const PAGE_BUILD* page = tables != nullptr && pageData != nullptr ? tables->Page(pageData->PageNumber) : nullptr;
    if (group == nullptr || page == nullptr) {
        return;
    }
    // The rows follow the page's controls in order, after the title row; each template's rows are
    // made again from the items of the moment, in the template's place.
    GUI_NODE* cursor = group->FirstChild;
    if (cursor != nullptr && cursor->Id == NODE_ID_PAGE_HEADER) {
        cursor = cursor->NextSibling;
    }
    bool expanded = false;
    const std::vector<UINT32> controls = page->Controls;
    for (UINT32 offset : controls) {
        const CONTROL_RECORD* control = tables->Control(offset);
        if (control == nullptr) {
            continue;
        }
        if (!IsTemplateControl(*control)) {
            if (cursor != nullptr && RowControlOffset(cursor) == offset) {
                cursor = cursor->NextSibling;
            }
            continue;
        }
        cursor = RemoveTemplateRows(group, cursor, offset);
        GUI_NODE holder;
        ExpandSpecialControl(&holder, offset, pageData->PageNumber, pageData->FormId);
        while (GUI_NODE* row = holder.FirstChild) {
            RemoveChildNode(&holder, row);
            ApplyStyleTable(row, rowStyles);
            InsertChildNodeBefore(group, row, cursor);
        }
        expanded = true;
    }
    if (expanded) {
        gRowsRebuilt = true;
        pageNode->UpdateLevel = UPDATE_REBUILD;
    }
}

namespace {

constexpr char16_t SEPARATOR_PROMPT[] = u":--:";
constexpr UINT8 IFR_SUBTITLE_OPCODE = IFR_SUBTITLE;

bool IsSeparatorPrompt(const CONTROL_RECORD& control)
{
    if (control.ControlType != CONTROL_TYPE_TEXT) {
        return false;
    }
    CHAR16* text = GetHiiString(reinterpret_cast<EFI_HII_HANDLE>(control.HiiHandle),
                                GetQuestionPrompt(reinterpret_cast<const UINT8*>(control.Opcode)), nullptr);
    if (text == nullptr) {
        return false;
    }
    const bool separator = std::u16string_view(reinterpret_cast<const char16_t*>(text)) == SEPARATOR_PROMPT;
    (void)gBS->FreePool(text);
    return separator;
}

uint32_t RowIdOf(const CONTROL_RECORD& control, bool subtitle)
{
    switch (control.ControlType) {
    case CONTROL_TYPE_SUBTITLE:
    case CONTROL_TYPE_TEXT:
        return NODE_ID_PLAIN_ROW;
    case CONTROL_TYPE_DATE:
    case CONTROL_TYPE_TIME:
        return NODE_ID_DATE_TIME_ROW;
    case CONTROL_TYPE_SUBMENU:
    case CONTROL_TYPE_REFERENCE:
        return NODE_ID_SUBMENU_ROW;
    default:
        return subtitle ? NODE_ID_PLAIN_ROW : NODE_ID_SETTING_ROW;
    }
}

bool IsButtonPrompt(UINT16 type)
{
    return type == CONTROL_TYPE_SUBMENU || type == CONTROL_TYPE_REFERENCE || type == CONTROL_TYPE_PASSWORD ||
           type == CONTROL_TYPE_ACTION;
}

uint32_t PromptIdOf(const CONTROL_RECORD& control, bool subtitle)
{
    if (IsButtonPrompt(control.ControlType)) {
        return NODE_ID_SUBMENU_PROMPT;
    }
    if (control.ControlType == CONTROL_TYPE_SUBTITLE) {
        return NODE_ID_DIVIDER_PROMPT;
    }
    if (subtitle) {
        return NODE_ID_SUBTITLE_PROMPT;
    }
    switch (control.ControlType) {
    case CONTROL_TYPE_TEXT:
        return NODE_ID_TEXT_PROMPT;
    case CONTROL_TYPE_CHECKBOX:
    case CONTROL_TYPE_GUID_CHECKBOX:
        return NODE_ID_CHECKBOX_PROMPT;
    case CONTROL_TYPE_ONE_OF:
        return NODE_ID_ONE_OF_PROMPT;
    default:
        return NODE_ID_PROMPT;
    }
}

} // namespace

bool IsRowControl(const CONTROL_RECORD& control)
{
    switch (control.ControlType) {
    case CONTROL_TYPE_NONE:
    case CONTROL_TYPE_INCONSISTENT_IF:
    case CONTROL_TYPE_NO_SUBMIT_IF:
    case CONTROL_TYPE_RULE:
    case CONTROL_TYPE_TAB_STRIP:
        return false;
    default:
        return true;
    }
}

GUI_NODE* BuildSettingRow(GUI_NODE* group, UINT32 controlOffset, UINT16 pageNumber, UINT16 formId)
{
    CFormTables* tables = EngineTables();
    const CONTROL_RECORD* found = tables != nullptr ? tables->Control(controlOffset) : nullptr;
    if (found == nullptr || !IsRowControl(*found)) {
        return nullptr;
    }
    const CONTROL_RECORD control = *found;
    const auto* opcode = reinterpret_cast<const UINT8*>(control.Opcode);
    const bool subtitle = opcode != nullptr && opcode[0] == IFR_SUBTITLE_OPCODE;
    const bool separator = IsSeparatorPrompt(control);

    ENGINE_NODE_DATA* rowData = NewEngineData(ROW_KIND_SETTING_ROW, controlOffset, pageNumber, formId);
    GUI_NODE* row = AppendEngineNode(group, NODE_SETTING_ROW, RowIdOf(control, subtitle), rowData);
    if (row == nullptr) {
        return nullptr;
    }
    row->HasHandler = true;
    row->Data->ViewState = ComputeNodeState(row->Data);

    const bool button = IsButtonPrompt(control.ControlType);
    const uint32_t promptType = separator ? NODE_GLOW_PANEL : button ? NODE_BUTTON : NODE_TEXT_ITEM;
    const uint32_t promptId = separator ? NODE_ID_SEPARATOR : PromptIdOf(control, subtitle);
    GUI_NODE* prompt = AppendEngineNode(row, promptType, promptId,
                                        NewEngineData(ROW_KIND_CONTROL_PROMPT, controlOffset, pageNumber, formId));
    if (prompt == nullptr) {
        return row;
    }
    prompt->Data->ViewState = row->Data->ViewState;
    if (!separator) {
        prompt->ValueKind = VALUE_KIND_TEXT;
        prompt->EditKind = EDIT_TEXT_LIMITS;
    }
    prompt->HasHandler = button;

    const bool valueNode = !subtitle && !separator && control.ControlType != CONTROL_TYPE_SUBMENU &&
                           control.ControlType != CONTROL_TYPE_REFERENCE &&
                           control.ControlType != CONTROL_TYPE_PASSWORD &&
                           control.ControlType != CONTROL_TYPE_SUBTITLE && control.ControlType != CONTROL_TYPE_ACTION;
    if (!valueNode) {
        return row;
    }
    GUI_NODE* value = AppendEngineNode(row, NODE_TEXT_ITEM, NODE_ID_PROMPT,
                                       NewEngineData(ROW_KIND_CONTROL_VALUE, controlOffset, pageNumber, formId));
    if (value != nullptr) {
        value->Data->ViewState = row->Data->ViewState;
        value->Data->RefreshCountdown = RefreshTicksOf(control);
        MapControlToWidget(value, control);
        value->UpdateLevel = UPDATE_RELOAD;
    }
    return row;
}

uint8_t RefreshTicksOf(const CONTROL_RECORD& control)
{
    constexpr uint32_t REFRESH_SHIFT = 8;
    constexpr uint8_t DATE_TIME_DIVISOR = 5;
    constexpr uint8_t OTHER_DIVISOR = 10;
    const auto refresh = static_cast<uint8_t>((control.Flags & CONTROL_FLAG_REFRESH_MASK) >> REFRESH_SHIFT);
    if (refresh == 0) {
        return 0;
    }
    uint8_t ticks = refresh;
    if (control.ControlType == CONTROL_TYPE_DATE || control.ControlType == CONTROL_TYPE_TIME) {
        ticks = refresh / DATE_TIME_DIVISOR;
    } else if (control.ControlType != CONTROL_TYPE_ACTION) {
        ticks = refresh / OTHER_DIVISOR;
    }
    // A refresh of a second or two still refreshes: 0 would mean never.
    return ticks == 0 ? 1 : ticks;
}

namespace {

// Whether two rows have the same nodes: a row built before the forms were parsed again may be kept
// for a control of now only when the control would make the very same row.
bool SameShape(const GUI_NODE* a, const GUI_NODE* b)
{
    if (a->Id != b->Id || a->Type != b->Type || a->ValueKind != b->ValueKind || a->EditKind != b->EditKind) {
        return false;
    }
    const GUI_NODE* x = a->FirstChild;
    const GUI_NODE* y = b->FirstChild;
    for (; x != nullptr && y != nullptr; x = x->NextSibling, y = y->NextSibling) {
        if (!SameShape(x, y)) {
            return false;
        }
    }
    return x == nullptr && y == nullptr;
}

// The row and every node in it stand for the control from now on (the value nodes too, however
// many the row has); they show it at the next update.
void RetargetRow(GUI_NODE* node, UINT32 controlOffset, UINT32 templateOffset)
{
    if (ENGINE_NODE_DATA* data = EngineDataOf(node->Data)) {
        data->ControlOffset = controlOffset;
        data->TemplateOffset = templateOffset;
        // Options and values read from the forms that are gone are read again.
        FreeNodeDataContents(&data->Node);
    }
    node->UpdateLevel = std::max<uint8_t>(node->UpdateLevel, UPDATE_RELOAD);
    for (GUI_NODE* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
        RetargetRow(child, controlOffset, templateOffset);
    }
}

// Whether the control of now makes a row of the same shape as the one given.
bool RowFits(GUI_NODE* row, UINT32 controlOffset, UINT16 pageNumber, UINT16 formId)
{
    if (row == nullptr || EngineDataOf(row->Data) == nullptr) {
        return false;
    }
    GUI_NODE holder;
    GUI_NODE* fresh = BuildSettingRow(&holder, controlOffset, pageNumber, formId);
    const bool fits = fresh != nullptr && SameShape(fresh, row);
    while (GUI_NODE* made = holder.FirstChild) {
        RemoveChildNode(&holder, made);
        FreeEngineTree(made);
    }
    return fits;
}

// The rows of the page's control group, after its title row.
GUI_NODE* FirstRowOf(GUI_NODE* group)
{
    GUI_NODE* row = group->FirstChild;
    return row != nullptr && row->Id == NODE_ID_PAGE_HEADER ? row->NextSibling : row;
}

// A row whose data is about to go cannot stay the row to focus on return.
void ForgetReturnFocusIn(GUI_NODE* subtree, GUI_NODE* page)
{
    if (gReturnFocus != nullptr && FindNodeByData(gReturnFocus, subtree) != nullptr) {
        gReturnFocus = page->Data;
    }
}

// Binds the rows of one page in order to the controls of now: a template gives its copies to the rows
// made from it before; every other control becomes the target of its row. False when the page's
// rows do not fit its controls any more (its form changed), or the page is gone.
bool BindPageRows(GUI_NODE* group, const PAGE_BUILD& page, const ENGINE_NODE_DATA& pageData)
{
    CFormTables* tables = EngineTables();
    GUI_NODE* row = FirstRowOf(group);
    const std::vector<UINT32> controls = page.Controls;
    for (UINT32 offset : controls) {
        const CONTROL_RECORD* control = tables->Control(offset);
        if (control == nullptr || !IsRowControl(*control)) {
            continue;
        }
        if (IsTemplateControl(*control)) {
            // Mode 0 of the expansion: the rows that the template made keep their places; the next
            // show of the page makes them again from the items of then.
            const UINT32 earlier = RowTemplateOffset(row);
            const std::vector<UINT32> copies =
                earlier != UINT32_MAX ? MakeSpecialControlCopies(offset) : std::vector<UINT32>{};
            for (size_t i = 0; row != nullptr && earlier != UINT32_MAX && RowTemplateOffset(row) == earlier; ++i) {
                RetargetRow(row, i < copies.size() ? copies[i] : UINT32_MAX, offset);
                row = row->NextSibling;
            }
            continue;
        }
        if (RowTemplateOffset(row) != UINT32_MAX || !RowFits(row, offset, pageData.PageNumber, pageData.FormId)) {
            return false;
        }
        RetargetRow(row, offset, UINT32_MAX);
        row = row->NextSibling;
    }
    return row == nullptr;
}

// Makes the page's rows again from the controls of now.
void RebuildPageRows(GUI_NODE* pageNode, GUI_NODE* group, const PAGE_BUILD* page, const ENGINE_NODE_DATA& pageData,
                     const STYLE_PROPERTY* rowStyles)
{
    for (GUI_NODE* row = FirstRowOf(group); row != nullptr;) {
        GUI_NODE* next = row->NextSibling;
        ForgetReturnFocusIn(row, pageNode);
        DestroyNodeWidgets(row);
        RemoveChildNode(group, row);
        FreeEngineTree(row);
        row = next;
    }
    CFormTables* tables = EngineTables();
    const std::vector<UINT32> controls = page != nullptr ? page->Controls : std::vector<UINT32>{};
    for (UINT32 offset : controls) {
        const CONTROL_RECORD* control = tables->Control(offset);
        if (control != nullptr && IsTemplateControl(*control)) {
            ExpandSpecialControl(group, offset, pageData.PageNumber, pageData.FormId);
        } else {
            (void)BuildSettingRow(group, offset, pageData.PageNumber, pageData.FormId);
        }
    }
    for (GUI_NODE* row = FirstRowOf(group); row != nullptr; row = row->NextSibling) {
        ApplyStyleTable(row, rowStyles);
    }
    if (pageNode->Widget != nullptr) {
        CreateNodeWidgets(pageNode);
        BindNodeTree(group, 1);
        BindNodeTree(group, 2);
    }
}

} // namespace

bool BindEnginePagesToNodes(GUI_NODE* pageList, const STYLE_PROPERTY* rowStyles)
{
    CFormTables* tables = EngineTables();
    bool rebuilt = false;
    if (pageList == nullptr || tables == nullptr) {
        return rebuilt;
    }
    for (GUI_NODE* pageNode = pageList->FirstChild; pageNode != nullptr; pageNode = pageNode->NextSibling) {
        const ENGINE_NODE_DATA* pageData = EngineDataOf(pageNode->Data);
        GUI_NODE* group = pageData != nullptr && pageData->Node.RowKind == ROW_KIND_PAGE_BODY
                              ? FindControlGroupNode(pageNode)
                              : nullptr;
        if (group == nullptr) {
            continue;
        }
        // Page numbers survive a parse; a page whose number now holds another form, or no forms, is
        // gone and keeps no rows.
        const PAGE_BUILD* page = tables->Page(pageData->PageNumber);
        const bool live = page != nullptr && page->Header.HiiHandle != 0 &&
                          page->Header.HiiHandle != PAGE_HANDLE_REMOVING && page->Header.FormId == pageData->FormId;
        if (!live || !BindPageRows(group, *page, *pageData)) {
            RebuildPageRows(pageNode, group, live ? page : nullptr, *pageData, rowStyles);
            rebuilt = rebuilt || pageNode->Widget != nullptr;
        }
    }
    return rebuilt;
}
