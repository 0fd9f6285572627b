/*
 * Runs a modal page that edits the favourites in memory: a tab picks a top-level form, a tree
 * offers its questions, and a list holds the favourites. StartFavouritesPage hooks the key and the
 * button that lead to Open, which builds the page on first use, fills it and stays in popup.Run
 * until End. Row handlers get their FAVOURITE_ITEM through ItemOf, change the favourites or the
 * tree, and redraw with Reshow. Removed rows wait in gState.Retired until the popup has ended. A
 * jump to a question is only noted by its handler; Open carries it out once the popup is gone.
 */
#include "gui/pages/extras/favourites_page.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "debug_console.h"
#include "engine/forms/conditions.h"
#include "engine/forms/opcode_access.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/variable_cache.h"
#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/framework/event_context.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/framework/hot_keys.h"
#include "gui/pages/advanced_forms.h"
#include "gui/pages/advanced_pages.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "gui/pages/dialogs/hover_hints.h"
#include "gui/pages/extras/favourites.h"
#include "gui/pages/extras/favourites_tab.h"
#include "gui/pages/page_builder.h"
#include "gui/pages/palette.h"
#include "gui/widgets/containers/tree_node_container.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/leaves/image_button.h"
#include "gui/widgets/node_widget.h"
#include "pool_buffer.h"
#include "resources/string_ids.h"

