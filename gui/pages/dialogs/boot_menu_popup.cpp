#include "gui/pages/dialogs/boot_menu_popup.h"

#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "efi_globals.h"
#include "gui/framework/compositor.h"
#include "gui/framework/engine_pages/special_controls.h"
#include "gui/framework/event_loop.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "gui/pages/dialogs/popup_pages.h"
#include "gui/pages/palette.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/node_widget.h"
#include "post/boot/boot_menu.h"
#include "uefi/protocols/graphics_output.h"

GUI_NODE* gBootMenuPage = nullptr;
uint16_t gBootMenuPopupCount = 0;

namespace {

constexpr EFI_STRING_ID BOOT_MENU_TITLE = 502;
constexpr EFI_STRING_ID CANCEL_TEXT = 57;
constexpr uint32_t ROOT_TAG = 0xA000;
constexpr uint32_t LIST_TAG = 0xA007;
constexpr uint32_t ENTRY_ID = 0xA040;
constexpr uint32_t ROW_KIND_POPUP = 0x10100;
constexpr uint32_t ROW_KIND_BOOT_ENTRY = 0x10073;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t BAND = 0xFF2B2C2D;
constexpr uint32_t RULE = 0xFF777777;
constexpr uint32_t BACKDROP_ALPHA = 70;
constexpr UINTN BOARD_ITEM_CONTROL_SIZE = 35;
constexpr UINTN BOOT_MENU_ALLOWED_BYTE = 1;
constexpr EFI_GUID BOARD_ITEM_CONTROL_GUID = {
    0x0024FD50, 0x3BC1, 0x436C, {0xBD, 0xDD, 0x2C, 0x92, 0x51, 0x5C, 0x12, 0x85}};

void ChooseBootEntry(GUI_NODE_DATA* data, void*);

// clang-format off
const LAYOUT_RECORD BOOT_MENU_RECORDS[] = {
    {0,                               0,               0,   NODE_ANIMATED_PAGE, 0,        ROOT_TAG, 0xA009},
    {0,                               0,               0,   NODE_PAGE,          ROOT_TAG, 0xA001,   0xA00A},
    {0,                               0,               0,   NODE_PAGE,          ROOT_TAG, 0xA002,   0xA00B},
    {0,                               0,               0,   NODE_PAGE,          ROOT_TAG, 0xA003,   0xA00C},
    {0,                               BOOT_MENU_TITLE, 0,   NODE_TEXT_ITEM,     0xA003,   0xA004,   0xA00D},
    {0,                               0,               0,   NODE_GLOW_PANEL,    0xA003,   0xA005,   0xA00E},
    {0,                               0,               106, NODE_VERTICAL_LIST, 0xA003,   LIST_TAG, 0xA010},
    {0,                               0,               0,   NODE_PAGE,          ROOT_TAG, 0xA00F,   0xA012},
    {HandlerWord(CloseBootMenuPopup), CANCEL_TEXT,     0,   NODE_BUTTON,        0xA00F,   0xA008,   0xA011},
    {},
};
// clang-format on

constexpr SPECIAL_TAG BOOT_MENU_KINDS[] = {{LIST_TAG, 0x1001E}, {0xA008, 0x10030}};

STYLE_PROPERTY gBootMenuStyles[] = {
    POPUP_SCREEN_STYLE(0xA009),
    EndRun(0xA009),
    POPUP_BACKDROP_STYLE(0xA00A),
    POPUP_BAND_STYLE(0xA00B, 229, 410),
    Style(0xA00C, ATTRIBUTE_X, 256),
    Style(0xA00C, ATTRIBUTE_Y, 239),
    Style(0xA00C, ATTRIBUTE_WIDTH, 512),
    Style(0xA00C, ATTRIBUTE_HEIGHT, 340),
    EndRun(0xA00C),
    Style(0xA00D, ATTRIBUTE_X, 0),
    Style(0xA00D, ATTRIBUTE_Y, 0),
    Style(0xA00D, ATTRIBUTE_WIDTH, 512),
    Style(0xA00D, ATTRIBUTE_HEIGHT, 30),
    Style(0xA00D, ATTRIBUTE_FONT_SIZE, 18),
    Style(0xA00D, ATTRIBUTE_TEXT_COLOUR, WHITE),
    EndRun(0xA00D),
    Style(0xA00E, ATTRIBUTE_X, 0),
    Style(0xA00E, ATTRIBUTE_Y, 34),
    Style(0xA00E, ATTRIBUTE_WIDTH, 512),
    Style(0xA00E, ATTRIBUTE_HEIGHT, 2),
    Style(0xA00E, ATTRIBUTE_TEXT_COLOUR, RULE),
    EndRun(0xA00E),
    Style(0xA010, ATTRIBUTE_X, 0),
    Style(0xA010, ATTRIBUTE_Y, 40),
    Style(0xA010, ATTRIBUTE_WIDTH, 512),
    Style(0xA010, ATTRIBUTE_HEIGHT, 300),
    EndRun(0xA010),
    Style(0xA012, ATTRIBUTE_X, 0),
    Style(0xA012, ATTRIBUTE_Y, 594),
    Style(0xA012, ATTRIBUTE_WIDTH, 1024),
    Style(0xA012, ATTRIBUTE_HEIGHT, 35),
    EndRun(0xA012),
    Style(0xA011, ATTRIBUTE_X, 638),
    Style(0xA011, ATTRIBUTE_Y, 0),
    Style(0xA011, ATTRIBUTE_WIDTH, 130),
    Style(0xA011, CButton::ATTRIBUTE_BUTTON_WIDTH, 130),
    Style(0xA011, ATTRIBUTE_HEIGHT, 35),
    Style(0xA011, ATTRIBUTE_FONT_SIZE, 16),
    Style(0xA011, ATTRIBUTE_TEXT_COLOUR, WHITE),
    Style(0xA011, ATTRIBUTE_BACKGROUND, PALETTE_CONTROL),
    Style(0xA011, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_ACCENT),
    Style(0xA011, ATTRIBUTE_TEXT_FOCUSED, PALETTE_BACKDROP),
    EndRun(0xA011),
    {},
};
constexpr STYLE_PROPERTY ENTRY_STYLE[] = {
    Style(ENTRY_ID, ATTRIBUTE_WIDTH, 512),
    Style(ENTRY_ID, CButton::ATTRIBUTE_BUTTON_WIDTH, 512),
    Style(ENTRY_ID, ATTRIBUTE_HEIGHT, 30),
    Style(ENTRY_ID, ATTRIBUTE_FONT_SIZE, 14),
    Style(ENTRY_ID, ATTRIBUTE_TEXT_COLOUR, WHITE),
    Style(ENTRY_ID, ATTRIBUTE_BACKGROUND, BAND),
    Style(ENTRY_ID, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_ACCENT),
    Style(ENTRY_ID, ATTRIBUTE_TEXT_FOCUSED, PALETTE_BACKDROP),
    EndRun(ENTRY_ID),
};

LAYOUT_RECORD gBootMenuRecords[std::size(BOOT_MENU_RECORDS)];
GUI_NODE* gHostPage = nullptr;
// Whether each entry was disabled when the list was filled, and the names of the listed ones.
std::vector<bool> gDisabled;
std::vector<std::u16string> gNames;

bool AppendEntryNodes(GUI_NODE* list)
{
    return AppendEntryButtons(list, gNames.size(), ChooseBootEntry, ROW_KIND_BOOT_ENTRY, ENTRY_ID, ENTRY_STYLE);
}

void ShowEntryNames(GUI_NODE* page)
{
    GUI_NODE* list = FindNodeByTag(page, LIST_TAG);
    GUI_NODE* entry = list != nullptr ? list->FirstChild : nullptr;
    for (size_t line = 0; entry != nullptr && line < gNames.size(); entry = entry->NextSibling, ++line) {
        if (entry->Widget != nullptr) {
            static_cast<CButton*>(entry->Widget)->SetText(gNames[line]);
        }
    }
}

void BootLine(uint32_t line)
{
    BootMenuEntryKeepingScreen(BootMenuEntryOfLine(line)); // a boot that fails comes back here
    ShowPage(gReturnPageNode, gReturnFocus);
}

void ChooseBootEntry(GUI_NODE_DATA* data, void*)
{
    if (data == nullptr || data->Class != NODE_CLASS_TEMPLATE_ROW) {
        return;
    }
    auto line =
        static_cast<int32_t>(reinterpret_cast<uintptr_t>(reinterpret_cast<TEMPLATE_NODE_DATA*>(data)->Handler.Extra));
    BootMenuListEvent(data, &line);
}

} // namespace

