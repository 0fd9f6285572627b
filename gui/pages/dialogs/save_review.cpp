#include "gui/pages/dialogs/save_review.h"
#include "gui/pages/board/front_page.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "efi_globals.h"
#include "engine/forms/conditions.h"
#include "engine/forms/formset_loading.h"
#include "engine/forms/ifr.h"
#include "engine/forms/ifr_package.h"
#include "engine/forms/opcode_access.h"
#include "engine/library/format.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/variable_cache.h"
#include "gui/framework/event_context.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/pages/advanced_forms.h"
#include "gui/pages/advanced_pages.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "gui/pages/dialogs/exit_flow.h"
#include "gui/pages/dialogs/popup_pages.h"
#include "gui/pages/extras/favourites.h"
#include "gui/pages/palette.h"
#include "gui/widgets/containers/page_container.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/leaves/text_item.h"
#include "gui/widgets/node_widget.h"
#include "gui/widgets/values/value_text.h"
#include "pool_buffer.h"
#include "textui/screen/text_measure.h"

FAVOURITE_RECORD* gFavourites = nullptr;
UINT32 gFavouriteCount = 0;
bool gFavouritesDeleteAll = false;
GUI_NODE* gSaveReviewPage = nullptr;
GUI_NODE* gEventLogPage = nullptr;

namespace {

// Strings of the driver's package.
constexpr EFI_STRING_ID OK_TEXT = 56;
constexpr EFI_STRING_ID CANCEL_TEXT = 57;
constexpr EFI_STRING_ID REVIEW_TITLE = 43;
constexpr EFI_STRING_ID REVIEW_QUESTION = 45;
constexpr EFI_STRING_ID LOG_TITLE = 505;
constexpr EFI_STRING_ID LOG_HINT = 506;
constexpr EFI_STRING_ID NO_CHANGES_TEXT = 700;

// The forms whose settings the review lists: the board's setup formsets, less the pages that only
// show information or act at once.
constexpr EFI_GUID REVIEWED_FORMSETS[] = {
    {0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}},
    {0xB04535E3, 0x3004, 0x4946, {0x9E, 0xB7, 0x14, 0x94, 0x28, 0x98, 0x30, 0x53}},
};
constexpr UINT16 EXCLUDED_FORMS[] = {10083, 10005, 10082, 10039, 10025, 10022, 10023, 10024, 10260, 10276};
constexpr UINT16 DYNAMIC_FORM_REVIEWED = 0x7000;

constexpr size_t CHANGE_LINE_CHARACTERS = 99;
constexpr UINT8 NUMERIC_DISPLAY_MASK = 0x30;
constexpr UINT8 NUMERIC_SHOWS_UNSIGNED = 0x10;
constexpr UINT8 NUMERIC_SHOWS_HEX = 0x20;
constexpr size_t NUMERIC_FLAGS_OFFSET = offsetof(IFR_NUMERIC_OP, Flags);
constexpr size_t MAX_VALUE_BYTES = 8;
// A log larger than a variable can be is not read.
constexpr UINTN MAX_EVENT_LOG_SIZE = 64 * 1024;

std::u16string gPendingLog;