namespace {

constexpr UINT16 ROOT_FORM_KEY = 10001;
constexpr UINT16 NO_PAGE_FORM_KEY = 10005;
// Forms that a reference leads to but that the tree map does not open.
constexpr UINT16 UNEXPANDED_FORMS[] = {10025, 10022, 10023, 10024, 10039, 10082, 10260, 10028, 10029};
// Forms that refer to each other would open without end; no branch goes deeper than this.
constexpr size_t MAX_TREE_DEPTH = 12;
// A parent chain longer than the page table is a loop.
constexpr size_t MAX_PARENT_STEPS = 64;

// Both this value and 0 end as an empty help text: ShowHelpOf filters this one, and HiiText turns
// 0 into an empty string.
constexpr EFI_STRING_ID NO_HELP = 0xFFFF;
constexpr UINT32 HELP_AREA_ID = 0x981A;

// Tags tie the layout records together: a record's parent column holds the tag of the node it goes
// under, so TAB_LIST_TAG hangs under TAB_COLUMN_TAG. The node ids are a separate set, used by Find
// and by the styles.
constexpr UINT32 ROOT_TAG = 0x9000;
constexpr UINT32 TAB_COLUMN_TAG = 0x9006;
constexpr UINT32 TAB_LIST_TAG = 0x9007;
constexpr UINT32 TREE_AREA_TAG = 0x9008;
constexpr UINT32 TREE_BUTTONS_TAG = 0x900C;
// The tree of the chosen form is remade inside the holder, which keeps the area's place among the
// page's columns (the order the arrows follow).
constexpr UINT32 TREE_HOLDER_TAG = 0x9009;
constexpr UINT32 TREE_HOLDER_ID = 0x9821;
constexpr UINT32 SHORTCUT_AREA_TAG = 0x900A;
constexpr UINT32 SHORTCUT_LIST_TAG = 0x900B;
constexpr UINT32 BOTTOM_BUTTONS_TAG = 0x9017;
constexpr UINT32 ROW_KIND_ROOT = 0x1001C;
constexpr UINT32 ROW_KIND_BUTTON = 0x10015;
constexpr UINT32 VALUE_KIND_TEXT = 105;
constexpr UINT32 EDIT_KIND_OPTIONS = 202;
constexpr UINT32 WHITE = 0xFFFFFFFF;
constexpr UINT32 HELP_COLOUR = 0xFFB5B5B6;
constexpr UINT32 LABEL_INSET = 8;

// clang-format off
const LAYOUT_RECORD FAVOURITES_RECORDS[] = {
    //  handler                                  text                            kind             node type            parent              tag                 node id
    {0,                                          0,                              0,               NODE_PAGE,           0,                  ROOT_TAG,           FAVOURITES_PAGE_ROOT_ID},
    {0,                                          0,                              0,               NODE_DUAL_PANE_ITEM, ROOT_TAG,           0x9001,             0x9801},
    {0,                                          0,                              0,               NODE_DUAL_PANE_ITEM, ROOT_TAG,           0x9002,             0x9802},
    {0,                                          0,                              0,               NODE_DUAL_PANE_ITEM, ROOT_TAG,           0x9002,             0x9803},
    {0,                                          STR_FAVOURITES_TREE_MAP_TITLE,  VALUE_KIND_TEXT, NODE_TEXT_ITEM,      ROOT_TAG,           0x9004,             0x9804},
    {0,                                          STR_FAVOURITES_LIST_TITLE,      VALUE_KIND_TEXT, NODE_TEXT_ITEM,      ROOT_TAG,           0x9005,             0x9805},
    {0,                                          0,                              0,               NODE_PAGE,           ROOT_TAG,           TAB_COLUMN_TAG,     0x9806},
    {0,                                          0,                              0,               NODE_VERTICAL_LIST,  TAB_COLUMN_TAG,     TAB_LIST_TAG,       FAVOURITES_TAB_LIST_ID},
    {0,                                          0,                              0,               NODE_PAGE,           ROOT_TAG,           TREE_AREA_TAG,      FAVOURITES_TREE_AREA_ID},
    {0,                                          0,                              0,               NODE_PAGE,           TREE_AREA_TAG,      TREE_HOLDER_TAG,    TREE_HOLDER_ID},
    {0,                                          0,                              0,               NODE_PAGE,           ROOT_TAG,           TREE_BUTTONS_TAG,   0x980E},
    {HandlerWord(OnToggleExpandAll),             STR_FAVOURITES_EXPAND_ALL,      0,               NODE_BUTTON,         TREE_BUTTONS_TAG,   0x9010,             FAVOURITES_EXPAND_ID},
    {0,                                          0,                              0,               NODE_PAGE,           ROOT_TAG,           SHORTCUT_AREA_TAG,  0x980B},
    {0,                                          0,                              0,               NODE_VERTICAL_LIST,  SHORTCUT_AREA_TAG,  SHORTCUT_LIST_TAG,  FAVOURITES_SHORTCUT_LIST_ID},
    {0,                                          0,                              0,               NODE_PAGE,           ROOT_TAG,           BOTTOM_BUTTONS_TAG, 0x9819},
    {HandlerWord(OnRecoverDefaultFavourites),    STR_FAVOURITES_RECOVER,         0,               NODE_BUTTON,         BOTTOM_BUTTONS_TAG, 0x9019,             FAVOURITES_RECOVER_ID},
    {HandlerWord(OnDeleteAllFavourites),         STR_FAVOURITES_DELETE_ALL,      0,               NODE_BUTTON,         BOTTOM_BUTTONS_TAG, 0x901A,             FAVOURITES_DELETE_ALL_ID},
    {HandlerWord(OnFavouritesExit),              STR_EXIT_ESC,                   0,               NODE_BUTTON,         BOTTOM_BUTTONS_TAG, 0x901B,             FAVOURITES_EXIT_ID},
    {0,                                          STR_FAVOURITES_HOW_TO,          VALUE_KIND_TEXT, NODE_TEXT_ITEM,      ROOT_TAG,           0x9018,             HELP_AREA_ID},
    {},
};

// Gives the four buttons their row kind by tag; a tag changed in FAVOURITES_RECORDS has to change
// here too.
constexpr SPECIAL_TAG FAVOURITES_KINDS[] = {
    {0x9010, ROW_KIND_BUTTON}, {0x9019, ROW_KIND_BUTTON}, {0x901A, ROW_KIND_BUTTON}, {0x901B, ROW_KIND_BUTTON},
};

// These macros each write one node's run of properties and close it with EndRun, so the runs of
// many nodes can follow each other in one list.
#define AREA_STYLE(id, x, y, w, h, colour)                                                                             \
    Style(id, ATTRIBUTE_X, x), Style(id, ATTRIBUTE_Y, y), Style(id, ATTRIBUTE_WIDTH, w),                               \
        Style(id, ATTRIBUTE_HEIGHT, h), Style(id, ATTRIBUTE_BACKGROUND, colour), EndRun(id)
#define PLACE_STYLE(id, x, y, w, h)                                                                                    \
    Style(id, ATTRIBUTE_X, x), Style(id, ATTRIBUTE_Y, y), Style(id, ATTRIBUTE_WIDTH, w),                               \
        Style(id, ATTRIBUTE_HEIGHT, h), EndRun(id)
#define TEXT_STYLE(id, x, y, w, h, size, colour)                                                                       \
    Style(id, ATTRIBUTE_X, x), Style(id, ATTRIBUTE_Y, y), Style(id, ATTRIBUTE_WIDTH, w),                               \
        Style(id, ATTRIBUTE_HEIGHT, h), Style(id, ATTRIBUTE_FONT_SIZE, size), Style(id, ATTRIBUTE_TEXT_COLOUR, colour), \
        Style(id, ATTRIBUTE_TEXT_VERTICAL_ALIGN, 0), EndRun(id)
// The width goes in twice, for the node and for the button inside it, and the two have to agree. x
// counts from the strip that holds the button: the bottom buttons stand at 0, 129 and 258, each
// 126 wide with gaps of 3, and 258 + 126 = 384 is the width of their strip.
#define BUTTON_STYLE(id, x, w, h)                                                                                      \
    Style(id, ATTRIBUTE_X, x), Style(id, ATTRIBUTE_Y, 0), Style(id, ATTRIBUTE_WIDTH, w),                               \
        Style(id, CButton::ATTRIBUTE_BUTTON_WIDTH, w), Style(id, ATTRIBUTE_HEIGHT, h),                                 \
        Style(id, ATTRIBUTE_FONT_SIZE, 14), Style(id, ATTRIBUTE_TEXT_COLOUR, WHITE),                                   \
        Style(id, CButton::ATTRIBUTE_LABEL_X, LABEL_INSET), Style(id, ATTRIBUTE_BACKGROUND, PALETTE_CONTROL),                                 \
        Style(id, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_ACCENT), Style(id, ATTRIBUTE_BACKGROUND_HOVER, PALETTE_RULE),  \
        Style(id, ATTRIBUTE_TEXT_FOCUSED, PALETTE_BACKDROP), EndRun(id)

// The page at 1024 x 768: tabs, tree map and favourites side by side under their titles.
const STYLE_PROPERTY FAVOURITES_STYLES[] = {
    AREA_STYLE(FAVOURITES_PAGE_ROOT_ID, 0, 0, 1024, 768, PALETTE_BACKDROP),
    AREA_STYLE(0x9801, 0, 0, 1024, 70, PALETTE_PANEL),
    AREA_STYLE(0x9802, 10, 104, 606, 560, PALETTE_PANEL),
    AREA_STYLE(0x9803, 620, 104, 394, 365, PALETTE_PANEL),
    TEXT_STYLE(0x9804, 14, 82, 500, 24, 18, WHITE),
    TEXT_STYLE(0x9805, 624, 82, 390, 24, 18, WHITE),
    PLACE_STYLE(0x9806, 15, 108, 127, 550),
    PLACE_STYLE(FAVOURITES_TAB_LIST_ID, 0, 0, 127, 550),
    PLACE_STYLE(FAVOURITES_TREE_AREA_ID, 143, 108, 469, 516),
    PLACE_STYLE(TREE_HOLDER_ID, 0, 0, 469, 516),
    PLACE_STYLE(0x980E, 143, 626, 469, 31),
    BUTTON_STYLE(FAVOURITES_EXPAND_ID, 0, 200, 31),
    PLACE_STYLE(0x980B, 624, 108, 382, 357),
    PLACE_STYLE(FAVOURITES_SHORTCUT_LIST_ID, 0, 0, 382, 357),
    PLACE_STYLE(0x9819, 623, 624, 384, 34),
    BUTTON_STYLE(FAVOURITES_RECOVER_ID, 0, 126, 35),
    BUTTON_STYLE(FAVOURITES_DELETE_ALL_ID, 129, 126, 35),
    BUTTON_STYLE(FAVOURITES_EXIT_ID, 258, 126, 35),
    TEXT_STYLE(HELP_AREA_ID, 628, 480, 378, 140, 14, HELP_COLOUR),
    {},
};

// The tabs share one id and so one style. An id search therefore can't tell them apart; TabOfForm
// does it by the form id in each tab's item.
const STYLE_PROPERTY TAB_STYLE[] = {
    Style(FAVOURITES_TAB_ID, ATTRIBUTE_WIDTH, 123), Style(FAVOURITES_TAB_ID, CButton::ATTRIBUTE_BUTTON_WIDTH, 123),
    Style(FAVOURITES_TAB_ID, ATTRIBUTE_HEIGHT, 23), Style(FAVOURITES_TAB_ID, ATTRIBUTE_FONT_SIZE, 14),
    Style(FAVOURITES_TAB_ID, ATTRIBUTE_TEXT_COLOUR, WHITE), Style(FAVOURITES_TAB_ID, CButton::ATTRIBUTE_LABEL_X, LABEL_INSET),
    Style(FAVOURITES_TAB_ID, ATTRIBUTE_BACKGROUND, PALETTE_CONTROL),
    Style(FAVOURITES_TAB_ID, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_ACCENT),
    Style(FAVOURITES_TAB_ID, ATTRIBUTE_BACKGROUND_HOVER, PALETTE_RULE),
    Style(FAVOURITES_TAB_ID, ATTRIBUTE_TEXT_FOCUSED, PALETTE_BACKDROP), EndRun(FAVOURITES_TAB_ID),
};
const STYLE_PROPERTY TREE_STYLE[] = {PLACE_STYLE(FAVOURITES_TREE_ID, 0, 0, 459, 512)};
#define ITEM_STYLE(id, expandable)                                                                                     \
    Style(id, ATTRIBUTE_WIDTH, 445), Style(id, ATTRIBUTE_HEIGHT, CTreeNodeContainer::BAR_HEIGHT),                      \
        Style(id, ATTRIBUTE_FIT_HEIGHT, 1), Style(id, ATTRIBUTE_FONT_SIZE, 14),                                        \
        Style(id, CTreeNodeContainer::ATTRIBUTE_EXPANDABLE, expandable), EndRun(id)
// The array shares its name with the macro above. A function-like macro expands only where a
// parenthesis follows the name, so ITEM_STYLE[] is the array and ITEM_STYLE(...) the macro.
const STYLE_PROPERTY ITEM_STYLE[] = {ITEM_STYLE(FAVOURITES_ITEM_ID, 0)};
const STYLE_PROPERTY BRANCH_STYLE[] = {ITEM_STYLE(FAVOURITES_BRANCH_ID, 1)};
const STYLE_PROPERTY SHORTCUT_STYLE[] = {
    Style(FAVOURITES_SHORTCUT_ID, ATTRIBUTE_WIDTH, 362),
    Style(FAVOURITES_SHORTCUT_ID, CImageButton::ATTRIBUTE_BUTTON_WIDTH, 362),
    Style(FAVOURITES_SHORTCUT_ID, ATTRIBUTE_HEIGHT, 23), Style(FAVOURITES_SHORTCUT_ID, ATTRIBUTE_FONT_SIZE, 14),
    Style(FAVOURITES_SHORTCUT_ID, ATTRIBUTE_TEXT_COLOUR, WHITE),
    Style(FAVOURITES_SHORTCUT_ID, ATTRIBUTE_FIT_BOTH, 0), Style(FAVOURITES_SHORTCUT_ID, ATTRIBUTE_FIT_HEIGHT, 0),
    Style(FAVOURITES_SHORTCUT_ID, CImageButton::ATTRIBUTE_LABEL_X, LABEL_INSET),
    Style(FAVOURITES_SHORTCUT_ID, ATTRIBUTE_BACKGROUND, PALETTE_CONTROL),
    Style(FAVOURITES_SHORTCUT_ID, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_ACCENT),
    Style(FAVOURITES_SHORTCUT_ID, ATTRIBUTE_TEXT_FOCUSED, PALETTE_BACKDROP), EndRun(FAVOURITES_SHORTCUT_ID),
};
#undef AREA_STYLE
#undef PLACE_STYLE
#undef TEXT_STYLE
#undef BUTTON_STYLE
#undef ITEM_STYLE
// clang-format on

// What a tab, a tree item or a favourite's row stands for.
struct FAVOURITE_ITEM {
    // Key for CFormTables::Control; handlers look the record up again with it on each event. It
    // stays UINT32_MAX in a tab's item, and in the copy of that item that the tree's list node
    // carries.
    UINT32 ControlOffset = UINT32_MAX; // tree items and favourites
    UINT16 PageNumber = 0;             // tabs: the form; items: the form of the question
    UINT16 FormId = 0;
    // Means something only together with HiiHandle: string ids are counted per package, so the
    // same id in another form's package is another text.
    EFI_STRING_ID Text = 0;
    UINT64 HiiHandle = 0;
};

// The single state of the page. ReleasePage clears what belongs to the built page and leaves
// Advanced alone; EndFavouritesPage resets the whole.
struct FAVOURITES_PAGE_STATE {
    GUI_NODE* Advanced = nullptr; // the advanced root, where F3 works
    GUI_NODE* Page = nullptr;
    // BuildPage copies the constant table here afresh and gives the builder this writable copy.
    LAYOUT_RECORD Records[std::size(FAVOURITES_RECORDS)] = {};
    // Adding at the end of a deque leaves the other elements where they are, which a vector would
    // not promise. Items of retired rows stay until ReleasePage, so a handler whose row was just
    // taken out can still read its item.
    std::deque<FAVOURITE_ITEM> Items; // stable: the rows point into it
    // 0 while no tree has been made.
    UINT16 TreeForm = 0;              // the form whose tree is shown
    // Tells which way OnToggleExpandAll last sent the tree; it goes back to false whenever a new
    // tree is made.
    bool Expanded = false;
    std::vector<GUI_NODE*> Retired; // rows taken out while a handler of theirs may still run
    // Set by OnFavouriteRow just before it ends the popup, and taken by Open after Run returns;
    // null means a plain exit.
    const CONTROL_RECORD* JumpTo = nullptr;
};
FAVOURITES_PAGE_STATE gState;

class CFavouritesPopup;
// Points to a local of Open and is set only while that popup runs. It keeps Open from being
// entered twice, and tells End and FavouritesPage whether the page is up.
CFavouritesPopup* gPopup = nullptr;

// Can be null, so callers check it before they look anything up.
CFormTables* Tables()
{
    return EngineTables();
}

bool IsLive(const PAGE_BUILD& page)
{
    return page.Header.HiiHandle != 0 && page.Header.HiiHandle != PAGE_HANDLE_REMOVING;
}

bool IsUnexpandedForm(UINT16 formId)
{
    // Only the branch is left out for these forms; the question that leads there still gets its
    // row in the tree and can be made a favourite.
    return formId == 0 || formId == NO_PAGE_FORM_KEY ||
           std::find(std::begin(UNEXPANDED_FORMS), std::end(UNEXPANDED_FORMS), formId) != std::end(UNEXPANDED_FORMS);
}

std::u16string HiiText(UINT64 handle, EFI_STRING_ID id)
{
    if (id == 0) {
        return {};
    }
    // The text is copied into the string before the pool buffer goes out of scope and releases it.
    // A failed lookup gives an empty string, the same as id 0.
    CPoolBuffer<CHAR16> text(GetHiiString(reinterpret_cast<EFI_HII_HANDLE>(handle), id, nullptr));
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text.Get())) : std::u16string();
}

