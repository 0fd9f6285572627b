#include "gui/pages/advanced_forms.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <memory>

#include "board/info/board_info.h"
#include "efi_globals.h"
#include "engine/forms/formset_loading.h"
#include "engine/forms/opcode_access.h"
#include "engine/forms/page_checks.h"
#include "engine/strings/hii_strings.h"
#include "gui/framework/engine_pages/special_controls.h"
#include "gui/framework/event_context.h"
#include "gui/framework/page_tree/page_tree.h"
#include "gui/pages/advanced_root.h"
#include "gui/pages/advanced_tab_strip.h"
#include "gui/pages/extras/favourites_tab.h"
#include "gui/pages/page_builder.h"
#include "gui/pages/palette.h"
#include "gui/widgets/containers/page_container.h"
#include "gui/widgets/controls/combo_box.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/leaves/toggle_switch.h"
#include "gui/widgets/looks/state_looks.h"
#include "gui/widgets/node_widget.h"

namespace {

constexpr uint32_t FORM_PAGE_ID = 0x781C;
constexpr uint32_t CONTROL_GROUP_ID = 0x781E;
constexpr uint32_t CONTROL_GROUP_TAG = 0x701C;
constexpr uint32_t TAB_ID = 0x7819;
constexpr uint32_t TAB_TAG = 0x7019;
constexpr uint32_t BACK_BUTTON_ID = 0x781A;
constexpr uint32_t VALUE_KIND_TEXT = 105;
constexpr UINT16 ROOT_FORM_KEY = 10001;
constexpr UINT16 NO_PAGE_FORM_KEY = 10005;
constexpr UINT16 NO_PAGE = UINT16_MAX;
constexpr EFI_STRING_ID NO_HELP = 0xFFFF;
// Images of the resource image file: the submenu's chevron and the rule under a section's caption.
constexpr uint16_t CHEVRON_IMAGE = 126;
constexpr uint16_t SECTION_RULE_IMAGE = 131;
constexpr uint16_t COMBO_ARROW_IMAGE = 120;
constexpr uint16_t COMBO_ARROW_FOCUSED_IMAGE = 121;
// A focused field's fill.
constexpr uint32_t FOCUSED_FIELD = 0xFF0F2A31;

// Style tables written in parts: a table without its closing entry, and parts joined into one
// table that ends as a table must.
template <size_t N>
constexpr std::array<STYLE_PROPERTY, N - 1> WithoutEnd(const STYLE_PROPERTY (&table)[N])
{
    std::array<STYLE_PROPERTY, N - 1> part{};
    std::copy(table, table + N - 1, part.begin());
    return part;
}

template <size_t... N>
constexpr std::array<STYLE_PROPERTY, (N + ...)> JoinStyles(const std::array<STYLE_PROPERTY, N>&... parts)
{
    std::array<STYLE_PROPERTY, (N + ...)> table{};
    auto at = table.begin();
    ((at = std::copy(parts.begin(), parts.end(), at)), ...);
    return table;
}

constexpr UINT8 NAVIGATING_FORWARD = 0;
constexpr UINT8 NAVIGATING_BACK = 1;

// The tab records live as long as the tabs; a deque keeps their addresses.
std::deque<TAB_RECORD> gTabRecords;
UINT16 gRootPageNumber = 0;
// The form page shown before the current one: it fades out while the current one slides in.
GUI_NODE* gPreviousFormPage = nullptr;
// Set while a tab is chosen for the user (at the start, or on the way to a favourite's question):
// such a change of form does not slide.
bool gTabSelecting = false;

// clang-format off
// The form page passes the keys that its list leaves up to the frame, which turns Left and Right into
// tab changes. At 1024 x 768, inside the page area (776 x 460): rows of 40 in a scrolling list,
// the prompt on the left and the value field from x 476, 264 x 28.
constexpr STYLE_PROPERTY FRAME_LOOKS[] = {
    Style(FORM_PAGE_ID, ATTRIBUTE_X, 0), Style(FORM_PAGE_ID, ATTRIBUTE_Y, 0),
    Style(FORM_PAGE_ID, ATTRIBUTE_WIDTH, 776), Style(FORM_PAGE_ID, ATTRIBUTE_HEIGHT, 460),
    Style(FORM_PAGE_ID, ATTRIBUTE_NAVIGATION_MODE, PAGE_PASS_ALL), EndRun(FORM_PAGE_ID),
    Style(CONTROL_GROUP_ID, ATTRIBUTE_X, 8), Style(CONTROL_GROUP_ID, ATTRIBUTE_Y, 12),
    Style(CONTROL_GROUP_ID, ATTRIBUTE_WIDTH, 760), Style(CONTROL_GROUP_ID, ATTRIBUTE_HEIGHT, 440),
    Style(CONTROL_GROUP_ID, ATTRIBUTE_SPACING, 0), EndRun(CONTROL_GROUP_ID),
    {},
};

// Rows are 760 x 40 with their content inset; setting rows keep a gap between prompt and value,
// and the rows that take the focus show it, and the pointer, by their background.
constexpr std::array<STYLE_PROPERTY, 4> RowFrame(uint32_t id, uint32_t inset, uint32_t top)
{
    return {Style(id, ATTRIBUTE_WIDTH, 760), Style(id, ATTRIBUTE_HEIGHT, 40), Style(id, ATTRIBUTE_LEFT_PADDING, inset),
            Style(id, ATTRIBUTE_TOP_PADDING, top)};
}

constexpr std::array<STYLE_PROPERTY, 1> RowGap(uint32_t id)
{
    return {Style(id, ATTRIBUTE_HORIZONTAL_GAP, 20)};
}

constexpr std::array<STYLE_PROPERTY, 3> RowHighlight(uint32_t id)
{
    return {Style(id, ATTRIBUTE_BACKGROUND_FOCUSED, 0xFF1A3A44), Style(id, ATTRIBUTE_BACKGROUND_HOVER, PALETTE_CONTROL),
            EndRun(id)};
}

constexpr std::array<STYLE_PROPERTY, 1> RunEnd(uint32_t id)
{
    return {EndRun(id)};
}

// Rows: setting, plain (subtitles and texts), date and time, and submenu.
constexpr auto ROW_LOOKS = JoinStyles(
    RowFrame(NODE_ID_SETTING_ROW, 16, 6), RowGap(NODE_ID_SETTING_ROW), RowHighlight(NODE_ID_SETTING_ROW),
    RowFrame(NODE_ID_PLAIN_ROW, 16, 6), RowGap(NODE_ID_PLAIN_ROW), RunEnd(NODE_ID_PLAIN_ROW),
    RowFrame(NODE_ID_DATE_TIME_ROW, 16, 6), RowGap(NODE_ID_DATE_TIME_ROW), RowHighlight(NODE_ID_DATE_TIME_ROW),
    RowFrame(NODE_ID_SUBMENU_ROW, 0, 0), RowHighlight(NODE_ID_SUBMENU_ROW));

// The page title row, prompts and text values.
constexpr STYLE_PROPERTY PROMPT_LOOKS[] = {
    Style(NODE_ID_PAGE_HEADER, ATTRIBUTE_WIDTH, 760), Style(NODE_ID_PAGE_HEADER, ATTRIBUTE_HEIGHT, 40),
    Style(NODE_ID_PAGE_HEADER, ATTRIBUTE_LEFT_PADDING, 0), EndRun(NODE_ID_PAGE_HEADER),

    // Prompts.
    Style(NODE_ID_PROMPT, ATTRIBUTE_WIDTH, 440), Style(NODE_ID_PROMPT, ATTRIBUTE_HEIGHT, 28),
    Style(NODE_ID_PROMPT, ATTRIBUTE_FONT_SIZE, 16), Style(NODE_ID_PROMPT, ATTRIBUTE_TEXT_VERTICAL_ALIGN, 1),
    Style(NODE_ID_PROMPT, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT),
    Style(NODE_ID_PROMPT, ATTRIBUTE_TEXT_INACTIVE, PALETTE_UNAVAILABLE_TEXT), EndRun(NODE_ID_PROMPT),
    Style(NODE_ID_CHECKBOX_PROMPT, ATTRIBUTE_WIDTH, 656), Style(NODE_ID_CHECKBOX_PROMPT, ATTRIBUTE_HEIGHT, 28),
    Style(NODE_ID_CHECKBOX_PROMPT, ATTRIBUTE_FONT_SIZE, 16), Style(NODE_ID_CHECKBOX_PROMPT, ATTRIBUTE_TEXT_VERTICAL_ALIGN, 1),
    Style(NODE_ID_CHECKBOX_PROMPT, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT),
    Style(NODE_ID_CHECKBOX_PROMPT, ATTRIBUTE_TEXT_INACTIVE, PALETTE_UNAVAILABLE_TEXT), EndRun(NODE_ID_CHECKBOX_PROMPT),
    Style(NODE_ID_ONE_OF_PROMPT, ATTRIBUTE_WIDTH, 440), Style(NODE_ID_ONE_OF_PROMPT, ATTRIBUTE_HEIGHT, 28),
    Style(NODE_ID_ONE_OF_PROMPT, ATTRIBUTE_FONT_SIZE, 16), Style(NODE_ID_ONE_OF_PROMPT, ATTRIBUTE_TEXT_VERTICAL_ALIGN, 1),
    Style(NODE_ID_ONE_OF_PROMPT, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT),
    Style(NODE_ID_ONE_OF_PROMPT, ATTRIBUTE_TEXT_INACTIVE, PALETTE_UNAVAILABLE_TEXT), EndRun(NODE_ID_ONE_OF_PROMPT),
    Style(NODE_ID_TEXT_PROMPT, ATTRIBUTE_WIDTH, 440), Style(NODE_ID_TEXT_PROMPT, ATTRIBUTE_HEIGHT, 28),
    Style(NODE_ID_TEXT_PROMPT, ATTRIBUTE_FONT_SIZE, 16), Style(NODE_ID_TEXT_PROMPT, ATTRIBUTE_TEXT_VERTICAL_ALIGN, 1),
    Style(NODE_ID_TEXT_PROMPT, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), EndRun(NODE_ID_TEXT_PROMPT),
    // A subtitle is a caption over a rule, as the sections of the look are.
    Style(NODE_ID_DIVIDER_PROMPT, ATTRIBUTE_WIDTH, 728), Style(NODE_ID_DIVIDER_PROMPT, ATTRIBUTE_HEIGHT, 34),
    Style(NODE_ID_DIVIDER_PROMPT, ATTRIBUTE_FONT_SIZE, 13), Style(NODE_ID_DIVIDER_PROMPT, ATTRIBUTE_TEXT_VERTICAL_ALIGN, 1),
    Style(NODE_ID_DIVIDER_PROMPT, ATTRIBUTE_TEXT_COLOUR, PALETTE_SECONDARY_TEXT),
    Style(NODE_ID_DIVIDER_PROMPT, CStateLooks::BACKGROUND_INDEX[LOOK_NORMAL], SECTION_RULE_IMAGE),
    EndRun(NODE_ID_DIVIDER_PROMPT),
    Style(NODE_ID_SUBTITLE_PROMPT, ATTRIBUTE_WIDTH, 728), Style(NODE_ID_SUBTITLE_PROMPT, ATTRIBUTE_HEIGHT, 30),
    Style(NODE_ID_SUBTITLE_PROMPT, ATTRIBUTE_FONT_SIZE, 13), Style(NODE_ID_SUBTITLE_PROMPT, ATTRIBUTE_TEXT_VERTICAL_ALIGN, 2),
    Style(NODE_ID_SUBTITLE_PROMPT, ATTRIBUTE_TEXT_COLOUR, PALETTE_SECONDARY_TEXT), EndRun(NODE_ID_SUBTITLE_PROMPT),
    Style(NODE_ID_SUBMENU_PROMPT, ATTRIBUTE_WIDTH, 760), Style(NODE_ID_SUBMENU_PROMPT, CButton::ATTRIBUTE_BUTTON_WIDTH, 760),
    Style(NODE_ID_SUBMENU_PROMPT, ATTRIBUTE_HEIGHT, 40), Style(NODE_ID_SUBMENU_PROMPT, ATTRIBUTE_FONT_SIZE, 16),
    Style(NODE_ID_SUBMENU_PROMPT, CButton::ATTRIBUTE_LABEL_X, 16),
    Style(NODE_ID_SUBMENU_PROMPT, ATTRIBUTE_TEXT_HORIZONTAL_ALIGN, 0),
    Style(NODE_ID_SUBMENU_PROMPT, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT),
    Style(NODE_ID_SUBMENU_PROMPT, ATTRIBUTE_TEXT_FOCUSED, PALETTE_ACCENT),
    // The chevron at the row's right end tells a submenu from a setting.
    Style(NODE_ID_SUBMENU_PROMPT, CButton::ATTRIBUTE_LAYOUT_MODE, BUTTON_ICON_RIGHT),
    Style(NODE_ID_SUBMENU_PROMPT, ATTRIBUTE_TEXT_VERTICAL_ALIGN, 0), Style(NODE_ID_SUBMENU_PROMPT, CButton::ATTRIBUTE_HOLDER_FITS, 0), Style(NODE_ID_SUBMENU_PROMPT, ATTRIBUTE_FIT_BOTH, 0),
    Style(NODE_ID_SUBMENU_PROMPT, CButton::ATTRIBUTE_ICON_SIZE, 16),
    Style(NODE_ID_SUBMENU_PROMPT, CStateLooks::ICON_INDEX[LOOK_NORMAL], CHEVRON_IMAGE),
    Style(NODE_ID_SUBMENU_PROMPT, CStateLooks::ICON_INDEX[LOOK_FOCUSED], CHEVRON_IMAGE),
    Style(NODE_ID_SUBMENU_PROMPT, CStateLooks::ICON_INDEX[LOOK_HOVER], CHEVRON_IMAGE),
    Style(NODE_ID_SUBMENU_PROMPT, CStateLooks::ICON_INDEX[LOOK_HOVER_FOCUSED], CHEVRON_IMAGE),
    Style(NODE_ID_SUBMENU_PROMPT, CStateLooks::ICON_INDEX[LOOK_INACTIVE], CHEVRON_IMAGE), EndRun(NODE_ID_SUBMENU_PROMPT),
    Style(NODE_ID_SEPARATOR, ATTRIBUTE_WIDTH, 728), Style(NODE_ID_SEPARATOR, ATTRIBUTE_HEIGHT, 10),
    Style(NODE_ID_SEPARATOR, ATTRIBUTE_BACKGROUND, PALETTE_SECONDARY_TEXT), EndRun(NODE_ID_SEPARATOR),

    // A value shown as text: in the secondary colour, as wide as a field.
    Style(NODE_ID_TEXT_VALUE, ATTRIBUTE_WIDTH, 264), Style(NODE_ID_TEXT_VALUE, ATTRIBUTE_HEIGHT, 28),
    Style(NODE_ID_TEXT_VALUE, ATTRIBUTE_FONT_SIZE, 15), Style(NODE_ID_TEXT_VALUE, ATTRIBUTE_TEXT_VERTICAL_ALIGN, 1),
    Style(NODE_ID_TEXT_VALUE, ATTRIBUTE_TEXT_COLOUR, PALETTE_SECONDARY_TEXT), EndRun(NODE_ID_TEXT_VALUE),
    {},
};

// The value fields' common look: 264 x 28 on the field colour, framed, in the accent colour when
// focused. A run of FIELD_LOOK_SIZE entries without its end.
constexpr size_t FIELD_LOOK_SIZE = 20;
constexpr std::array<STYLE_PROPERTY, FIELD_LOOK_SIZE> FieldLook(uint32_t id)
{
    return {
        Style(id, ATTRIBUTE_WIDTH, 264), Style(id, ATTRIBUTE_HEIGHT, 28),
        Style(id, ATTRIBUTE_FONT_SIZE, 15), Style(id, ATTRIBUTE_HORIZONTAL_MARGIN, 4),
        Style(id, CComboBox::ATTRIBUTE_LABEL_X, 12),
        Style(id, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), Style(id, ATTRIBUTE_TEXT_FOCUSED, PALETTE_TEXT),
        Style(id, ATTRIBUTE_TEXT_HOVER, PALETTE_TEXT), Style(id, ATTRIBUTE_TEXT_HOVER_FOCUSED, PALETTE_TEXT),
        Style(id, ATTRIBUTE_TEXT_INACTIVE, PALETTE_UNAVAILABLE_TEXT),
        Style(id, ATTRIBUTE_FILL_NORMAL + 0, PALETTE_BACKDROP), Style(id, ATTRIBUTE_FILL_NORMAL + 1, FOCUSED_FIELD),
        Style(id, ATTRIBUTE_FILL_NORMAL + 2, PALETTE_BACKDROP), Style(id, ATTRIBUTE_FILL_NORMAL + 3, PALETTE_BACKDROP),
        Style(id, ATTRIBUTE_FILL_NORMAL + 4, FOCUSED_FIELD),
        Style(id, ATTRIBUTE_FRAME_NORMAL + 0, PALETTE_RULE), Style(id, ATTRIBUTE_FRAME_NORMAL + 1, PALETTE_ACCENT),
        Style(id, ATTRIBUTE_FRAME_NORMAL + 2, PALETTE_RULE), Style(id, ATTRIBUTE_FRAME_NORMAL + 3, PALETTE_SECONDARY_TEXT),
        Style(id, ATTRIBUTE_FRAME_NORMAL + 4, PALETTE_ACCENT),
    };
}

// An entry field (numbers, strings, passwords) also fills its background by state.
constexpr std::array<STYLE_PROPERTY, 6> EntryBackground(uint32_t id)
{
    return {
        Style(id, ATTRIBUTE_BACKGROUND, PALETTE_BACKDROP), Style(id, ATTRIBUTE_BACKGROUND_FOCUSED, FOCUSED_FIELD),
        Style(id, ATTRIBUTE_BACKGROUND_HOVER, PALETTE_BACKDROP),
        Style(id, ATTRIBUTE_BACKGROUND_HOVER_FOCUSED, FOCUSED_FIELD),
        Style(id, ATTRIBUTE_BACKGROUND_INACTIVE, PALETTE_BACKDROP), EndRun(id),
    };
}

// A date or time field shows its text at the top, where the picker's editor opens.
constexpr std::array<STYLE_PROPERTY, 2> PickerEnd(uint32_t id)
{
    return {Style(id, ATTRIBUTE_TEXT_VERTICAL_ALIGN, 0), EndRun(id)};
}

constexpr STYLE_PROPERTY ONE_OF_LOOK[] = {
    Style(NODE_ID_ONE_OF_VALUE, ATTRIBUTE_TEXT_VERTICAL_ALIGN, 0), Style(NODE_ID_ONE_OF_VALUE, CComboBox::ATTRIBUTE_BUTTON_WIDTH, 24),
    Style(NODE_ID_ONE_OF_VALUE, CComboBox::ATTRIBUTE_BUTTON_HEIGHT, 24), Style(NODE_ID_ONE_OF_VALUE, CComboBox::ATTRIBUTE_OPEN_UPWARDS, 0),
    Style(NODE_ID_ONE_OF_VALUE, CStateLooks::BACKGROUND_INDEX[LOOK_NORMAL], COMBO_ARROW_IMAGE),
    Style(NODE_ID_ONE_OF_VALUE, CStateLooks::BACKGROUND_INDEX[LOOK_FOCUSED], COMBO_ARROW_FOCUSED_IMAGE),
    Style(NODE_ID_ONE_OF_VALUE, CStateLooks::BACKGROUND_INDEX[LOOK_HOVER], COMBO_ARROW_IMAGE),
    Style(NODE_ID_ONE_OF_VALUE, CStateLooks::BACKGROUND_INDEX[LOOK_HOVER_FOCUSED], COMBO_ARROW_FOCUSED_IMAGE),
    // The drop-down's rows: text and background for normal, focused, hovered, hovered and focused.
    Style(NODE_ID_ONE_OF_VALUE, CListBox::ATTRIBUTE_ROW_COLOURS + 0, PALETTE_TEXT),
    Style(NODE_ID_ONE_OF_VALUE, CListBox::ATTRIBUTE_ROW_COLOURS + 1, PALETTE_CONTROL),
    Style(NODE_ID_ONE_OF_VALUE, CListBox::ATTRIBUTE_ROW_COLOURS + 2, PALETTE_ACCENT),
    Style(NODE_ID_ONE_OF_VALUE, CListBox::ATTRIBUTE_ROW_COLOURS + 3, FOCUSED_FIELD),
    Style(NODE_ID_ONE_OF_VALUE, CListBox::ATTRIBUTE_ROW_COLOURS + 4, PALETTE_TEXT),
    Style(NODE_ID_ONE_OF_VALUE, CListBox::ATTRIBUTE_ROW_COLOURS + 5, PALETTE_RULE),
    Style(NODE_ID_ONE_OF_VALUE, CListBox::ATTRIBUTE_ROW_COLOURS + 6, PALETTE_ACCENT),
    Style(NODE_ID_ONE_OF_VALUE, CListBox::ATTRIBUTE_ROW_COLOURS + 7, FOCUSED_FIELD),
    EndRun(NODE_ID_ONE_OF_VALUE),
};

constexpr STYLE_PROPERTY SWITCH_AND_BACK_LOOKS[] = {
    // The switch is drawn from the switch artwork, on the right of the value column; the knob's side
    // tells on from off.
    Style(NODE_ID_CHECKBOX_VALUE, ATTRIBUTE_WIDTH, 48), Style(NODE_ID_CHECKBOX_VALUE, ATTRIBUTE_HEIGHT, 24),
    Style(NODE_ID_CHECKBOX_VALUE, ATTRIBUTE_Y, 8),
    Style(NODE_ID_CHECKBOX_VALUE, CToggleSwitch::ATTRIBUTE_LABELS, SWITCH_NO_LABELS),
    Style(NODE_ID_CHECKBOX_VALUE, CToggleSwitch::ATTRIBUTE_FIRST_INDEX + 0, 100),
    Style(NODE_ID_CHECKBOX_VALUE, CToggleSwitch::ATTRIBUTE_FIRST_INDEX + 1, 101),
    Style(NODE_ID_CHECKBOX_VALUE, CToggleSwitch::ATTRIBUTE_FIRST_INDEX + 2, 102),
    Style(NODE_ID_CHECKBOX_VALUE, CToggleSwitch::ATTRIBUTE_FIRST_INDEX + 3, 103),
    Style(NODE_ID_CHECKBOX_VALUE, CToggleSwitch::ATTRIBUTE_FIRST_INDEX + 4, 108),
    Style(NODE_ID_CHECKBOX_VALUE, CToggleSwitch::ATTRIBUTE_FIRST_INDEX + 5, 109),
    Style(NODE_ID_CHECKBOX_VALUE, CToggleSwitch::ATTRIBUTE_FIRST_INDEX + 6, 104),
    Style(NODE_ID_CHECKBOX_VALUE, CToggleSwitch::ATTRIBUTE_FIRST_INDEX + 7, 105),
    Style(NODE_ID_CHECKBOX_VALUE, CToggleSwitch::ATTRIBUTE_FIRST_INDEX + 8, 106),
    Style(NODE_ID_CHECKBOX_VALUE, CToggleSwitch::ATTRIBUTE_FIRST_INDEX + 9, 107),
    EndRun(NODE_ID_CHECKBOX_VALUE),

    Style(BACK_BUTTON_ID, ATTRIBUTE_WIDTH, 760), Style(BACK_BUTTON_ID, CButton::ATTRIBUTE_BUTTON_WIDTH, 760),
    Style(BACK_BUTTON_ID, ATTRIBUTE_HEIGHT, 40), Style(BACK_BUTTON_ID, ATTRIBUTE_FONT_SIZE, 15),
    Style(BACK_BUTTON_ID, CButton::ATTRIBUTE_LABEL_X, 16), Style(BACK_BUTTON_ID, ATTRIBUTE_TEXT_HORIZONTAL_ALIGN, 0),
    Style(BACK_BUTTON_ID, ATTRIBUTE_TEXT_COLOUR, PALETTE_SECONDARY_TEXT),
    Style(BACK_BUTTON_ID, ATTRIBUTE_TEXT_FOCUSED, PALETTE_ACCENT), EndRun(BACK_BUTTON_ID),
    {},
};

// The form pages' table: the frame and rows, each field kind's look, the switch and the back row.
constexpr auto FORM_PAGE_STYLES = JoinStyles(
    WithoutEnd(FRAME_LOOKS), ROW_LOOKS, WithoutEnd(PROMPT_LOOKS), FieldLook(NODE_ID_ONE_OF_VALUE), std::to_array(ONE_OF_LOOK),
    FieldLook(NODE_ID_EDIT_VALUE), EntryBackground(NODE_ID_EDIT_VALUE), FieldLook(NODE_ID_PASSWORD_VALUE),
    EntryBackground(NODE_ID_PASSWORD_VALUE), FieldLook(NODE_ID_DATE_VALUE), PickerEnd(NODE_ID_DATE_VALUE),
    FieldLook(NODE_ID_TIME_VALUE), PickerEnd(NODE_ID_TIME_VALUE), std::to_array(SWITCH_AND_BACK_LOOKS));

// A tab is 86 x 32, so that nine fit the strip's 776; the chosen one is in the accent colour.
constexpr STYLE_PROPERTY TAB_STYLES[] = {
    Style(TAB_ID, ATTRIBUTE_WIDTH, 86), Style(TAB_ID, CButton::ATTRIBUTE_BUTTON_WIDTH, 86),
    Style(TAB_ID, ATTRIBUTE_HEIGHT, 32), Style(TAB_ID, ATTRIBUTE_FONT_SIZE, 14),
    Style(TAB_ID, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), Style(TAB_ID, ATTRIBUTE_TEXT_FOCUSED, PALETTE_ACCENT),
    Style(TAB_ID, CButton::ATTRIBUTE_ACTIVATE_ON_FOCUS, 1), EndRun(TAB_ID),
    {},
};
// clang-format on

GUI_NODE* PageList()
{
    return gAdvancedRootNode != nullptr ? FindNodeById(gAdvancedRootNode, ADVANCED_PAGE_LIST_ID) : nullptr;
}

GUI_NODE* TabStrip()
{
    return gAdvancedRootNode != nullptr ? FindNodeById(gAdvancedRootNode, ADVANCED_TAB_STRIP_ID) : nullptr;
}

ENGINE_NODE_DATA* PageDataOf(GUI_NODE* page)
{
    return page != nullptr ? EngineDataOf(page->Data) : nullptr;
}

// A template row of the form pages: its handler record is its target.
GUI_NODE* AppendTemplateRow(GUI_NODE* parent, uint32_t type, uint32_t id, uint32_t rowKind)
{
    GUI_NODE* node = NewTemplateRow(type, id, rowKind);
    if (node != nullptr) {
        AppendChildNode(parent, node);
    }
    return node;
}

bool IsTabPage(const PAGE_BUILD& page, UINT16 rootPage)
{
    return (page.Header.ParentPage == rootPage || page.Header.ParentPage == 0) &&
           (page.Header.Flags & PAGE_FLAG_NOT_ROOT) == 0;
}

bool IsLivePage(const PAGE_BUILD& page)
{
    return page.Header.HiiHandle != 0 && page.Header.HiiHandle != PAGE_HANDLE_REMOVING;
}

EFI_GUID FormsetGuidOf(const CFormTables& tables, const PAGE_BUILD& page)
{
    const auto& formsets = tables.FormsetEntries();
    return page.Header.FormsetIndex < formsets.size() ? formsets[page.Header.FormsetIndex].Guid : EFI_GUID{};
}

void OnPageBackButton(GUI_NODE_DATA* data, void*)
{
    TEMPLATE_NODE_DATA* row = TemplateRowOf(data);
    const auto* tab = row != nullptr ? static_cast<const TAB_RECORD*>(row->Handler.Extra) : nullptr;
    if (tab != nullptr) {
        ShowParentAdvancedForm(tab->ParentPage);
    }
}

// The title row of a page under another: the path of titles, which leads back up when chosen.
void AddPageTitleRow(GUI_NODE* group, const PAGE_BUILD& page, UINT16 pageNumber)
{
    GUI_NODE* row = AppendTemplateRow(group, NODE_SETTING_ROW, NODE_ID_PAGE_HEADER, ROW_KIND_SETTING_ROW);
    if (row == nullptr) {
        return;
    }
    GUI_NODE* back = AppendTemplateRow(row, NODE_BUTTON, BACK_BUTTON_ID, ROW_KIND_PAGE_PATH);
    if (back == nullptr) {
        return;
    }
    gTabRecords.push_back({page.Header.FormId, {}, pageNumber, page.Header.ParentPage});
    TEMPLATE_NODE_DATA* data = TemplateRowOf(back->Data);
    data->Handler.Slot3 = OnPageBackButton;
    data->Handler.Extra = &gTabRecords.back();
    back->ValueKind = VALUE_KIND_TEXT;
    back->HasHandler = true;
}

const TAB_RECORD* TabRecordOf(GUI_NODE* tab)
{
    TEMPLATE_NODE_DATA* row = tab != nullptr ? TemplateRowOf(tab->Data) : nullptr;
    return row != nullptr && row->Node.RowKind == ROW_KIND_FORM_TAB ? static_cast<const TAB_RECORD*>(row->Handler.Extra)
                                                                    : nullptr;
}

// The tab of the engine page; NULL when it has none.
GUI_NODE* TabOfPage(UINT16 pageNumber)
{
    GUI_NODE* strip = TabStrip();
    for (GUI_NODE* tab = strip != nullptr ? strip->FirstChild : nullptr; tab != nullptr; tab = tab->NextSibling) {
        const TAB_RECORD* record = TabRecordOf(tab);
        if (record != nullptr && record->PageNumber == pageNumber) {
            return tab;
        }
    }
    return nullptr;
}

// Registers the focusable widgets that are on screen: the root's and the current form page's.
void RegisterShownFocus(GUI_NODE* node)
{
    if (node->Id == FORM_PAGE_ID && node != gCurrentFormPage) {
        return;
    }
    if (node->Widget != nullptr) {
        node->Widget->RegisterFocus();
    }
    for (GUI_NODE* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
        RegisterShownFocus(child);
    }
}

// The node below root whose widget holds the element.
GUI_NODE* NodeOfElement(GUI_NODE* root, const CElement* element)
{
    if (root == nullptr || element == nullptr) {
        return nullptr;
    }
    if (root->Widget != nullptr && root->Widget->GetElement() == element) {
        return root;
    }
    for (GUI_NODE* child = root->FirstChild; child != nullptr; child = child->NextSibling) {
        if (GUI_NODE* found = NodeOfElement(child, element)) {
            return found;
        }
    }
    return nullptr;
}

CElement* FocusedElement()
{
    for (IKeyReceiver* receiver : GetEventContext().KeyReceivers) {
        if (CElement* focused = receiver != nullptr ? receiver->GetFocused() : nullptr) {
            return focused;
        }
    }
    return nullptr;
}

// The setting that the first list below node remembers as focused, followed down to the deepest
// element that a node of the page holds.
GUI_NODE* RememberedSetting(GUI_NODE* node)
{
    if (node == nullptr) {
        return nullptr;
    }
    CElement* element = node->Widget != nullptr ? node->Widget->GetElement() : nullptr;
    if (element != nullptr && element->GetFocusedChild() != nullptr) {
        GUI_NODE* deepest = nullptr;
        for (CElement* e = element->GetFocusedChild(); e != nullptr; e = e->GetFocusedChild()) {
            if (GUI_NODE* found = NodeOfElement(node, e)) {
                deepest = found;
            }
        }
        return deepest;
    }
    for (GUI_NODE* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
        if (GUI_NODE* found = RememberedSetting(child)) {
            return found;
        }
    }
    return nullptr;
}

// A box ends by showing the root again with the focus on gReturnFocus. On a page opened from a
// submenu that is the focused row's field: the page's own record has no element to focus, and
// the focus would fall to the first tab, which opens its page.
void KeepFocusedRowForReturn(GUI_NODE* page)
{
    if (gReturnFocus != nullptr && FindNodeByData(gReturnFocus, TabStrip()) != nullptr) {
        return; // a tab's page returns to its tab
    }
    if (GUI_NODE* focused = NodeOfElement(page, FocusedElement())) {
        gReturnFocus = focused->Data;
    }
}

void FocusFirstRow(GUI_NODE* page)
{
    GUI_EVENT_CONTEXT& context = GetEventContext();
    ResetFocus(context);
    RegisterShownFocus(gAdvancedRootNode);
    if (CElement* element = page->Widget != nullptr ? page->Widget->GetElement() : nullptr) {
        if (CElement* first = FindFirstFocusableIn(element)) {
            SetFocus(context, first);
        }
    }
    KeepFocusedRowForReturn(page);
}

// The steps that the tabs and the submenus share: the page is made current, given widgets when it
// has none, brought in front of the others and focused on its first row.
void PresentFormPage(GUI_NODE* page)
{
    ENGINE_NODE_DATA* data = PageDataOf(page);
    gReturnFocus = page->Data;
    gCurrentPageNumber = data->PageNumber;
    RefreshNodeItems(page);
    AttachControlsToRows(page, FORM_PAGE_STYLES.data());
    if (page->Widget == nullptr) {
        CreateNodeWidgets(page);
        BindNodeTree(page, 1);
        BindNodeTree(page, 2);
    }
    gPreviousFormPage = gCurrentFormPage;
    gCurrentFormPage = page;
    gCurrentFormKey = data->FormId;
    UpdateNodeTree(gAdvancedRootNode);
    if (page->Widget != nullptr) {
        page->Widget->GetElement()->SetVisible(true);
        page->Widget->GetElement()->BringToFront();
    }
    FocusFirstRow(page);
}

CPageContainer* PageContainerOf(GUI_NODE* page)
{
    CContainer* widget = page != nullptr ? page->Widget : nullptr;
    return widget != nullptr && widget->IsKindOf(&PAGE_CONTAINER_CLASS) ? static_cast<CPageContainer*>(widget)
                                                                        : nullptr;
}

// The page left fades out where it is while the page chosen slides in from the right.
void StartPageSlide()
{
    CPageContainer* previous = PageContainerOf(gPreviousFormPage);
    CPageContainer* current = PageContainerOf(gCurrentFormPage);
    if (previous != nullptr && previous != current) {
        previous->FinishAnimation();
        previous->SetFade(true);
        previous->ResetPosition();
    }
    if (current != nullptr) {
        current->ResetPosition();
    }
    // The first step is drawn with this frame rather than the next.
    GUI_EVENT_CONTEXT& context = GetEventContext();
    if (context.AnimationRequest) {
        context.AnimationRequest = false;
        NotifyListeners(context, LISTENER_ANIMATION);
    }
}

void ShowHelpText(const std::u16string& text)
{
    GUI_NODE* help = gAdvancedRootNode != nullptr ? FindNodeById(gAdvancedRootNode, ADVANCED_HELP_ID) : nullptr;
    if (help == nullptr || help->Widget == nullptr) {
        return;
    }
    std::vector<uint8_t> bytes((text.size() + 1) * sizeof(char16_t));
    std::memcpy(bytes.data(), text.c_str(), bytes.size());
    help->Widget->SetValueKind(VALUE_KIND_TEXT);
    help->Widget->SetItems(bytes);
}

} // namespace