bool SameGuid(const EFI_GUID& a, const EFI_GUID& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

bool IsReviewedPage(const CFormTables& tables, const PAGE_RECORD& page)
{
    if (page.HiiHandle == 0 || page.HiiHandle == PAGE_HANDLE_REMOVING || page.FormId == 0) {
        return false;
    }
    if ((page.Flags & PAGE_FLAG_DYNAMIC_CHILD) != 0 && page.FormId != DYNAMIC_FORM_REVIEWED) {
        return false;
    }
    if (std::find(std::begin(EXCLUDED_FORMS), std::end(EXCLUDED_FORMS), page.FormId) != std::end(EXCLUDED_FORMS)) {
        return false;
    }
    const auto& formsets = tables.FormsetEntries();
    if (page.FormsetIndex >= formsets.size()) {
        return false;
    }
    const EFI_GUID& guid = formsets[page.FormsetIndex].Guid;
    return std::any_of(std::begin(REVIEWED_FORMSETS), std::end(REVIEWED_FORMSETS),
                       [&](const EFI_GUID& reviewed) { return SameGuid(reviewed, guid); });
}

// A control whose condition compares a question with a fixed value is not reviewed (such controls
// stand in for each other on the board's pages). The walk runs from the condition to the question's
// own opcode, within the package that holds them.
bool ConditionComparesWithValue(const CFormTables& tables, const CONTROL_RECORD& control)
{
    const auto* at = reinterpret_cast<const UINT8*>(control.Condition);
    const auto* question = reinterpret_cast<const UINT8*>(control.Opcode);
    const UINT8* end = tables.PackageEnd(question);
    if (at == nullptr || question == nullptr || end == nullptr || at >= question) {
        return false;
    }
    while (at < question && at + 2 <= end && IfrLength(at) != 0) {
        if (IfrOpcode(at) == IFR_EQ_ID_VAL || IfrOpcode(at) == IFR_EQ_ID_VAL_LIST) {
            return true;
        }
        at = IfrNext(at);
    }
    return false;
}

bool IsReviewedControl(const CFormTables& tables, CConditionEvaluator& conditions, UINT32 offset,
                       const CONTROL_RECORD& control)
{
    switch (control.ControlType) {
    case CONTROL_TYPE_ONE_OF:
    case CONTROL_TYPE_CHECKBOX:
    case CONTROL_TYPE_NUMERIC:
    case CONTROL_TYPE_STRING:
        break;
    default:
        return false;
    }
    if (control.Condition == 0) {
        return true;
    }
    if (ConditionComparesWithValue(tables, control)) {
        return false;
    }
    const CONTROL_STATE state = conditions.EvaluateControlCondition(offset);
    return state == CONTROL_STATE_VISIBLE || state == CONTROL_STATE_GRAYED;
}

std::u16string StringOf(EFI_HII_HANDLE handle, EFI_STRING_ID id)
{
    return GetHiiText(handle, id);
}

std::u16string WithoutEscapes(const std::u16string& text)
{
    CPoolBuffer<CHAR16> plain(StripAnsiEscapes(text.c_str()));
    return plain ? std::u16string(plain.Get()) : text;
}

std::u16string TrimmedPrompt(const CONTROL_RECORD& control)
{
    std::u16string prompt = StringOf(reinterpret_cast<EFI_HII_HANDLE>(control.HiiHandle),
                                     GetQuestionPrompt(reinterpret_cast<const UINT8*>(control.Opcode)));
    while (!prompt.empty() && prompt.back() == u' ') {
        prompt.pop_back();
    }
    const size_t first = prompt.find_first_not_of(u' ');
    return first == std::u16string::npos ? std::u16string() : prompt.substr(first);
}

// The question's bytes in one cache, zero-extended; a string question's text.
struct QUESTION_VALUE {
    UINT64 Number = 0;
    std::u16string Text;
};

bool ReadQuestion(const VARIABLE_CACHE_ENTRY* cache, UINT32 count, const CFormTables& tables,
                  const CONTROL_RECORD& control, QUESTION_VALUE& value)
{
    const UINT8* opcode = reinterpret_cast<const UINT8*>(control.Opcode);
    const UINT16 width = GetQuestionWidth(opcode);
    const UINTN offset = GetQuestionOffset(tables, control);
    if (control.VariableIndex >= count || cache == nullptr || cache[control.VariableIndex].Buffer == nullptr) {
        return false;
    }
    if (control.ControlType == CONTROL_TYPE_STRING) {
        std::vector<CHAR16> text(width / sizeof(CHAR16) + 1, 0);
        if (EFI_ERROR(AccessVariableCache(false, const_cast<VARIABLE_CACHE_ENTRY*>(cache), count, control.VariableIndex,
                                          offset, (width / 2) * 2, text.data()))) {
            return false;
        }
        value.Text = text.data();
        return true;
    }
    UINT8 bytes[MAX_VALUE_BYTES] = {};
    if (width == 0 ||
        EFI_ERROR(AccessVariableCache(false, const_cast<VARIABLE_CACHE_ENTRY*>(cache), count, control.VariableIndex,
                                      offset, std::min<UINTN>(width, MAX_VALUE_BYTES), bytes))) {
        return false;
    }
    std::memcpy(&value.Number, bytes, sizeof(value.Number));
    return true;
}

std::u16string OptionText(CConditionEvaluator& conditions, const CONTROL_RECORD& control, UINT64 number)
{
    OPTION_LIST options;
    if (EFI_ERROR(GetOneOfOptions(conditions, control, options)) || options.Strings.empty()) {
        return {};
    }
    size_t index = 0; // a value that no option holds reads as the first option
    for (size_t i = 0; i < options.Values.size(); ++i) {
        if (options.Values[i] == number) {
            index = i;
            break;
        }
    }
    const EFI_HII_HANDLE handle =
        options.FromEngineStrings ? ENGINE_PACKAGE_LIST : reinterpret_cast<EFI_HII_HANDLE>(control.HiiHandle);
    return WithoutEscapes(StringOf(handle, options.Strings[index]));
}

std::u16string ValueText(CConditionEvaluator& conditions, const CONTROL_RECORD& control, const QUESTION_VALUE& value)
{
    const UINT8* opcode = reinterpret_cast<const UINT8*>(control.Opcode);
    switch (control.ControlType) {
    case CONTROL_TYPE_ONE_OF:
    case CONTROL_TYPE_CHECKBOX:
        return OptionText(conditions, control, value.Number);
    case CONTROL_TYPE_NUMERIC:
        return FormatNumberValue(value.Number, GetQuestionWidth(opcode), IfrReadU8(opcode, NUMERIC_FLAGS_OFFSET));
    default:
        return WithoutEscapes(value.Text);
    }
}

std::u16string ChangeLine(const std::u16string& prompt, const std::u16string& before, const std::u16string& after)
{
    std::u16string line = prompt + u" [" + before + u"]->[" + after + u"]";
    if (line.size() > CHANGE_LINE_CHARACTERS) {
        line.resize(CHANGE_LINE_CHARACTERS);
    }
    return line;
}

std::u16string StampLine()
{
    EFI_TIME now{};
    (void)gRT->GetTime(&now, nullptr);
    CHAR16 stamp[50] = {};
    (void)SPrintWide(stamp, 50, u"[%04d/%02d/%02d %02d:%02d:%02d]", now.Year, now.Month, now.Day, now.Hour, now.Minute,
                     now.Second);
    return stamp;
}

// ---- the two pages ----

constexpr uint32_t ROOT_TAG = 0xA000;
constexpr uint32_t ROW_TAG = 0xA003;
constexpr uint32_t LIST_TAG = 0xA007;
// The buttons sit in a row of their own, in which the arrows move between them.
constexpr uint32_t BUTTON_ROW_TAG = 0xA00E;
constexpr uint32_t REVIEW_LIST_ID = 0xA011;
constexpr uint32_t REVIEW_OK_ID = 0xA012;
constexpr uint32_t LOG_LIST_ID = 0xA010;
constexpr uint32_t ROW_KIND_LIST = 0x1001E;
constexpr uint32_t ROW_KIND_POPUP = 0x10100;
constexpr uint32_t LINE_HEIGHT = 26;

constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t BACKDROP_ALPHA = 70;

// The row area and the list are plain pages and a column of text lines.
// clang-format off
const LAYOUT_RECORD REVIEW_RECORDS[] = {
    {0,                                    0,               0,            NODE_ANIMATED_PAGE,  0,        ROOT_TAG, 0xA00A},
    {0,                                    0,               0,            NODE_PAGE,           ROOT_TAG, 0xA001,   0xA00B},
    {0,                                    0,               0,            NODE_PAGE,           ROOT_TAG, 0xA002,   0xA00C},
    {0,                                    0,               0,            NODE_PAGE,           ROOT_TAG, ROW_TAG,  0xA00D},
    {0,                                    REVIEW_TITLE,    0,            NODE_TEXT_ITEM,      ROW_TAG,  0xA004,   0xA00E},
    {0,                                    REVIEW_QUESTION, 0,            NODE_TEXT_ITEM,      ROW_TAG,  0xA006,   0xA010},
    {0,                                    0,               0,            NODE_GLOW_PANEL,     ROW_TAG,  0xA005,   0xA00F},
    {0,                                    0,               106,          NODE_VERTICAL_LIST,  ROW_TAG,  LIST_TAG, REVIEW_LIST_ID},
    {0,                                    0,               0,            NODE_PAGE,           ROOT_TAG, BUTTON_ROW_TAG, 0xA014},
    {HandlerWord(SaveChangesAndEventLog),  OK_TEXT,         0,            NODE_BUTTON,   BUTTON_ROW_TAG, 0xA008,   REVIEW_OK_ID},
    {HandlerWord(CancelSaveReview),        CANCEL_TEXT,     0,            NODE_BUTTON,   BUTTON_ROW_TAG, 0xA009,   0xA013},
    {},
};
const LAYOUT_RECORD LOG_RECORDS[] = {
    {0,                                    0,               0,            NODE_ANIMATED_PAGE,  0,        ROOT_TAG, 0xA009},
    {0,                                    0,               0,            NODE_PAGE,           ROOT_TAG, 0xA001,   0xA00A},
    {0,                                    0,               0,            NODE_PAGE,           ROOT_TAG, 0xA002,   0xA00B},
    {0,                                    0,               0,            NODE_PAGE,           ROOT_TAG, ROW_TAG,  0xA00C},
    {0,                                    LOG_TITLE,       0,            NODE_TEXT_ITEM,      ROW_TAG,  0xA004,   0xA00D},
    {0,                                    LOG_HINT,        0,            NODE_TEXT_ITEM,      ROW_TAG,  0xA006,   0xA00F},
    {0,                                    0,               0,            NODE_GLOW_PANEL,     ROW_TAG,  0xA005,   0xA00E},
    {0,                                    0,               106,          NODE_VERTICAL_LIST,  ROW_TAG,  LIST_TAG, LOG_LIST_ID},
    {0,                                    0,               0,            NODE_PAGE,           ROOT_TAG, BUTTON_ROW_TAG, 0xA012},
    {HandlerWord(ReturnFromEventLog),      CANCEL_TEXT,     0,            NODE_BUTTON,   BUTTON_ROW_TAG, 0xA008,   0xA011},
    {},
};
// clang-format on

constexpr SPECIAL_TAG REVIEW_KINDS[] = {
    {LIST_TAG, ROW_KIND_LIST},
};

#define BACKDROP_STYLE(id)                                                                                             \
    Style(id, ATTRIBUTE_X, 0), Style(id, ATTRIBUTE_Y, 0), Style(id, ATTRIBUTE_WIDTH, 1024),                            \
        Style(id, ATTRIBUTE_HEIGHT, 768), Style(id, ATTRIBUTE_BACKGROUND, BLACK),                                      \
        Style(id, ATTRIBUTE_ALPHA, BACKDROP_ALPHA), EndRun(id)
#define BAND_STYLE(id)                                                                                                 \
    Style(id, ATTRIBUTE_X, 0), Style(id, ATTRIBUTE_Y, 104), Style(id, ATTRIBUTE_WIDTH, 1024),                          \
        Style(id, ATTRIBUTE_HEIGHT, 560), Style(id, ATTRIBUTE_BACKGROUND, PALETTE_PANEL), EndRun(id)
#define AREA_STYLE(id)                                                                                                 \
    Style(id, ATTRIBUTE_X, 192), Style(id, ATTRIBUTE_Y, 120), Style(id, ATTRIBUTE_WIDTH, 640),                         \
        Style(id, ATTRIBUTE_HEIGHT, 472), EndRun(id)
#define TITLE_STYLE(id)                                                                                                \
    Style(id, ATTRIBUTE_X, 0), Style(id, ATTRIBUTE_Y, 0), Style(id, ATTRIBUTE_WIDTH, 640),                             \
        Style(id, ATTRIBUTE_HEIGHT, 32), Style(id, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT),                               \
        Style(id, ATTRIBUTE_FONT_SIZE, 18), EndRun(id)
#define HINT_STYLE(id)                                                                                                 \
    Style(id, ATTRIBUTE_X, 0), Style(id, ATTRIBUTE_Y, 36), Style(id, ATTRIBUTE_WIDTH, 640),                            \
        Style(id, ATTRIBUTE_HEIGHT, 24), Style(id, ATTRIBUTE_TEXT_COLOUR, PALETTE_SECONDARY_TEXT),                     \
        Style(id, ATTRIBUTE_FONT_SIZE, 15), EndRun(id)
#define RULE_STYLE(id)                                                                                                 \
    Style(id, ATTRIBUTE_X, 0), Style(id, ATTRIBUTE_Y, 68), Style(id, ATTRIBUTE_WIDTH, 640),                            \
        Style(id, ATTRIBUTE_HEIGHT, 2), Style(id, ATTRIBUTE_TEXT_COLOUR, PALETTE_RULE), EndRun(id)
#define LIST_STYLE(id)                                                                                                 \
    Style(id, ATTRIBUTE_X, 0), Style(id, ATTRIBUTE_Y, 80), Style(id, ATTRIBUTE_WIDTH, 640),                            \
        Style(id, ATTRIBUTE_HEIGHT, 392), Style(id, ATTRIBUTE_BACKGROUND, PALETTE_BACKDROP), EndRun(id)
// Up and Down leave the buttons for the lines above them, so a long list can be read line by line.
#define BUTTON_ROW_STYLE(id)                                                                                           \
    Style(id, ATTRIBUTE_X, 0), Style(id, ATTRIBUTE_Y, 608), Style(id, ATTRIBUTE_WIDTH, 1024),                          \
        Style(id, ATTRIBUTE_HEIGHT, 35), Style(id, ATTRIBUTE_NAVIGATION_MODE, PAGE_PASS_VERTICAL), EndRun(id)
#define BUTTON_STYLE(id, x)                                                                                            \
    Style(id, ATTRIBUTE_X, x), Style(id, ATTRIBUTE_Y, 0), Style(id, ATTRIBUTE_WIDTH, 130),                             \
        Style(id, CButton::ATTRIBUTE_BUTTON_WIDTH, 130), Style(id, ATTRIBUTE_HEIGHT, 35),                              \
        Style(id, ATTRIBUTE_FONT_SIZE, 16), Style(id, ATTRIBUTE_TEXT_COLOUR, WHITE),                                   \
        Style(id, ATTRIBUTE_TEXT_HORIZONTAL_ALIGN, 1), Style(id, ATTRIBUTE_BACKGROUND, PALETTE_CONTROL),               \
        Style(id, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_ACCENT), Style(id, ATTRIBUTE_BACKGROUND_HOVER, PALETTE_RULE),  \
        Style(id, ATTRIBUTE_TEXT_FOCUSED, PALETTE_BACKDROP), EndRun(id)

STYLE_PROPERTY gReviewStyles[] = {
    POPUP_SCREEN_STYLE(0xA00A),
    EndRun(0xA00A),
    BACKDROP_STYLE(0xA00B),
    BAND_STYLE(0xA00C),
    AREA_STYLE(0xA00D),
    TITLE_STYLE(0xA00E),
    HINT_STYLE(0xA010),
    RULE_STYLE(0xA00F),
    LIST_STYLE(REVIEW_LIST_ID),
    BUTTON_ROW_STYLE(0xA014),
    BUTTON_STYLE(REVIEW_OK_ID, 562),
    BUTTON_STYLE(0xA013, 702),
    {},
};
STYLE_PROPERTY gLogStyles[] = {
    POPUP_SCREEN_STYLE(0xA009), EndRun(0xA009),           BACKDROP_STYLE(0xA00A),    BAND_STYLE(0xA00B),
    AREA_STYLE(0xA00C),         TITLE_STYLE(0xA00D),      HINT_STYLE(0xA00F),        RULE_STYLE(0xA00E),
    LIST_STYLE(LOG_LIST_ID),    BUTTON_ROW_STYLE(0xA012), BUTTON_STYLE(0xA011, 702), {},
};
constexpr STYLE_PROPERTY LINE_STYLE[] = {
    Style(1, ATTRIBUTE_WIDTH, 640),
    Style(1, ATTRIBUTE_HEIGHT, LINE_HEIGHT),
    Style(1, ATTRIBUTE_LEFT_PADDING, 8),
    Style(1, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT),
    Style(1, ATTRIBUTE_FONT_SIZE, 15),
    Style(1, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_CONTROL),
    Style(1, ATTRIBUTE_TEXT_FOCUSED, PALETTE_ACCENT),
    EndRun(1),
};
#undef BACKDROP_STYLE
#undef BAND_STYLE
#undef AREA_STYLE
#undef TITLE_STYLE
#undef HINT_STYLE
#undef RULE_STYLE
#undef LIST_STYLE
#undef BUTTON_STYLE
#undef BUTTON_ROW_STYLE

LAYOUT_RECORD gReviewRecords[std::size(REVIEW_RECORDS)];
LAYOUT_RECORD gLogRecords[std::size(LOG_RECORDS)];

// The texts that a page's list shows, owned here for the life of the page.
struct PAGE_LIST {
    LIST_ITEMS_RECORD Items;
    std::vector<std::u16string> Lines;
    std::vector<CHAR16*> Pointers;
};
PAGE_LIST gReviewList;
PAGE_LIST gLogList;

void FillRecord(PAGE_LIST& list, std::vector<std::u16string> lines)
{
    if (lines.empty()) {
        lines.push_back(StringOf(ENGINE_PACKAGE_LIST, NO_CHANGES_TEXT));
    }
    list.Lines = std::move(lines);
    list.Pointers.clear();
    for (std::u16string& line : list.Lines) {
        list.Pointers.push_back(line.data());
    }
    list.Items.Texts = list.Pointers.data();
    list.Items.Count = static_cast<UINT16>(list.Lines.size());
    list.Items.Selected = 0;
}

// One text row per line under the list node.
bool AppendLineNodes(GUI_NODE* list, const PAGE_LIST& items)
{
    for (UINT16 i = 0; i < items.Items.Count; ++i) {
        const COMMAND_ROW line = {.Type = NODE_TEXT_ITEM, .Id = 1, .Style = LINE_STYLE, .Extra = items.Items.Texts[i]};
        GUI_NODE* node = AppendCommandRow(list, line);
        if (node == nullptr) {
            return false;
        }
        // A line takes the focus, so that the list scrolls line by line under the keys; its
        // activation does nothing.
        node->HasHandler = true;
    }
    return true;
}

void ShowLineTexts(GUI_NODE* list)
{
    for (GUI_NODE* line = list != nullptr ? list->FirstChild : nullptr; line != nullptr; line = line->NextSibling) {
        const TEMPLATE_NODE_DATA* data = TemplateDataOf(line);
        if (data == nullptr || line->Widget == nullptr || data->Handler.Extra == nullptr) {
            continue;
        }
        auto* item = static_cast<CTextItem*>(line->Widget);
        item->SetFocusable(true);
        item->SetText(static_cast<const CHAR16*>(data->Handler.Extra));
    }
}

GUI_NODE* BuildListPage(LAYOUT_RECORD* records, const LAYOUT_RECORD* source, uint32_t count, STYLE_PROPERTY* styles,
                        void (*fill)(GUI_NODE_DATA*, void*))
{
    GUI_NODE* root =
        BuildPopupPage(std::span(records, count), std::span(source, count), REVIEW_KINDS, ROW_KIND_POPUP, styles);
    GUI_NODE* list = FindNodeByTag(root, LIST_TAG);
    if (list == nullptr) {
        FreeNodeTree(root);
        return nullptr;
    }
    // The list's callback sits in its own slot, not as a command: the list is no button. The fill
    // request gives the list its lines.
    TemplateDataOf(list)->Handler.Slot2 = fill;
    int32_t request = LIST_FILL_REQUEST;
    fill(list->Data, &request);
    return root;
}

void ShowListPage(GUI_NODE* page, const PAGE_LIST& items, uint32_t focusId)
{
    GUI_NODE* list = FindNodeByTag(page, LIST_TAG);
    if (list != nullptr && list->FirstChild == nullptr && !AppendLineNodes(list, items)) {
        // Lines that did not fit in memory are left out.
    }
    GUI_NODE* focus = FindNodeById(page, focusId);
    ShowPopupPage(page, focus != nullptr ? focus->Data : nullptr,
                  [](GUI_NODE* shown) { ShowLineTexts(FindNodeByTag(shown, LIST_TAG)); });
}

} // namespace