void SetBootMenuHostPage(GUI_NODE* page)
{
    gHostPage = page;
}

EFI_STATUS HotKeyBootMenu(UINTN, UINTN, UINTN)
{
    UINT8 control[BOARD_ITEM_CONTROL_SIZE] = {};
    UINTN size = sizeof(control);
    if (EFI_ERROR(gRT->GetVariable(u"SIBoardItemControl", &BOARD_ITEM_CONTROL_GUID, nullptr, &size, control)) ||
        size <= BOOT_MENU_ALLOWED_BYTE || control[BOOT_MENU_ALLOWED_BYTE] == 0) {
        return EFI_SUCCESS;
    }
    if (gHostPage != nullptr && GetLastShownPage() == gHostPage) {
        (void)ShowBootMenuPopup(nullptr);
    }
    return EFI_SUCCESS;
}

uint32_t BootMenuEntryOfLine(uint32_t line)
{
    uint32_t listed = 0;
    for (uint32_t index = 0; index < gDisabled.size(); ++index) {
        if (gDisabled[index]) {
            continue;
        }
        if (listed == line) {
            return index;
        }
        ++listed;
    }
    return static_cast<uint32_t>(gDisabled.size()); // past the last entry: the launch refuses it
}

void BootMenuListEvent(GUI_NODE_DATA*, void* event)
{
    if (event == nullptr) {
        return;
    }
    const int32_t code = *static_cast<const int32_t*>(event);
    if (code >= 0) {
        BootLine(static_cast<uint32_t>(code));
        return;
    }
    if (code != -1) {
        return;
    }
    gDisabled.assign(gBootMenuPopupCount, false);
    gNames.clear();
    for (uint32_t index = 0; index < gBootMenuPopupCount; ++index) {
        gDisabled[index] = IsBootMenuEntryDisabled(index, 1, 0, 0) != 0;
        if (!gDisabled[index]) {
            const CHAR16* name = GetBootMenuEntryName(index, 1, 0);
            gNames.emplace_back(name != nullptr ? name : u"");
        }
    }
}