UINT8 gNavigatingBack = NAVIGATING_FORWARD;

void FinishPageAnimations()
{
    for (GUI_NODE* page : {gPreviousFormPage, gCurrentFormPage}) {
        if (CPageContainer* container = PageContainerOf(page)) {
            container->FinishAnimation();
        }
    }
}

void KeepFocusedSettingForReturn()
{
    if (gAdvancedRootNode == nullptr || GetLastShownPage() != gAdvancedRootNode || gCurrentFormPage == nullptr) {
        return;
    }
    GUI_NODE* focused = NodeOfElement(gCurrentFormPage, FocusedElement());
    // A click on a button outside the form took the focus already: the form's list still
    // remembers the setting it had.
    if (focused == nullptr) {
        focused = RememberedSetting(gCurrentFormPage);
    }
    if (focused != nullptr && focused != gCurrentFormPage) {
        gReturnFocus = focused->Data;
    }
}

const STYLE_PROPERTY* FormPageStyles()
{
    return FORM_PAGE_STYLES.data();
}

void BuildAdvancedTabStrip()
{
    GUI_NODE* strip = TabStrip();
    CFormTables* tables = EngineTables();
    if (strip == nullptr || tables == nullptr) {
        return;
    }
    UINT16 rootPage = 0;
    for (UINT16 p = 0; p < tables->PageCount(); ++p) {
        const PAGE_BUILD& page = *tables->Page(p);
        if (!IsLivePage(page)) {
            continue;
        }
        if (page.Header.FormId == ROOT_FORM_KEY) {
            rootPage = p;
        }
        if (!IsTabPage(page, rootPage) || page.Header.FormId == ROOT_FORM_KEY ||
            page.Header.FormId == NO_PAGE_FORM_KEY || TabOfPage(p) != nullptr) {
            continue;
        }
        GUI_NODE* tab = AppendTemplateRow(strip, NODE_BUTTON, TAB_ID, ROW_KIND_FORM_TAB);
        if (tab == nullptr) {
            return;
        }
        tab->Tag = TAB_TAG;
        tab->ValueKind = VALUE_KIND_TEXT;
        tab->HasHandler = true;
        gTabRecords.push_back({page.Header.FormId, FormsetGuidOf(*tables, page), p, page.Header.ParentPage});
        TEMPLATE_NODE_DATA* data = TemplateRowOf(tab->Data);
        data->Handler.Slot3 = OnTabSelected;
        data->Handler.Extra = &gTabRecords.back();
    }
    gRootPageNumber = rootPage;
    ApplyStyleTable(strip, TAB_STYLES);
}