// The text of a question in the tree and the favourites: a subtitle's title, a text's text, or the
// prompt.
EFI_STRING_ID ItemText(const CONTROL_RECORD& control)
{
    // The opcode comes first and the record's prompt id fills in when there is no opcode or its
    // prompt is 0. A subtitle has no such fallback. A result of 0 keeps the question off the tree,
    // since OnTreeMap tests for it.
    const auto* opcode = reinterpret_cast<const UINT8*>(control.Opcode);
    if (opcode == nullptr) {
        return control.PromptStringId;
    }
    if (control.ControlType == CONTROL_TYPE_SUBTITLE) {
        return GetQuestionTitle(opcode);
    }
    const EFI_STRING_ID prompt = GetQuestionPrompt(opcode);
    return prompt != 0 ? prompt : control.PromptStringId;
}

bool LeadsToForm(const CONTROL_RECORD& control)
{
    return (control.ControlType == CONTROL_TYPE_SUBMENU || control.ControlType == CONTROL_TYPE_REFERENCE) &&
           control.DestinationPage != CONTROL_NO_DESTINATION;
}

// A question that the tree map offers: shown, a row of its page, not a bare text, and not the
// language, which the header's button sets.
bool OnTreeMap(const CONTROL_RECORD& control)
{
    if (control.ControlType == CONTROL_TYPE_ACTION_PROMPT || control.ControlType == CONTROL_TYPE_TEXT ||
        control.ControlType == CONTROL_TYPE_SUBTITLE || control.VariableIndex == VARIABLE_LANGUAGE ||
        ItemText(control) == 0 || !IsRowControl(control)) {
        return false;
    }
    // The state is read while the tree is being made. ShowTreeMapTree keeps a tree that already
    // stands for the chosen form, so the choice made here holds until that tree is replaced.
    const CONTROL_STATE state = EvaluateControlState(control);
    // State 2 is a question hidden by the access level.
    return state != CONTROL_STATE_SUPPRESSED && state != static_cast<CONTROL_STATE>(2);
}

