#include "gui/pages/dialogs/popup_list.h"

#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "efi_globals.h"
#include "engine/library/format.h"
#include "engine/strings/hii_strings.h"
#include "gui/framework/compositor.h"
#include "gui/framework/event_context.h"
#include "gui/framework/event_loop.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "gui/pages/dialogs/dialog_strings.h"
#include "gui/pages/dialogs/popup_pages.h"
#include "gui/pages/palette.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/leaves/level_bar.h"
#include "gui/widgets/leaves/text_item.h"
#include "gui/widgets/node_widget.h"
#include "gui/widgets/values/value_text.h"

namespace {

// Strings of the driver's package.
constexpr EFI_STRING_ID OK_TEXT = 56;
constexpr EFI_STRING_ID CANCEL_TEXT = 57;
constexpr EFI_STRING_ID NO_HELP = 0xFFFF;
constexpr EFI_STRING_ID ERROR_TITLE = 71;
constexpr EFI_STRING_ID NOTHING_TO_CHOOSE = 176;
constexpr EFI_STRING_ID PROGRESS_TITLE = 118;
constexpr EFI_STRING_ID PROGRESS_MESSAGE = 119;

constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t BAND = 0xFF2B2C2D;
constexpr uint32_t RULE = 0xFF777777;
constexpr uint32_t BACKDROP_ALPHA = 70;
constexpr uint32_t ROW_KIND_LIST_ROOT = 0x10160;
constexpr uint32_t ROW_KIND_PROGRESS_ROOT = 0x10120;
constexpr uint32_t ROW_KIND_PROGRESS_BAR = 0x10121;
constexpr uint32_t LIST_TAG = 21;
constexpr uint32_t TITLE_TAG = 20;
constexpr uint32_t HELP_TAG = 27;
constexpr uint32_t ENTRY_ID = 0x4010;
constexpr UINT64 PROGRESS_SHOWN_MAXIMUM = 99;
constexpr uint32_t PROGRESS_DOTS = 4;
constexpr UINTN PROGRESS_LINE_CHARACTERS = 32;
constexpr uint32_t POINTER_CURSOR_HIDDEN = 0;

void ChoosePopupEntry(GUI_NODE_DATA* data, void*);

// clang-format off
const LAYOUT_RECORD LIST_RECORDS[] = {
    {0,                              0,           0, NODE_ANIMATED_PAGE, 0,  17,       0x4001},
    {0,                              0,           0, NODE_PAGE,          17, 18,       0x4002},
    {0,                              0,           0, NODE_PAGE,          17, 24,       0x0018},
    {0,                              0,           0, NODE_TEXT_ITEM,     24, TITLE_TAG, 0x4004},
    {0,                              0,           0, NODE_TEXT_ITEM,     24, HELP_TAG, 0x400A},
    {0,                              0,           0, NODE_GLOW_PANEL,    24, 26,       0x4009},
    {0,                              0,           0, NODE_PAGE,          24, 25,       0x4008},
    {0,                              0,           106, NODE_VERTICAL_LIST, 25, LIST_TAG, 0x4000},
    {0,                              0,           0, NODE_PAGE,          24, 28,       0x400B},
    {HandlerWord(PopupListOk),       OK_TEXT,     0, NODE_BUTTON,        28, 22,       0x4005},
    {HandlerWord(PopupListCancel),   CANCEL_TEXT, 0, NODE_BUTTON,        28, 23,       0x4006},
    {},
};
const LAYOUT_RECORD PROGRESS_RECORDS[] = {
    {0, 0, 0,   NODE_PAGE,      0,  69, 0x1000},
    {0, 0, 0,   NODE_PAGE,      69, 70, 0x1001},
    {0, 0, 0,   NODE_PAGE,      69, 71, 0x1002},
    {0, 0, 0,   NODE_TEXT_ITEM, 69, 72, 0x1003},
    {0, 0, 0,   NODE_TEXT_ITEM, 69, 73, 0x1004},
    {0, 0, 0,   NODE_TEXT_ITEM, 69, 74, 0x1005},
    {0, 0, 113, NODE_DIVIDER,   69, 75, 0x1006},
    {},
};
// clang-format on

constexpr SPECIAL_TAG LIST_KINDS[] = {{LIST_TAG, 0x1001E}};
constexpr SPECIAL_TAG PROGRESS_KINDS[] = {{75, ROW_KIND_PROGRESS_BAR}};

#define BUTTON_STYLE(id, x)                                                                                            \
    Style(id, ATTRIBUTE_X, x), Style(id, ATTRIBUTE_Y, 15), Style(id, ATTRIBUTE_WIDTH, 130),                            \
        Style(id, CButton::ATTRIBUTE_BUTTON_WIDTH, 130), Style(id, ATTRIBUTE_HEIGHT, 35),                              \
        Style(id, ATTRIBUTE_FONT_SIZE, 16), Style(id, ATTRIBUTE_TEXT_COLOUR, WHITE),                                   \
        Style(id, ATTRIBUTE_BACKGROUND, PALETTE_CONTROL), Style(id, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_ACCENT),     \
        Style(id, ATTRIBUTE_BACKGROUND_HOVER, PALETTE_RULE), Style(id, ATTRIBUTE_TEXT_FOCUSED, PALETTE_BACKDROP),      \
        EndRun(id)

STYLE_PROPERTY gListStyles[] = {
    POPUP_SCREEN_STYLE(0x4001),
    EndRun(0x4001),
    POPUP_BACKDROP_STYLE(0x4002),
    POPUP_BAND_STYLE(0x0018, 160, 480),
    Style(0x4004, ATTRIBUTE_X, 256),
    Style(0x4004, ATTRIBUTE_Y, 12),
    Style(0x4004, ATTRIBUTE_WIDTH, 512),
    Style(0x4004, ATTRIBUTE_HEIGHT, 30),
    Style(0x4004, ATTRIBUTE_FONT_SIZE, 18),
    Style(0x4004, ATTRIBUTE_TEXT_COLOUR, WHITE),
    EndRun(0x4004),
    Style(0x400A, ATTRIBUTE_X, 256),
    Style(0x400A, ATTRIBUTE_Y, 44),
    Style(0x400A, ATTRIBUTE_WIDTH, 512),
    Style(0x400A, ATTRIBUTE_HEIGHT, 22),
    Style(0x400A, ATTRIBUTE_FONT_SIZE, 14),
    Style(0x400A, ATTRIBUTE_TEXT_COLOUR, PALETTE_SECONDARY_TEXT),
    EndRun(0x400A),
    Style(0x4009, ATTRIBUTE_X, 256),
    Style(0x4009, ATTRIBUTE_Y, 72),
    Style(0x4009, ATTRIBUTE_WIDTH, 512),
    Style(0x4009, ATTRIBUTE_HEIGHT, 2),
    Style(0x4009, ATTRIBUTE_TEXT_COLOUR, RULE),
    EndRun(0x4009),
    Style(0x4008, ATTRIBUTE_X, 256),
    Style(0x4008, ATTRIBUTE_Y, 82),
    Style(0x4008, ATTRIBUTE_WIDTH, 512),
    Style(0x4008, ATTRIBUTE_HEIGHT, 320),
    EndRun(0x4008),
    Style(0x4000, ATTRIBUTE_X, 0),
    Style(0x4000, ATTRIBUTE_Y, 0),
    Style(0x4000, ATTRIBUTE_WIDTH, 512),
    Style(0x4000, ATTRIBUTE_HEIGHT, 300),
    EndRun(0x4000),
    Style(0x400B, ATTRIBUTE_X, 256),
    Style(0x400B, ATTRIBUTE_Y, 410),
    Style(0x400B, ATTRIBUTE_WIDTH, 512),
    Style(0x400B, ATTRIBUTE_HEIGHT, 60),
    EndRun(0x400B),
    BUTTON_STYLE(0x4005, 240),
    BUTTON_STYLE(0x4006, 380),
    {},
};
constexpr STYLE_PROPERTY ENTRY_STYLE[] = {
    Style(ENTRY_ID, ATTRIBUTE_WIDTH, 512),
    Style(ENTRY_ID, CButton::ATTRIBUTE_BUTTON_WIDTH, 512),
    Style(ENTRY_ID, ATTRIBUTE_HEIGHT, 30),
    Style(ENTRY_ID, ATTRIBUTE_FONT_SIZE, 15),
    Style(ENTRY_ID, ATTRIBUTE_TEXT_COLOUR, WHITE),
    Style(ENTRY_ID, ATTRIBUTE_BACKGROUND, BAND),
    Style(ENTRY_ID, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_ACCENT),
    Style(ENTRY_ID, ATTRIBUTE_BACKGROUND_HOVER, PALETTE_RULE),
    Style(ENTRY_ID, ATTRIBUTE_TEXT_FOCUSED, PALETTE_BACKDROP),
    EndRun(ENTRY_ID),
};
STYLE_PROPERTY gProgressStyles[] = {
    POPUP_SCREEN_STYLE(0x1000),
    EndRun(0x1000),
    POPUP_BACKDROP_STYLE(0x1001),
    POPUP_BAND_STYLE(0x1002, 229, 350),
    Style(0x1003, ATTRIBUTE_X, 225),
    Style(0x1003, ATTRIBUTE_Y, 254),
    Style(0x1003, ATTRIBUTE_WIDTH, 600),
    Style(0x1003, ATTRIBUTE_HEIGHT, 30),
    Style(0x1003, ATTRIBUTE_FONT_SIZE, 18),
    Style(0x1003, ATTRIBUTE_TEXT_COLOUR, WHITE),
    EndRun(0x1003),
    Style(0x1004, ATTRIBUTE_X, 225),
    Style(0x1004, ATTRIBUTE_Y, 304),
    Style(0x1004, ATTRIBUTE_WIDTH, 600),
    Style(0x1004, ATTRIBUTE_HEIGHT, 80),
    Style(0x1004, ATTRIBUTE_FONT_SIZE, 15),
    Style(0x1004, ATTRIBUTE_TEXT_COLOUR, WHITE),
    Style(0x1004, ATTRIBUTE_TEXT_VERTICAL_ALIGN, 0),
    EndRun(0x1004),
    Style(0x1005, ATTRIBUTE_X, 300),
    Style(0x1005, ATTRIBUTE_Y, 404),
    Style(0x1005, ATTRIBUTE_WIDTH, 400),
    Style(0x1005, ATTRIBUTE_HEIGHT, 30),
    Style(0x1005, ATTRIBUTE_FONT_SIZE, 15),
    Style(0x1005, ATTRIBUTE_TEXT_COLOUR, WHITE),
    EndRun(0x1005),
    Style(0x1006, ATTRIBUTE_X, 300),
    Style(0x1006, ATTRIBUTE_Y, 450),
    Style(0x1006, ATTRIBUTE_WIDTH, 400),
    Style(0x1006, ATTRIBUTE_HEIGHT, 30),
    Style(0x1006, ATTRIBUTE_TEXT_COLOUR, PALETTE_ACCENT),
    Style(0x1006, ATTRIBUTE_BACKGROUND, PALETTE_CONTROL),
    EndRun(0x1006),
    {},
};
#undef BUTTON_STYLE

LAYOUT_RECORD gListRecords[std::size(LIST_RECORDS)];
LAYOUT_RECORD gProgressRecords[std::size(PROGRESS_RECORDS)];

GUI_NODE* gPopupListPage = nullptr;
GUI_NODE* gProgressPage = nullptr;

// The offered entries: their texts and their positions in the caller's array.
struct OFFERED_ENTRY {
    std::u16string Text;
    UINT16 Position;
};
std::vector<OFFERED_ENTRY> gOffered;
std::u16string gListTitle;
std::u16string gListHelp;

// The percentage line's own string, made once and reused by every update.
EFI_STRING_ID gProgressLineId = 0;
uint32_t gProgressDots = 0;
UINT64 gProgressCell = 0;
CONFIRM_TEXT gProgressText = MakeConfirmText(PROGRESS_TITLE, PROGRESS_MESSAGE);

std::u16string StringOf(EFI_HII_HANDLE handle, EFI_STRING_ID id)
{
    if (id == NO_HELP) {
        return {};
    }
    return GetHiiText(handle != nullptr ? handle : ENGINE_PACKAGE_LIST, id);
}

bool Offered(const MENU_ITEM& item)
{
    return item.Kind != POPUP_ENTRY_NOT_OFFERED && item.Kind != POPUP_ENTRY_HIDDEN;
}

// One button per offered entry under the list; each carries its index among the offered ones.
bool AppendEntryNodes(GUI_NODE* list)
{
    return AppendEntryButtons(list, gOffered.size(), ChoosePopupEntry, ROW_KIND_NONE, ENTRY_ID, ENTRY_STYLE);
}

void SetText(GUI_NODE* node, const std::u16string& text)
{
    if (node == nullptr || node->Widget == nullptr) {
        return;
    }
    if (node->Type == NODE_BUTTON) {
        static_cast<CButton*>(node->Widget)->SetText(text);
        return;
    }
    static_cast<CTextItem*>(node->Widget)->SetText(text);
}

void ShowListTexts(GUI_NODE* page)
{
    SetText(FindNodeByTag(page, TITLE_TAG), gListTitle);
    SetText(FindNodeByTag(page, HELP_TAG), gListHelp);
    GUI_NODE* entry = FindNodeByTag(page, LIST_TAG) != nullptr ? FindNodeByTag(page, LIST_TAG)->FirstChild : nullptr;
    for (size_t i = 0; entry != nullptr && i < gOffered.size(); entry = entry->NextSibling, ++i) {
        SetText(entry, gOffered[i].Text);
    }
}

class CPopupListPopup : public CModalPopup {
protected:
    void Resume() override
    {
        GUI_NODE* list = FindNodeByTag(Page(), LIST_TAG);
        GUI_NODE* first = list != nullptr ? list->FirstChild : nullptr;
        ShowPopupPage(Page(), first != nullptr ? first->Data : nullptr, ShowListTexts);
    }
};

void EndListWithoutChoice()
{
    gPopupListChosen = false;
    if (CModalPopup* popup = CModalPopup::Current(); popup != nullptr && gPopupActive != 0) {
        popup->End(MESSAGE_BOX_NO);
    }
}

void ChoosePopupEntry(GUI_NODE_DATA* data, void*)
{
    const TEMPLATE_NODE_DATA* entry = data != nullptr && data->Class == NODE_CLASS_TEMPLATE_ROW
                                          ? reinterpret_cast<const TEMPLATE_NODE_DATA*>(data)
                                          : nullptr;
    if (entry == nullptr) {
        return;
    }
    gPopupListIndex = static_cast<int32_t>(reinterpret_cast<uintptr_t>(entry->Handler.Extra));
    gPopupListChosen = true;
    if (CModalPopup* popup = CModalPopup::Current(); popup != nullptr && gPopupActive != 0) {
        popup->End(MESSAGE_BOX_YES);
    }
}

} // namespace