void TranslateFormsToRows(UINT32 first, UINT32 end)
{
    CFormTables* tables = EngineTables();
    GUI_NODE* list = PageList();
    if (tables == nullptr || list == nullptr) {
        return;
    }
    // The root is the one the tabs were built under, so a tab's page built on its own gets no title
    // row leading back to a root that has no page.
    UINT16 rootPage = gRootPageNumber;
    for (UINT32 p = first; p < end && p < tables->PageCount(); ++p) {
        const auto number = static_cast<UINT16>(p);
        const PAGE_BUILD& page = *tables->Page(number);
        if (!IsLivePage(page) || page.Header.FormId == NO_PAGE_FORM_KEY || FindAdvancedPageNode(number) != nullptr) {
            continue;
        }
        if (page.Header.FormId == ROOT_FORM_KEY) {
            rootPage = number;
            continue;
        }
        const UINT16 formId = page.Header.FormId;
        GUI_NODE* pageNode = AppendEngineNode(list, NODE_PAGE, FORM_PAGE_ID,
                                              NewEngineData(ROW_KIND_PAGE_BODY, UINT32_MAX, number, formId));
        if (pageNode == nullptr) {
            return;
        }
        GUI_NODE* group = AppendEngineNode(pageNode, NODE_VERTICAL_LIST, CONTROL_GROUP_ID,
                                           NewEngineData(ROW_KIND_CONTROL_GROUP, UINT32_MAX, number, formId));
        if (group == nullptr) {
            return;
        }
        group->Tag = CONTROL_GROUP_TAG;
        if (page.Header.ParentPage != 0 && page.Header.ParentPage != rootPage) {
            AddPageTitleRow(group, page, number);
        }
        // The offsets are copied: a row's build may read strings, never the page table, but the copy
        // keeps the walk independent of it.
        const std::vector<UINT32> controls = page.Controls;
        for (UINT32 offset : controls) {
            const CONTROL_RECORD* control = tables->Control(offset);
            if (control != nullptr && IsTemplateControl(*control)) {
                ExpandSpecialControl(group, offset, number, formId);
            } else {
                (void)BuildSettingRow(group, offset, number, formId);
            }
        }
        ApplyStyleTable(pageNode, FORM_PAGE_STYLES.data());
    }
}