// The cast is unchecked: Extra is a FAVOURITE_ITEM only in rows made by AppendRow. Call this for
// those rows alone, as ShowItemTexts does by testing the id first.
FAVOURITE_ITEM* ItemOf(GUI_NODE_DATA* data)
{
    TEMPLATE_NODE_DATA* row = data != nullptr ? TemplateRowOf(data) : nullptr;
    return row != nullptr ? static_cast<FAVOURITE_ITEM*>(row->Handler.Extra) : nullptr;
}

// A row of the page: the hover-action kind, so that its command learns the event.
GUI_NODE* AppendRow(GUI_NODE* parent, UINT32 type, UINT32 id, UINT32 rowKind, const STYLE_PROPERTY* style,
                    NODE_HANDLER handler, const FAVOURITE_ITEM& item)
{
    // The item is stored before the node is made, so that Extra can point at its lasting place
    // rather than at the caller's local.
    gState.Items.push_back(item);
    COMMAND_ROW row;
    row.Type = type;
    row.Id = id;
    row.RowKind = rowKind;
    row.Style = style;
    row.Handler = handler;
    row.Extra = &gState.Items.back();
    row.EditKind = EDIT_KIND_OPTIONS;
    row.ValueKind = VALUE_KIND_TEXT;
    GUI_NODE* node = AppendCommandRow(parent, row);
    // No node refers to the item now, and it is still the last one, so popping the back removes
    // exactly this one.
    if (node == nullptr) {
        gState.Items.pop_back();
    }
    return node;
}

GUI_NODE* Find(UINT32 id)
{
    return gState.Page != nullptr ? FindNodeById(gState.Page, id) : nullptr;
}

// Takes a row off the page without freeing it. The widgets go first, while the node is still
// linked; the node and its data live on, because the caller is often that row's own handler and
// goes on using its data. FreeRetired frees it later.
void Retire(GUI_NODE* parent, GUI_NODE* node)
{
    DestroyNodeWidgets(node);
    RemoveChildNode(parent, node);
    gState.Retired.push_back(node);
}

// Called where no handler of a retired row can be running.
void FreeRetired()
{
    for (GUI_NODE* node : gState.Retired) {
        FreeNodeTree(node);
    }
    gState.Retired.clear();
}

void RetireChildren(GUI_NODE* parent)
{
    // Ends because Retire unlinks the first child on each pass; a null parent is simply nothing to
    // do.
    while (parent != nullptr && parent->FirstChild != nullptr) {
        Retire(parent, parent->FirstChild);
    }
}

// The pages that get a tab: the top-level forms under the advanced root, as the advanced pages'
// tabs, without the page that has no page and the favourites' own form.
void AddTabs(GUI_NODE* list)
{
    CFormTables* tables = Tables();
    if (tables == nullptr) {
        return;
    }
    // Filled when the loop comes to the root form; up to that point only a parent of 0 counts as
    // top level.
    UINT16 rootPage = 0;
    for (UINT16 number = 0; number < tables->PageCount(); ++number) {
        const PAGE_BUILD& page = *tables->Page(number);
        if (!IsLive(page)) {
            continue;
        }
        const UINT16 formId = page.Header.FormId;
        if (formId == ROOT_FORM_KEY) {
            rootPage = number;
            continue;
        }
        // A parent of 0 counts like the root. With the root at page 3, a later page whose parent
        // is 3 or 0 gets a tab, while one whose parent is 5 is reached only through the tree of
        // its top form.
        if (formId == NO_PAGE_FORM_KEY || formId == FAVOURITES_FORM_KEY ||
            (page.Header.ParentPage != rootPage && page.Header.ParentPage != 0) ||
            (page.Header.Flags & PAGE_FLAG_NOT_ROOT) != 0) {
            continue;
        }
        FAVOURITE_ITEM tab{UINT32_MAX, number, formId, page.Header.TitleStringId, page.Header.HiiHandle};
        // Without memory for another row the tabs made so far stay and the page is used with
        // those.
        if (AppendRow(list, NODE_BUTTON, FAVOURITES_TAB_ID, ROW_KIND_BUTTON, TAB_STYLE, OnTreeMapTab, tab) == nullptr) {
            return;
        }
    }
}