void PopupListOk(GUI_NODE_DATA*, void*)
{
    EndListWithoutChoice();
}

void PopupListCancel(GUI_NODE_DATA* data, void*)
{
    if (reinterpret_cast<uintptr_t>(data) == ~uintptr_t{0}) {
        return;
    }
    EndListWithoutChoice();
}

EFI_STATUS EFIAPI ShowPopupList(EFI_HII_HANDLE handle, EFI_STRING_ID title, EFI_STRING_ID help, MENU_ITEM* items,
                                UINT16 count, UINT16* selection)
{
    if (items == nullptr || selection == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    gOffered.clear();
    gPopupListChosen = false;
    for (UINT16 i = 0; i < count; ++i) {
        MENU_ITEM& item = items[i];
        if (item.TextId == POPUP_ENTRY_UNCHOSEN_TEXT) {
            item.Kind = POPUP_ENTRY_NOT_OFFERED;
        }
        if (Offered(item)) {
            gOffered.push_back({StringOf(handle, item.TextId), i});
        }
    }
    if (gOffered.empty()) {
        ShowConfirmDialog(MakeConfirmText(ERROR_TITLE, NOTHING_TO_CHOOSE), CONFIRM_NOTICE);
        return EFI_ABORTED;
    }
    gListTitle = StringOf(handle, title);
    gListHelp = StringOf(handle, help);
    ReleasePopupPage(gPopupListPage);
    gPopupListPage = BuildPopupPage(gListRecords, LIST_RECORDS, LIST_KINDS, ROW_KIND_LIST_ROOT, gListStyles);
    if (gPopupListPage == nullptr || !AppendEntryNodes(FindNodeByTag(gPopupListPage, LIST_TAG))) {
        ReleasePopupPage(gPopupListPage);
        return EFI_OUT_OF_RESOURCES;
    }
    const bool outermost = CModalPopup::Current() == nullptr;
    {
        CPopupListPopup popup;
        popup.Run(gPopupListPage);
    }
    if (outermost) {
        ShowPage(gReturnPageNode, gReturnFocus);
    }
    if (!gPopupListChosen || gPopupListIndex < 0 || static_cast<size_t>(gPopupListIndex) >= gOffered.size()) {
        return EFI_ABORTED; // the selection is left as it was
    }
    *selection = gOffered[gPopupListIndex].Position;
    return EFI_SUCCESS;
}

void FormatProgressLine(UINT64 value, uint32_t dots, CHAR16* line, UINTN size)
{
    const UINT64 shown = value < PROGRESS_SHOWN_MAXIMUM ? value : PROGRESS_SHOWN_MAXIMUM;
    (void)SPrintWide(line, size, u"Progress: %d%%", static_cast<INT32>(shown));
    if (value < 100) {
        return;
    }
    UINTN length = 0;
    while (line[length] != 0) {
        ++length;
    }
    for (uint32_t i = 0; i < dots && length + 1 < size; ++i) {
        line[length++] = u'.';
    }
    line[length] = 0;
}

EFI_STATUS EFIAPI ProgressDisplayHook(UINT8 kind, const CHAR16* title, const CHAR16* message, const CHAR16*,
                                      UINT64 value, void** handle, ZUL_END_KEY*)
{
    if (gST == nullptr || gST->ConOut == nullptr) {
        return EFI_NOT_READY;
    }
    return ShowProgressPopup(kind, title, message, value, handle);
}

namespace {

void ShowProgressBar(GUI_NODE* page);

class CProgressPopup : public CModalPopup {
protected:
    void Resume() override { ShowPopupPage(Page(), nullptr, ShowProgressBar); }
};

void ShowProgressBar(GUI_NODE* page)
{
    if (TEMPLATE_NODE_DATA* percent = TemplateDataOf(FindNodeByTag(page, 74));
        percent != nullptr && percent->Handler.TextId == 0) {
        SetText(FindNodeByTag(page, 74), u""); // an opened popup has no percentage yet
    }
    GUI_NODE* bar = FindNodeByTag(page, 75);
    if (bar == nullptr || bar->Widget == nullptr) {
        return;
    }
    const auto percent = static_cast<uint32_t>(gProgressCell < 100 ? gProgressCell : 100);
    static_cast<CLevelBar*>(bar->Widget)->SetItems({reinterpret_cast<const uint8_t*>(&percent), sizeof(percent)}, 100);
}

// Paints one frame of the progress page: the modal loop runs a single pass, so the caller's work
// goes on at once.
void PaintProgress()
{
    const bool single = gModalSinglePass;
    gModalSinglePass = true;
    {
        CProgressPopup popup;
        popup.Run(gProgressPage);
    }
    gModalSinglePass = single;
}

} // namespace

EFI_STATUS ShowProgressPopup(UINT8 kind, const CHAR16* title, const CHAR16* message, UINT64 value, void** handle)
{
    if (kind != POST_PROGRESS_CREATE && kind != POST_PROGRESS_UPDATE && kind != POST_PROGRESS_CLOSE) {
        return EFI_SUCCESS;
    }
    if (kind == POST_PROGRESS_CLOSE) {
        if (CElement* cursor = GetCompositor().GetCursorElement()) {
            cursor->SetVisible(true);
        }
        ShowPage(gReturnPageNode, gReturnFocus);
        return EFI_SUCCESS;
    }
    if (gProgressPage == nullptr) {
        gProgressPage =
            BuildPopupPage(gProgressRecords, PROGRESS_RECORDS, PROGRESS_KINDS, ROW_KIND_PROGRESS_ROOT, gProgressStyles);
        if (gProgressPage == nullptr) {
            return EFI_OUT_OF_RESOURCES;
        }
    }
    (void)NewStringInAllLanguages(PROGRESS_TITLE, title != nullptr ? title : u"");
    (void)NewStringInAllLanguages(PROGRESS_MESSAGE, message != nullptr ? message : u"");
    EFI_STRING_ID line = 0;
    if (kind == POST_PROGRESS_CREATE) {
        if (CElement* cursor = GetCompositor().GetCursorElement()) {
            cursor->SetVisible(false);
        }
    } else {
        if (handle == nullptr) {
            return EFI_UNSUPPORTED;
        }
        CHAR16 text[PROGRESS_LINE_CHARACTERS] = {};
        FormatProgressLine(value, value >= 100 ? gProgressDots : 0, text, PROGRESS_LINE_CHARACTERS);
        if (value >= 100) {
            gProgressDots = (gProgressDots + 1) % PROGRESS_DOTS;
        }
        gProgressLineId = NewStringInAllLanguages(gProgressLineId, text);
        line = gProgressLineId;
    }
    gProgressCell = value;
    // Title, message and the percentage line (none when opening).
    for (GUI_NODE* node = gProgressPage->FirstChild; node != nullptr; node = node->NextSibling) {
        if (TEMPLATE_NODE_DATA* data = TemplateDataOf(node)) {
            if (node->Tag == 72) {
                data->Handler.TextId = gProgressText.TitleId;
            } else if (node->Tag == 73) {
                data->Handler.TextId = gProgressText.TextId;
            } else if (node->Tag == 74) {
                data->Handler.TextId = line;
            }
        }
    }
    PaintProgress();
    return EFI_SUCCESS;
}

void ReleasePopupPages()
{
    ReleasePopupPage(gPopupListPage);
    ReleasePopupPage(gProgressPage);
    gOffered.clear();
}