GUI_NODE* FindAdvancedPageNode(UINT16 pageNumber)
{
    GUI_NODE* list = PageList();
    for (GUI_NODE* page = list != nullptr ? list->FirstChild : nullptr; page != nullptr; page = page->NextSibling) {
        const ENGINE_NODE_DATA* data = PageDataOf(page);
        if (page->Id == FORM_PAGE_ID && data != nullptr && data->PageNumber == pageNumber) {
            return page;
        }
    }
    return nullptr;
}

GUI_NODE* FindOrBuildAdvancedPage(UINT16 pageNumber)
{
    GUI_NODE* page = FindAdvancedPageNode(pageNumber);
    if (page == nullptr) {
        TranslateFormsToRows(pageNumber, static_cast<UINT32>(pageNumber) + 1);
        page = FindAdvancedPageNode(pageNumber);
    }
    return page;
}

GUI_NODE* FindAdvancedPageByKey(UINT16 formId)
{
    GUI_NODE* list = PageList();
    for (GUI_NODE* page = list != nullptr ? list->FirstChild : nullptr; page != nullptr; page = page->NextSibling) {
        const ENGINE_NODE_DATA* data = PageDataOf(page);
        if (page->Id == FORM_PAGE_ID && data != nullptr && data->FormId == formId) {
            return page;
        }
    }
    return nullptr;
}