// The questions of a page under the node; a question that leads to another form holds that form's
// questions, unless the form is already on the way down or the branch is deep enough.
void AddTreeItems(GUI_NODE* parent, UINT16 pageNumber, std::vector<UINT16>& path)
{
    // Fills one level and calls itself for each question that opens a form. path holds the page
    // numbers from the tab's form down to this page; each call adds its own number and takes it
    // off again, so a form reached by two separate branches appears under both.
    CFormTables* tables = Tables();
    const PAGE_BUILD* page = tables != nullptr ? tables->Page(pageNumber) : nullptr;
    if (page == nullptr || !IsLive(*page)) {
        return;
    }
    path.push_back(pageNumber);
    for (UINT32 offset : page->Controls) {
        const CONTROL_RECORD* control = tables->Control(offset);
        if (control == nullptr || !OnTreeMap(*control)) {
            continue;
        }
        const PAGE_BUILD* destination = LeadsToForm(*control) ? tables->Page(control->DestinationPage) : nullptr;
        // path already counts this page. The tab's form runs with a size of 1, and a page at size
        // 12 opens nothing more, so a chain holds at most 12 forms. If page 4 leads to 7 and 7
        // back to 4, path is {4, 7} inside page 7 and the row for 4 becomes a plain item without a
        // branch.
        const bool opens = destination != nullptr && IsLive(*destination) &&
                           !IsUnexpandedForm(destination->Header.FormId) && path.size() < MAX_TREE_DEPTH &&
                           std::find(path.begin(), path.end(), control->DestinationPage) == path.end();
        FAVOURITE_ITEM item{offset, pageNumber, page->Header.FormId, ItemText(*control), control->HiiHandle};
        GUI_NODE* node = AppendRow(parent, NODE_TREE, opens ? FAVOURITES_BRANCH_ID : FAVOURITES_ITEM_ID,
                                   ROW_KIND_HOVER_ACTION, opens ? BRANCH_STYLE : ITEM_STYLE, OnTreeMapItem, item);
        if (node == nullptr) {
            // A break and not a return, so that the pop below still takes this page off the path
            // for the callers further up.
            break;
        }
        if (opens) {
            AddTreeItems(node, control->DestinationPage, path);
        }
    }
    path.pop_back();
}

bool AppendShortcut(GUI_NODE* list, const FAVOURITE_RECORD& record)
{
    // False means only that the row could not be made; the callers then stop adding rows or leave
    // the list as it was.
    const CONTROL_RECORD* control = FindFavouriteControl(record);
    CFormTables* tables = Tables();
    if (control == nullptr || tables == nullptr) {
        return true; // a favourite whose question is gone stays stored but shows no row
    }
    // The form id is taken from the record and not from the page: RemoveRow makes a record from
    // this item again, and it has to equal the stored one to be found.
    FAVOURITE_ITEM item{tables->OffsetOf(control), control->PageNumber, record.FormId, ItemText(*control),
                        control->HiiHandle};
    return AppendRow(list, NODE_IMAGE_BUTTON, FAVOURITES_SHORTCUT_ID, ROW_KIND_HOVER_ACTION, SHORTCUT_STYLE,
                     OnFavouriteRow, item) != nullptr;
}

void RebuildShortcuts()
{
    GUI_NODE* list = Find(FAVOURITES_SHORTCUT_LIST_ID);
    if (list == nullptr) {
        return;
    }
    RetireChildren(list);
    // Rows follow the stored order, but a record whose question is gone has no row, so a row's
    // position is not an index into gFavourites. RemoveRow goes by the row's item for that reason.
    for (UINT32 i = 0; i < gFavouriteCount && gFavourites != nullptr; ++i) {
        if (!AppendShortcut(list, gFavourites[i])) {
            break;
        }
    }
    list->UpdateLevel = UPDATE_REBUILD;
}

void SetWidgetText(GUI_NODE* node, const std::u16string& text)
{
    // An empty text leaves the widget as it is. ShowHelpOf does the same steps itself because it
    // has to be able to clear its area.
    if (node->Widget == nullptr || text.empty()) {
        return;
    }
    // The extra zeroed character is the terminator: a text of 4 characters takes (4 + 1) * 2 = 10
    // bytes, of which the copy fills the first 8.
    std::vector<uint8_t> bytes((text.size() + 1) * sizeof(char16_t), 0);
    std::memcpy(bytes.data(), text.data(), text.size() * sizeof(char16_t));
    node->Widget->SetValueKind(VALUE_KIND_TEXT);
    node->Widget->SetItems(bytes);
}

// The texts of the tabs, items and favourites come from the forms' own packages; the tree's items
// take the focus.
void ShowItemTexts(GUI_NODE* node)
{
    // Goes through the siblings at each level and down into their children, so one call with the
    // page's root reaches nested tree branches as well.
    for (; node != nullptr; node = node->NextSibling) {
        if (node->Id == FAVOURITES_TAB_ID || node->Id == FAVOURITES_ITEM_ID || node->Id == FAVOURITES_BRANCH_ID ||
            node->Id == FAVOURITES_SHORTCUT_ID) {
            if (const FAVOURITE_ITEM* item = ItemOf(node->Data)) {
                SetWidgetText(node, HiiText(item->HiiHandle, item->Text));
            }
            // A tree node takes the focus only when its page lets it.
            if (node->Type == NODE_TREE && node->Widget != nullptr) {
                node->Widget->SetFocusable(true);
            }
        }
        ShowItemTexts(node->FirstChild);
    }
}

// The help of the question, in the question's own package, as the help area's text; a question
// without help leaves the area empty.
void ShowHelpOf(const CONTROL_RECORD& control)
{
    GUI_NODE* area = Find(HELP_AREA_ID);
    if (area == nullptr || area->Widget == nullptr) {
        return;
    }
    const auto* opcode = reinterpret_cast<const UINT8*>(control.Opcode);
    const EFI_STRING_ID help = opcode != nullptr ? GetQuestionHelp(opcode) : control.HelpStringId;
    // The text is passed on even when it is empty; stopping here would leave the help of the
    // question focused before. An empty text becomes the two zero bytes of its terminator.
    const std::u16string text = help != NO_HELP ? HiiText(control.HiiHandle, help) : std::u16string();
    std::vector<uint8_t> bytes((text.size() + 1) * sizeof(char16_t), 0);
    std::memcpy(bytes.data(), text.data(), text.size() * sizeof(char16_t));
    area->Widget->SetValueKind(VALUE_KIND_TEXT);
    area->Widget->SetItems(bytes);
}

// The hook that Reshow hands to ShowPopupPage. AppendRow sets neither text nor focusability, so
// rows added since the last showing get both here.
void PreparePage(GUI_NODE* page)
{
    ShowItemTexts(page);
}