uint32_t ShowBootMenuPopup(void*)
{
    gBootMenuPopupCount = CountBootMenuEntries();
    if (gBootMenuPopupCount == 0) {
        (void)ShowMessageBoxText(u"Boot Menu", u"The system cannot find any bootable devices.", MESSAGE_BOX_OK,
                                 nullptr);
        return 0;
    }
    ReleaseBootMenuPage();
    gBootMenuPage =
        BuildPopupPage(gBootMenuRecords, BOOT_MENU_RECORDS, BOOT_MENU_KINDS, ROW_KIND_POPUP, gBootMenuStyles);
    GUI_NODE* list = FindNodeByTag(gBootMenuPage, LIST_TAG);
    if (list == nullptr) {
        ReleaseBootMenuPage();
        return 0;
    }
    int32_t fill = -1;
    BootMenuListEvent(list->Data, &fill);
    if (!AppendEntryNodes(list)) {
        ReleaseBootMenuPage();
        return 0;
    }
    ShowPopupPage(gBootMenuPage, list->FirstChild != nullptr ? list->FirstChild->Data : nullptr, ShowEntryNames);
    return 0;
}

void CloseBootMenuPopup(GUI_NODE_DATA*, void*)
{
    ShowPage(gReturnPageNode, nullptr);
}

void ReleaseBootMenuPage()
{
    ReleasePopupPage(gBootMenuPage);
}