void HideAdvancedFormPages()
{
    GUI_NODE* list = PageList();
    for (GUI_NODE* page = list != nullptr ? list->FirstChild : nullptr; page != nullptr; page = page->NextSibling) {
        if (page->Id == FORM_PAGE_ID && page->Widget != nullptr) {
            page->Widget->GetElement()->SetVisible(false);
        }
    }
}

// An inconsistent value edited on the page shown now keeps the user there; the check shows why.
bool LeavingCurrentPageRefused()
{
    CFormTables* tables = EngineTables();
    return tables != nullptr && gCurrentFormPage != nullptr && CheckLeavingPage(*tables, gCurrentPageNumber);
}

void ShowAdvancedForm(UINT16 pageNumber)
{
    GUI_NODE* page = FindOrBuildAdvancedPage(pageNumber);
    if (page == nullptr || (page != gCurrentFormPage && LeavingCurrentPageRefused())) {
        return;
    }
    if (gFavouritesMode) {
        if (gNavigatingBack == NAVIGATING_FORWARD) {
            ++gFavouritesDepth;
        } else if (gFavouritesDepth > 0) {
            --gFavouritesDepth;
        }
        gNavigatingBack = NAVIGATING_FORWARD;
    }
    FinishPageAnimations();
    HideAdvancedFormPages();
    PresentFormPage(page);
}