std::u16string FormatNumberValue(UINT64 value, UINT16 width, UINT8 displayFlags)
{
    const UINT16 bytes = width == 0 || width > MAX_VALUE_BYTES ? MAX_VALUE_BYTES : width;
    const unsigned bits = bytes * 8U;
    const UINT64 mask = bits >= 64 ? ~UINT64{0} : (UINT64{1} << bits) - 1;
    value &= mask;
    const UINT8 display = displayFlags & NUMERIC_DISPLAY_MASK;
    if (display == NUMERIC_SHOWS_HEX) {
        CHAR16 text[24] = {};
        (void)SPrintWide(text, 24, u"%lx", value);
        return text;
    }
    bool negative = false;
    if (display != NUMERIC_SHOWS_UNSIGNED && (value >> (bits - 1)) != 0) {
        negative = true;
        value = (~value + 1) & mask; // the magnitude; the most negative value keeps its top bit
    }
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return negative ? u"-" + digits : digits;
}

std::vector<std::u16string> ListChangedSettings()
{
    std::vector<std::u16string> lines;
    CFormTables* tables = GetFormTables();
    if (tables == nullptr || gSetupEntryCache == nullptr) {
        return lines;
    }
    CEngineValueSource source;
    CConditionEvaluator conditions(*tables, source);
    for (UINT16 number = 1; number < tables->PageCount(); ++number) {
        const PAGE_BUILD* page = tables->Page(number);
        if (page == nullptr || !IsReviewedPage(*tables, page->Header)) {
            continue;
        }
        for (UINT32 offset : page->Controls) {
            const CONTROL_RECORD* control = tables->Control(offset);
            if (control == nullptr || !IsReviewedControl(*tables, conditions, offset, *control)) {
                continue;
            }
            // A variable that was not there at entry has nothing to compare with.
            QUESTION_VALUE before;
            QUESTION_VALUE after;
            if (!ReadQuestion(gSetupEntryCache, gSetupEntryCacheCount, *tables, *control, before) ||
                !ReadQuestion(gVariableCache, gVariableCacheCount, *tables, *control, after)) {
                continue;
            }
            const std::u16string old = ValueText(conditions, *control, before);
            const std::u16string now = ValueText(conditions, *control, after);
            if (old == now) {
                continue;
            }
            std::u16string line = ChangeLine(TrimmedPrompt(*control), old, now);
            if (std::find(lines.begin(), lines.end(), line) == lines.end()) {
                lines.push_back(std::move(line));
            }
        }
    }
    return lines;
}