GUI_NODE* FindNodeByElement(GUI_NODE* node, const CElement* element)
{
    for (; node != nullptr; node = node->NextSibling) {
        // Matches only a widget's own element. Focus on some element inside a widget finds no
        // node, and FocusedData then gives null.
        if (node->Widget != nullptr && node->Widget->GetElement() == element) {
            return node;
        }
        if (GUI_NODE* found = FindNodeByElement(node->FirstChild, element)) {
            return found;
        }
    }
    return nullptr;
}

// The row of a form page that shows the control.
GUI_NODE* FindNodeByControl(GUI_NODE* node, UINT32 offset)
{
    for (; node != nullptr; node = node->NextSibling) {
        // The offset is the same key as FAVOURITE_ITEM's ControlOffset. A node without a widget is
        // passed over even when it matches, since the caller needs an element to focus.
        if (const ENGINE_NODE_DATA* data = node->Data != nullptr ? EngineDataOf(node->Data) : nullptr;
            data != nullptr && data->ControlOffset == offset && node->Widget != nullptr) {
            return node;
        }
        if (GUI_NODE* found = FindNodeByControl(node->FirstChild, offset)) {
            return found;
        }
    }
    return nullptr;
}

GUI_NODE_DATA* FocusedData()
{
    // Goes from the focused element back to the node that owns it, because ShowPopupPage takes the
    // focus as node data. Null when nothing has the focus or it lies outside this page.
    IKeyReceiver* receiver = GetEventContext().KeyReceivers[0];
    CElement* focus = receiver != nullptr ? receiver->GetFocused() : nullptr;
    GUI_NODE* node = focus != nullptr ? FindNodeByElement(gState.Page, focus) : nullptr;
    return node != nullptr ? node->Data : nullptr;
}

void Reshow(const GUI_NODE_DATA* focus)
{
    if (gState.Page != nullptr) {
        ShowPopupPage(gState.Page, focus, PreparePage);
    }
}

class CFavouritesPopup : public CModalPopup {
protected:
    // The focused node is looked up before the page is shown again, so the focus can be put back
    // where it was.
    void Resume() override { Reshow(FocusedData()); }
};

void ReleasePage()
{
    // The order matters: widgets go before their nodes, and the items last, since the nodes point
    // into them. Retired rows are no longer linked to the page, so FreeNodeTree does not reach
    // them and FreeRetired has to. It can also be called when no page was built.
    if (gState.Page != nullptr) {
        DestroyNodeWidgets(gState.Page);
        FreeNodeTree(gState.Page);
    }
    FreeRetired();
    gState.Page = nullptr;
    gState.Items.clear();
    gState.TreeForm = 0;
    gState.Expanded = false;
}

bool BuildPage()
{
    // The copy and RecordCount both take in the empty record that closes the table.
    std::memcpy(gState.Records, FAVOURITES_RECORDS, sizeof(gState.Records));
    PAGE_TEMPLATE page;
    page.Records = gState.Records;
    page.RecordCount = std::size(gState.Records);
    page.SpecialTags = FAVOURITES_KINDS;
    page.RootKind = ROW_KIND_ROOT;
    page.Styles = FAVOURITES_STYLES;
    page.RootHasHandler = true;
    gState.Page = BuildPageFromLayout(page, false);
    GUI_NODE* tabs = Find(FAVOURITES_TAB_LIST_ID);
    // Find gives null when there is no page at all, so this one test covers a failed build as well
    // as a missing tab list.
    if (tabs == nullptr) {
        ReleasePage();
        return false;
    }
    // Only the tabs are filled once, with the page; the tree and the favourites are filled by
    // Open. The page stays built between visits, until EndFavouritesPage.
    AddTabs(tabs);
    return true;
}

GUI_NODE* TabOfForm(UINT16 formId)
{
    GUI_NODE* tabs = Find(FAVOURITES_TAB_LIST_ID);
    for (GUI_NODE* tab = tabs != nullptr ? tabs->FirstChild : nullptr; tab != nullptr; tab = tab->NextSibling) {
        if (const FAVOURITE_ITEM* item = ItemOf(tab->Data); item != nullptr && item->FormId == formId) {
            return tab;
        }
    }
    return nullptr;
}

void Open()
{
    // BuildPage runs only when no page is left from an earlier visit.
    if (gPopup != nullptr || (gState.Page == nullptr && !BuildPage())) {
        return;
    }
    // The page and the focus to return to have to be noted now, before the popup puts its own in
    // their place.
    GUI_NODE* before = GetLastShownPage();
    GUI_NODE_DATA* focus = gReturnFocus;
    IKeyReceiver* receiver = GetEventContext().KeyReceivers[0];
    CElementRef focused(receiver != nullptr ? receiver->GetFocused() : nullptr);
    RebuildShortcuts();
    GUI_NODE* tabs = Find(FAVOURITES_TAB_LIST_ID);
    // When the start form has no tab the first tab's form takes its place; with no tabs at all the
    // page opens without a tree.
    if (!ShowTreeMapTree(START_FORM_KEY) && tabs->FirstChild != nullptr) {
        (void)ShowTreeMapTree(ItemOf(tabs->FirstChild->Data)->FormId);
    }
    DebugConsoleLineHex("favourites: page shown, favourites ", gFavouriteCount);
    gState.JumpTo = nullptr;
    {
        // Run returns only after End or another way out of the popup. The pointer is cleared while
        // the popup still exists, and the inner scope destroys it before a jump or the former page
        // is shown.
        CFavouritesPopup popup;
        gPopup = &popup;
        popup.Run(gState.Page);
        gPopup = nullptr;
    }
    // The popup's loop is over, so no handler of a retired row is on the stack any more and the
    // rows can be freed.
    FreeRetired();
    const CONTROL_RECORD* target = gState.JumpTo;
    gState.JumpTo = nullptr;
    // A jump that fails falls through, and the visit ends like a plain exit, on the page it began
    // from.
    if (target != nullptr && JumpToQuestion(*target)) {
        return;
    }
    if (before != nullptr) {
        ShowPage(before, focus);
        if (before == gState.Advanced) {
            FillTemplateTexts(before);
        }
        // The favourites tab shows the list as it is now; its old rows, the focus among them, are gone.
        if (before == gState.Advanced && gFavouritesMode && gFavouritesChanged) {
            (void)SelectMenuTab(FAVOURITES_FORM_KEY);
            FocusCurrentFormPage();
            return;
        }
        // The row that had the focus has it again, so its help shows.
        if (focused && focused->IsVisible()) {
            SetFocus(GetEventContext(), focused.Get());
        }
    }
}