void ShowParentAdvancedForm(UINT16 parentPage)
{
    gNavigatingBack = NAVIGATING_BACK;
    const UINT16 favourites =
        gFavouritesMode && gFavouritesDepth == 1 ? FindPageByKey(FAVOURITES_FORM_KEY) : UINT16_MAX;
    if (favourites != UINT16_MAX) {
        ShowAdvancedForm(favourites);
    } else if (parentPage != 0) {
        ShowAdvancedForm(parentPage);
    }
    gNavigatingBack = NAVIGATING_FORWARD;
}

void OnTabSelected(GUI_NODE_DATA* tab, void*)
{
    TEMPLATE_NODE_DATA* row = TemplateRowOf(tab);
    const auto* record = row != nullptr ? static_cast<const TAB_RECORD*>(row->Handler.Extra) : nullptr;
    if (record == nullptr) {
        return;
    }
    GUI_NODE* page = FindOrBuildAdvancedPage(record->PageNumber);
    if (page == nullptr || (page != gCurrentFormPage && LeavingCurrentPageRefused())) {
        return;
    }
    gFavouritesMode = false;
    if (page == gCurrentFormPage) {
        return;
    }
    HideAdvancedFormPages();
    FinishPageAnimations();
    const bool formChanged = PageDataOf(page)->FormId != gCurrentFormKey;
    PresentFormPage(page);
    gReturnFocus = tab;
    // The user's own change of tab slides, unless the board's setting keeps the pages still.

    if (formChanged && !gTabSelecting && IsSetupByte457Clear()) {
        StartPageSlide();
    }
}