int32_t BuildChangeList()
{
    const std::vector<std::u16string> lines = ListChangedSettings();
    if (!lines.empty()) {
        gPendingLog += StampLine();
        gPendingLog.push_back(0);
        for (const std::u16string& line : lines) {
            gPendingLog += line;
            gPendingLog.push_back(0);
        }
    }
    gReviewList = {};
    FillRecord(gReviewList, lines);
    return -1;
}

const std::u16string& PendingLogEntry()
{
    return gPendingLog;
}

void OnChangeListEvent(GUI_NODE_DATA* data, void* index)
{
    if (index == nullptr || *static_cast<int32_t*>(index) != LIST_FILL_REQUEST) {
        return;
    }
    (void)BuildChangeList();
    if (auto* node = reinterpret_cast<TEMPLATE_NODE_DATA*>(data); node != nullptr) {
        node->Node.OptionVector = &gReviewList.Items;
    }
}

std::vector<std::u16string> ReadEventLogLines()
{
    std::vector<std::u16string> lines;
    UINTN size = 0;
    EFI_STATUS status = gRT->GetVariable(BIOS_EVENT_LOG_NAME, &BIOS_EVENT_LOG_GUID, nullptr, &size, nullptr);
    if (status != EFI_BUFFER_TOO_SMALL || size == 0 || size > MAX_EVENT_LOG_SIZE) {
        return lines;
    }
    std::vector<UINT8> bytes(size);
    if (EFI_ERROR(gRT->GetVariable(BIOS_EVENT_LOG_NAME, &BIOS_EVENT_LOG_GUID, nullptr, &size, bytes.data()))) {
        return lines;
    }
    // The variable is the OS's to write too: an odd last byte and a missing terminator are allowed.
    std::u16string line;
    for (size_t at = 0; at + 1 < size; at += 2) {
        const CHAR16 c = static_cast<CHAR16>(bytes[at] | (bytes[at + 1] << 8));
        if (c == 0) {
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

void ReadBiosEventLog(GUI_NODE_DATA* data, void* index)
{
    if (index == nullptr || *static_cast<int32_t*>(index) != LIST_FILL_REQUEST) {
        return;
    }
    gLogList = {};
    FillRecord(gLogList, ReadEventLogLines());
    if (auto* node = reinterpret_cast<TEMPLATE_NODE_DATA*>(data); node != nullptr) {
        node->Node.OptionVector = &gLogList.Items;
    }
}

EFI_STATUS StoreFrontEndVariables()
{
    if (!gPendingLog.empty()) {
        (void)gRT->SetVariable(BIOS_EVENT_LOG_NAME, &BIOS_EVENT_LOG_GUID, FRONT_END_VARIABLE_ATTRIBUTES,
                               gPendingLog.size() * sizeof(CHAR16), gPendingLog.data());
        gPendingLog.clear();
    }
    (void)StoreFavourites();
    SaveFrontPageLayoutOrder();
    return EFI_SUCCESS;
}

EFI_STATUS BuildSaveReviewPage()
{
    ReleasePopupPage(gSaveReviewPage);
    gSaveReviewPage =
        BuildListPage(gReviewRecords, REVIEW_RECORDS, std::size(REVIEW_RECORDS), gReviewStyles, OnChangeListEvent);
    return gSaveReviewPage != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

void ShowSaveReviewPage()
{
    // Showing the review moves the focus, and a focus event passes the page tree like the key that
    // asked for the review: a second request while this one runs would free the page being shown.
    static bool showing = false;
    if (showing) {
        return;
    }
    showing = true;
    struct SHOWING_RESET {
        bool& Flag;
        ~SHOWING_RESET() { Flag = false; }
    } reset{showing};
    if (gReturnPageNode == nullptr) {
        gReturnPageNode = GetLastShownPage();
    }
    if (EFI_ERROR(BuildSaveReviewPage())) {
        return;
    }
    ShowListPage(gSaveReviewPage, gReviewList, REVIEW_OK_ID);
}

void SaveChangesAndEventLog(GUI_NODE_DATA*, void*)
{
    // The settings go first: a save that is refused writes no log and keeps the user here.
    if (EFI_ERROR(SaveSettingsOrTell())) {
        ShowPage(gReturnPageNode, gReturnFocus);
        return;
    }
    (void)StoreFrontEndVariables();
    gResetRequired = 1;
    GetEventContext().Quit = true;
}

void CancelSaveReview(GUI_NODE_DATA*, void*)
{
    ShowPage(gReturnPageNode, gReturnFocus);
}

void OnLastModifiedButton()
{
    KeepFocusedSettingForReturn();
    ReleasePopupPage(gEventLogPage);
    gEventLogPage = BuildListPage(gLogRecords, LOG_RECORDS, std::size(LOG_RECORDS), gLogStyles, ReadBiosEventLog);
    if (gEventLogPage != nullptr) {
        ShowListPage(gEventLogPage, gLogList, 0);
    }
}

void ReturnFromEventLog(GUI_NODE_DATA*, void*)
{
    ShowPage(gReturnPageNode, gReturnFocus);
}

void ReleaseSaveReviewPages()
{
    ReleasePopupPage(gSaveReviewPage);
    ReleasePopupPage(gEventLogPage);
    gReviewList = {};
    gLogList = {};
    gPendingLog.clear();
}