void End()
{
    // Only asks the popup to finish: the calling handler still runs to its end, and Open goes on
    // once Run returns. Without a popup it does nothing.
    if (gPopup != nullptr) {
        gPopup->End(MESSAGE_BOX_YES);
    }
}

uint32_t EventOf(const void* argument)
{
    // No argument counts as the primary event. Otherwise the argument has to point to at least
    // four bytes, unlike that of OnFavouritesButton, which carries two.
    uint32_t event = FAVOURITE_EVENT_PRIMARY;
    if (argument != nullptr) {
        std::memcpy(&event, argument, sizeof(event));
    }
    return event;
}

// The element of the row after (or else before) the node among its siblings.
GUI_NODE_DATA* NeighbourOf(GUI_NODE* list, GUI_NODE* node)
{
    // With rows A, B, C, taking out B gives C, taking out C gives B, and taking out the only row
    // gives null.
    if (node->NextSibling != nullptr) {
        return node->NextSibling->Data;
    }
    GUI_NODE* previous = nullptr;
    for (GUI_NODE* row = list->FirstChild; row != nullptr && row != node; row = row->NextSibling) {
        previous = row;
    }
    return previous != nullptr ? previous->Data : nullptr;
}

void RemoveRow(GUI_NODE_DATA* data)
{
    GUI_NODE* list = Find(FAVOURITES_SHORTCUT_LIST_ID);
    GUI_NODE* node = list != nullptr ? FindNodeByData(data, list) : nullptr;
    const FAVOURITE_ITEM* item = ItemOf(data);
    CFormTables* tables = Tables();
    const CONTROL_RECORD* control =
        item != nullptr && tables != nullptr ? tables->Control(item->ControlOffset) : nullptr;
    if (node == nullptr || control == nullptr) {
        return;
    }
    (void)RemoveFavourite(FavouriteOf(*control, item->FormId));
    // The neighbour has to be found before Retire, which unlinks the node and with it its place in
    // the list.
    GUI_NODE_DATA* next = NeighbourOf(list, node);
    Retire(list, node);
    list->UpdateLevel = UPDATE_REBUILD;
    Reshow(next);
}

void Broadcast(CElement* element, uint32_t code)
{
    if (element == nullptr) {
        return;
    }
    // Tells each tree node before the nodes inside it. Elements that are no tree node are not
    // told, but their children are still searched.
    if (CTreeNodeContainer* node = CTreeNodeContainer::FromElement(element)) {
        node->OnNotify(code);
    }
    for (CElement* child = element->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        Broadcast(child, code);
    }
}

} // namespace

GUI_NODE* FavouritesPage()
{
    // The page stays built after a visit, so the popup and not gState.Page tells whether it is on
    // the screen.
    return gPopup != nullptr ? gState.Page : nullptr;
}

bool ShowTreeMapTree(UINT16 formId)
{
    GUI_NODE* tab = TabOfForm(formId);
    GUI_NODE* area = Find(TREE_HOLDER_ID);
    if (tab == nullptr || area == nullptr) {
        return false;
    }
    // Choosing the same tab again keeps the tree with its open branches. The child is tested too:
    // if making another form's tree fails, the holder is empty while TreeForm still names the old
    // form, which then has to be built again.
    if (gState.TreeForm == formId && area->FirstChild != nullptr) {
        return true;
    }
    // One tree at a time: the last one goes with its widgets, the chosen form's is made.
    RetireChildren(area);
    // Flag and button text are reset together; otherwise the next press on the button would send a
    // collapse to a tree that has just been made.
    gState.Expanded = false;
    if (TEMPLATE_NODE_DATA* toggle = TemplateDataOf(Find(FAVOURITES_EXPAND_ID))) {
        toggle->Handler.TextId = STR_FAVOURITES_EXPAND_ALL;
    }
    FAVOURITE_ITEM page = *ItemOf(tab->Data);
    // The list node carries a copy of the tab's item and no handler; the rows below it have
    // handlers.
    GUI_NODE* tree = AppendRow(area, NODE_VERTICAL_LIST, FAVOURITES_TREE_ID, ROW_KIND_NONE, TREE_STYLE, nullptr, page);
    if (tree == nullptr) {
        return false;
    }
    // Starts empty: AddTreeItems puts the tab's own page on it first, so a question leading back
    // to that page opens no branch.
    std::vector<UINT16> path;
    AddTreeItems(tree, page.PageNumber, path);
    area->UpdateLevel = UPDATE_REBUILD;
    // Noted only once the tree exists, so a failure above never marks the new form as shown.
    gState.TreeForm = formId;
    return true;
}

void OnTreeMapTab(GUI_NODE_DATA* data, void*)
{
    const FAVOURITE_ITEM* tab = ItemOf(data);
    // A tab is never retired while the page stands, so its data can serve as the focus after the
    // tree is changed.
    if (tab != nullptr && ShowTreeMapTree(tab->FormId)) {
        Reshow(data);
    }
}

void OnTreeMapItem(GUI_NODE_DATA* data, void* argument)
{
    const FAVOURITE_ITEM* item = ItemOf(data);
    CFormTables* tables = Tables();
    const CONTROL_RECORD* control =
        item != nullptr && tables != nullptr ? tables->Control(item->ControlOffset) : nullptr;
    if (control == nullptr) {
        return;
    }
    // The focused question's help stands in the help area; only activation adds.
    const uint32_t event = EventOf(argument);
    if (event == FAVOURITE_EVENT_SECONDARY) {
        ShowHelpOf(*control);
        return;
    }
    if (event != FAVOURITE_EVENT_PRIMARY) {
        return;
    }
    // Also false for a question that is a favourite already, so activating the same item twice
    // adds one row.
    if (!AddFavourite(*control, item->FormId)) {
        return;
    }
    DebugConsoleLineHex("favourites: added, favourites ", gFavouriteCount);
    GUI_NODE* list = Find(FAVOURITES_SHORTCUT_LIST_ID);
    // AddFavourite appends, so the new record is the last: going from 4 to 5 favourites puts it at
    // index 4. One row is added and the others keep their nodes.
    if (list != nullptr && AppendShortcut(list, gFavourites[gFavouriteCount - 1])) {
        list->UpdateLevel = UPDATE_REBUILD;
    }
    // The focus stays on the tree item, so several questions can be added one after another.
    Reshow(data);
}