bool SelectMenuTab(UINT16 formId)
{
    GUI_NODE* strip = TabStrip();
    for (GUI_NODE* tab = strip != nullptr ? strip->FirstChild : nullptr; tab != nullptr; tab = tab->NextSibling) {
        TEMPLATE_NODE_DATA* row = TemplateRowOf(tab->Data);
        const auto* record = row != nullptr ? static_cast<const TAB_RECORD*>(row->Handler.Extra) : nullptr;
        if (record != nullptr && record->FormId == formId) {
            gTabSelecting = true;
            // The tab's own command: the favourites' tab makes its rows first.
            row->Handler.Slot3(tab->Data, nullptr);
            // The advanced pages make their tab strip as the strip of their own.
            if (tab->Widget != nullptr && strip->Widget != nullptr) {
                static_cast<CAdvancedTabStrip*>(strip->Widget)->ChooseTab(tab->Widget->GetElement());
            }
            gTabSelecting = false;
            return true;
        }
    }
    return false;
}

void FocusCurrentFormPage()
{
    if (gCurrentFormPage != nullptr && gCurrentFormPage->Widget != nullptr) {
        if (CElement* first = FindFirstFocusableIn(gCurrentFormPage->Widget->GetElement())) {
            SetFocus(GetEventContext(), first);
        }
    }
}

void OnSettingRowEvent(GUI_NODE_DATA* row, UINT64 flag)
{
    const CONTROL_RECORD* control = ControlOf(row);
    if (control == nullptr) {
        return;
    }
    if (flag != 0) {
        ShowHelpText(u"");
        return;
    }
    std::u16string text;
    const EFI_STRING_ID help = GetQuestionHelp(reinterpret_cast<const UINT8*>(control->Opcode));
    if (help != 0 && help != NO_HELP) {
        if (CHAR16* string = GetHiiString(reinterpret_cast<EFI_HII_HANDLE>(control->HiiHandle), help, nullptr)) {
            text = reinterpret_cast<const char16_t*>(string);
            (void)gBS->FreePool(string);
        }
    }
    if (ENGINE_NODE_DATA* page = PageDataOf(gCurrentFormPage)) {
        page->RefocusKeys[0] = control->QuestionId;
        page->RefocusKeys[1] = static_cast<UINT16>(control->PageNumber);
    }
    if (gCurrentFormPage != nullptr) {
        KeepFocusedRowForReturn(gCurrentFormPage);
    }
    ShowHelpText(text);
}

void EndAdvancedForms()
{
    if (GUI_NODE* list = PageList()) {
        while (GUI_NODE* page = list->FirstChild) {
            RemoveChildNode(list, page);
            FreeEngineTree(page);
        }
    }
    if (GUI_NODE* strip = TabStrip()) {
        while (GUI_NODE* tab = strip->FirstChild) {
            RemoveChildNode(strip, tab);
            FreeEngineTree(tab);
        }
    }
    gTabRecords.clear();
    gCurrentFormPage = nullptr;
    gPreviousFormPage = nullptr;
    gReturnFocus = nullptr;
    gCurrentPageNumber = 0;
    gCurrentFormKey = START_FORM_KEY;
    gRootPageNumber = 0;
    gFavouritesMode = false;
    gFavouritesDepth = 0;
    gNavigatingBack = NAVIGATING_FORWARD;
}

void ApplyFormsetChanges()
{
    CFormTables* tables = EngineTables();
    GUI_NODE* strip = TabStrip();
    if (tables == nullptr || strip == nullptr) {
        return;
    }
    bool refocus = BindEnginePagesToNodes(PageList(), FORM_PAGE_STYLES.data());
    // A tab whose form left goes; a top-level form that came gets its tab behind the others.
    for (GUI_NODE* tab = strip->FirstChild; tab != nullptr;) {
        GUI_NODE* next = tab->NextSibling;
        const TAB_RECORD* record = TabRecordOf(tab);
        const PAGE_BUILD* page = record != nullptr ? tables->Page(record->PageNumber) : nullptr;
        if (record != nullptr && (page == nullptr || !IsLivePage(*page) || page->Header.FormId != record->FormId)) {
            if (gReturnFocus == tab->Data) {
                gReturnFocus = gCurrentFormPage != nullptr ? gCurrentFormPage->Data : nullptr;
            }
            DestroyNodeWidgets(tab);
            RemoveChildNode(strip, tab);
            FreeEngineTree(tab);
        }
        tab = next;
    }
    BuildAdvancedTabStrip();
    if (strip->Widget != nullptr) {
        CreateNodeWidgets(strip);
        BindNodeTree(strip, 1);
        BindNodeTree(strip, 2);
    }
    // The rows that list the formsets of now on the page shown follow at once.
    if (gCurrentFormPage != nullptr) {
        AttachControlsToRows(gCurrentFormPage, FORM_PAGE_STYLES.data());
        refocus = refocus || gRowsRebuilt;
    }
    // The favourites' rows stand for questions of other forms: they are made again from the records.
    refocus = RebuildFavouritesTabRows() || refocus;
    if (gAdvancedRootNode != nullptr) {
        UpdateNodeTree(gAdvancedRootNode);
    }
    // Rows made again lose the focus: it goes to the first row of the form shown.
    if (refocus && GetLastShownPage() == gAdvancedRootNode && gCurrentFormPage != nullptr) {
        FocusFirstRow(gCurrentFormPage);
    }
}