void OnFavouriteRow(GUI_NODE_DATA* data, void* argument)
{
    const FAVOURITE_ITEM* item = ItemOf(data);
    CFormTables* tables = Tables();
    const CONTROL_RECORD* control =
        item != nullptr && tables != nullptr ? tables->Control(item->ControlOffset) : nullptr;
    if (control == nullptr) {
        return;
    }
    // The secondary event jumps here, while on a tree item it only shows help; every other event,
    // a null argument included, removes the favourite. The jump can't be made from inside the
    // popup's loop, so the control is noted and the popup ended.
    if (EventOf(argument) == FAVOURITE_EVENT_SECONDARY) {
        gState.JumpTo = control;
        End();
        return;
    }
    RemoveRow(data);
}

void OnToggleExpandAll(GUI_NODE_DATA* data, void*)
{
    GUI_NODE* tree = Find(FAVOURITES_TREE_ID);
    if (tree == nullptr || tree->Widget == nullptr) {
        return;
    }
    // Works on the widgets that exist now, so the tree has to be on the screen. The flag turns
    // only after the sending, since it chooses the code.
    Broadcast(tree->Widget->GetElement(), gState.Expanded ? NOTIFY_TREE_COLLAPSE : NOTIFY_TREE_EXPAND);
    gState.Expanded = !gState.Expanded;
    if (TEMPLATE_NODE_DATA* toggle = TemplateRowOf(data)) {
        // The text names what the next press will do: after an expand it offers the collapse.
        toggle->Handler.TextId = gState.Expanded ? STR_FAVOURITES_COLLAPSE_ALL : STR_FAVOURITES_EXPAND_ALL;
    }
    FillTemplateTexts(Find(FAVOURITES_EXPAND_ID));
}

void OnRecoverDefaultFavourites(GUI_NODE_DATA* data, void*)
{
    // The favourites change first, then the rows are made from them, then the page is shown; the
    // focus stays on the button that was pressed.
    RecoverDefaultFavourites();
    RebuildShortcuts();
    Reshow(data);
}

void OnDeleteAllFavourites(GUI_NODE_DATA* data, void*)
{
    DeleteAllFavourites();
    RebuildShortcuts();
    Reshow(data);
}

void OnFavouritesExit(GUI_NODE_DATA*, void*)
{
    End();
}

bool JumpToQuestion(const CONTROL_RECORD& control)
{
    CFormTables* tables = Tables();
    const UINT16 rootPage = FindPageByKey(ROOT_FORM_KEY);
    if (tables == nullptr || gState.Advanced == nullptr) {
        return false;
    }
    // Climbs to the form that has the tab. For a question on page 9 under page 6 under the root,
    // page 9's parent is not the root, so top becomes 6; page 6's parent is the root, so it stops.
    // Tab 6 is then selected and the form of page 9 opened inside it.
    UINT16 top = control.PageNumber;
    for (size_t steps = 0; steps < MAX_PARENT_STEPS; ++steps) {
        const PAGE_BUILD* page = tables->Page(top);
        if (page == nullptr || page->Header.ParentPage == 0 || page->Header.ParentPage == rootPage) {
            break;
        }
        top = page->Header.ParentPage;
    }
    const PAGE_BUILD* topPage = tables->Page(top);
    if (topPage == nullptr) {
        return false;
    }
    // From here on the screen changes, in an order that has to stay: the root, its tab, then the
    // form within the tab. A false result below relies on Open to bring the former page back.
    ShowAdvancedRoot();
    if (!SelectMenuTab(topPage->Header.FormId)) {
        return false;
    }
    if (top != control.PageNumber) {
        ShowAdvancedForm(control.PageNumber);
    }
    GUI_NODE* form = FindAdvancedPageNode(control.PageNumber);
    const UINT32 offset = tables->OffsetOf(&control);
    GUI_NODE* row = form != nullptr ? FindNodeByControl(form, offset) : nullptr;
    // A question without a visible row or a focusable element is no failure: its form is shown and
    // the focus is left as it stands.
    CElement* target =
        row != nullptr && row->Widget != nullptr ? FindFirstFocusableIn(row->Widget->GetElement()) : nullptr;
    if (target != nullptr) {
        // Each ancestor up to the topmost has to name the child on the way to the target, so that
        // the focus path leads from the root down to it; only then is the focus set.
        for (CElement* child = target; child->GetParent() != nullptr; child = child->GetParent()) {
            child->GetParent()->SetFocusedChild(child);
        }
        SetFocus(GetEventContext(), target);
    }
    UpdateNodeTree(gState.Advanced);
    // The page can't be null here: a missing one would have stopped the climb at its first step
    // and returned false at the topPage test.
    DebugConsoleLineHex("favourites: shows the question of form ", tables->Page(control.PageNumber)->Header.FormId);
    return true;
}

EFI_STATUS HotKeyFavourites(UINTN, UINTN, UINTN)
{
    // Away from the advanced root the press is ignored and still reported as a success. Otherwise
    // this returns only when the visit is over, since Open waits for the popup.
    if (gState.Advanced == nullptr || GetLastShownPage() != gState.Advanced) {
        return EFI_SUCCESS;
    }
    Open();
    return EFI_SUCCESS;
}

void OnFavouritesButton(GUI_NODE_DATA*, void* argument)
{
    // The same slot gets activation and hover: no argument is a press, and an argument points to
    // the two-byte hover value.
    if (argument == nullptr) {
        (void)HotKeyFavourites(0, 0, 0);
        return;
    }
    uint16_t hover = 0;
    std::memcpy(&hover, argument, sizeof(hover));
    ShowHoverHint(hover, STR_FAVOURITES_BUTTON_HINT, HINT_WIDTH, false);
}

void StartFavouritesPage(GUI_NODE* advancedRoot)
{
    gState.Advanced = advancedRoot;
    SetHotKeyHandler(HOT_KEY_FAVOURITES, HotKeyFavourites);
    // The button is part of the advanced page already and only gets its handler here. With a null
    // root nothing is hooked to it, and the hot key does nothing because Advanced is null.
    GUI_NODE* button = advancedRoot != nullptr ? FindNodeById(advancedRoot, 0x780F) : nullptr;
    if (TEMPLATE_NODE_DATA* data = button != nullptr ? TemplateDataOf(button) : nullptr) {
        data->Handler.Slot3 = OnFavouritesButton;
        button->HasHandler = true;
    }
    AttachFavouritesTab(advancedRoot);
}

void EndFavouritesPage()
{
    // The key is unhooked first, so it can't open the page again while it is released. ReleasePage
    // has to come before the reset: a fresh state would lose the pointers to the page and the
    // retired rows without freeing them.
    SetHotKeyHandler(HOT_KEY_FAVOURITES, nullptr);
    ReleasePage();
    gState = FAVOURITES_PAGE_STATE{};
}
