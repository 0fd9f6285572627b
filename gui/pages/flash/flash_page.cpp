#include "gui/pages/flash/flash_page.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "debug_console.h"
#include "efi_globals.h"
#include "engine/strings/hii_strings.h"
#include "gui/framework/event_context.h"
#include "gui/framework/event_loop.h"
#include "gui/framework/front_end/blank_page.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/pages/advanced_pages.h"
#include "gui/pages/flash/usb_files.h"
#include "gui/pages/online_update/online_update_page.h"
#include "gui/pages/online_update/upcalls.h"
#include "gui/pages/page_builder.h"
#include "gui/pages/palette.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/leaves/level_bar.h"
#include "gui/widgets/leaves/text_item.h"
#include "gui/widgets/node_widget.h"
#include "gui/widgets/values/value_text.h"
#include "hardware.h"
#include "resources/string_ids.h"
#include "update/flash/flash_update.h"
#include "vendor/post_services.h"
#include "vendor/setup_extension.h"

FLASH_UTILITY_STATE gRynFlash;

namespace {

constexpr UINT8 BOX_OK = 1;
constexpr UINT8 BOX_YES_NO = 3;
constexpr UINT8 BOX_FIRST_BUTTON = 0;
constexpr UINTN MESSAGE_CHARS = 256;
constexpr UINTN CONFIRM_TEXT_CHARS = 100;
constexpr UINTN DRIVE_PATH_CHARS = 100;
// A capsule is a firmware image with its header: far below this.
constexpr UINTN MAX_CAPSULE_FILE_SIZE = UINTN{64} << 20;

constexpr EFI_GUID SETUP_VARIABLE_GUID = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
constexpr EFI_GUID BOARD_ITEM_CONTROL_GUID = {
    0x0024FD50, 0x3BC1, 0x436C, {0xBD, 0xDD, 0x2C, 0x92, 0x51, 0x5C, 0x12, 0x85}};
constexpr EFI_GUID ENTER_UPDATE_GUID = {0x96569704, 0xFCF8, 0x4D11, {0x99, 0x72, 0x95, 0xC0, 0xE1, 0xFF, 0x65, 0xB7}};
constexpr UINTN SETUP_VARIABLE_SIZE = 459;
constexpr UINTN SETUP_ENCRYPTION_BYTE = 13;
constexpr UINTN SETUP_WORKING_NOTICE_BYTE = 18;
constexpr UINTN BOARD_ITEM_CONTROL_SIZE = 35;
constexpr UINTN BOARD_ITEM_HIDE_DECORATION = 9;
constexpr UINTN BOARD_ITEM_ONLINE_UPDATE = 24;
constexpr UINT32 VARIABLE_NV_BS = 3;
constexpr UINT8 POST_CODE_HALTED = 0x55;
constexpr UINT16 POST_CODE_PORT = 0x80;

// The running firmware, fixed when the image is built.
constexpr char RUNNING_VERSION_FIRST[] = "56";
constexpr char RUNNING_VERSION_SECOND[] = "02";
constexpr CHAR16 RUNNING_DATE[] = u"07/14/2020";

constexpr UINT32 ROW_KIND_FLASH_ROOT = 0x41006;
constexpr UINT32 ROW_KIND_LIST = 0x10029;
constexpr UINT32 ROW_KIND_PROGRESS = 0x10121;
constexpr UINT32 VALUE_KIND_TEXT = 105;
constexpr UINT32 VALUE_KIND_LIST = 106;
constexpr UINT32 VALUE_KIND_LEVEL = 113;

constexpr uint32_t RECORD_COUNT = 37;

uint64_t H(NODE_HANDLER handler)
{
    return HandlerWord(handler);
}

// clang-format off
const LAYOUT_RECORD FLASH_RECORDS[RECORD_COUNT + 1] = {
    //  handler                        text                      kind              node type            parent   tag      node id
    {H(OnFlashPageEvent),   0,                        0,                NODE_PAGE,           0,       0xab000, 0xab800},
    {0,                     0,                        0,                NODE_DUAL_PANE_ITEM, 0xab000, 0xab001, 0xab801},
    {0,                     0,                        0,                NODE_DUAL_PANE_ITEM, 0xab000, 0xab002, 0xab802},
    {0,                     0,                        0,                NODE_DUAL_PANE_ITEM, 0xab000, 0xab003, 0xab803},
    {0,                     STR_FLASH_TITLE,          VALUE_KIND_TEXT,  NODE_TEXT_ITEM,      0xab000, 0xab004, 0xab804},
    {0,                     0,                        0,                NODE_DUAL_PANE_ITEM, 0xab000, 0xab005, 0xab805},
    {0,                     STR_FLASH_HEADING,        VALUE_KIND_TEXT,  NODE_TEXT_ITEM,      0xab000, 0xab006, 0xab806},
    {0,                     STR_FLASH_RUNNING_MODEL,  VALUE_KIND_TEXT,  NODE_TEXT_ITEM,      0xab000, 0xab007, 0xab807},
    {0,                     STR_FLASH_RUNNING_VERSION, VALUE_KIND_TEXT, NODE_TEXT_ITEM,      0xab000, 0xab008, 0xab808},
    {0,                     STR_FLASH_RUNNING_DATE,   VALUE_KIND_TEXT,  NODE_TEXT_ITEM,      0xab000, 0xab009, 0xab809},
    {0,                     STR_FLASH_PATH_LINE,      VALUE_KIND_TEXT,  NODE_TEXT_ITEM,      0xab000, 0xab00a, 0xab80a},
    {0,                     STR_FLASH_DRIVE,          VALUE_KIND_TEXT,  NODE_TEXT_ITEM,      0xab000, 0xab00b, 0xab80b},
    {0,                     STR_FLASH_FOLDER,         VALUE_KIND_TEXT,  NODE_TEXT_ITEM,      0xab000, 0xab00c, 0xab80c},
    {0,                     0,                        0,                NODE_PAGE,           0xab000, 0xab00d, 0xab80d},
    {H(OnFlashOnlineButton), STR_FLASH_ONLINE_BUTTON, 0,                NODE_BUTTON,         0xab00d, 0xab00e, 0xab80e},
    {0,                     0,                        0,                NODE_GLOW_PANEL,     0xab000, 0xab00f, 0xab80f},
    {0,                     0,                        0,                NODE_PAGE,           0xab000, 0xab010, 0xab810},
    {0,                     0,                        0,                NODE_DUAL_PANE_ITEM, 0xab010, 0xab011, 0xab811},
    {0,                     STR_FLASH_STORAGE,        VALUE_KIND_TEXT,  NODE_TEXT_ITEM,      0xab010, 0xab012, 0xab812},
    {0,                     0,                        0,                NODE_PAGE,           0xab000, 0xab013, 0xab813},
    {0,                     0,                        0,                NODE_PAGE,           0xab000, 0xab014, 0xab814},
    {H(OnDriveListSelect),  0,                        VALUE_KIND_LIST,  NODE_LIST_BOX,       0xab013, 0xab015, 0xab815},
    {H(OnFileListSelect),   0,                        VALUE_KIND_LIST,  NODE_LIST_BOX,       0xab014, 0xab016, 0xab816},
    {0,                     0,                        0,                NODE_PAGE,           0xab000, 0xab017, 0xab817},
    {0,                     0,                        0,                NODE_DUAL_PANE_ITEM, 0xab017, 0xab018, 0xab818},
    {0,                     STR_FLASH_FILE,           VALUE_KIND_TEXT,  NODE_TEXT_ITEM,      0xab017, 0xab019, 0xab819},
    {0,                     STR_FLASH_FILE_MODEL,     VALUE_KIND_TEXT,  NODE_TEXT_ITEM,      0xab017, 0xab01a, 0xab81a},
    {0,                     STR_FLASH_FILE_VERSION,   VALUE_KIND_TEXT,  NODE_TEXT_ITEM,      0xab017, 0xab01b, 0xab81b},
    {0,                     STR_FLASH_FILE_DATE,      VALUE_KIND_TEXT,  NODE_TEXT_ITEM,      0xab017, 0xab01c, 0xab81c},
    {0,                     0,                        0,                NODE_PAGE,           0xab000, 0xab01d, 0xab81d},
    {0,                     0,                        0,                NODE_DUAL_PANE_ITEM, 0xab01d, 0xab01e, 0xab81e},
    {0,                     STR_FLASH_HELP,           VALUE_KIND_TEXT,  NODE_TEXT_ITEM,      0xab01d, 0xab01f, 0xab81f},
    {0,                     STR_FLASH_KEY_HELP,       VALUE_KIND_TEXT,  NODE_TEXT_ITEM,      0xab01d, 0xab020, 0xab820},
    {0,                     STR_FLASH_STATUS,         VALUE_KIND_TEXT,  NODE_TEXT_ITEM,      0xab000, 0xab021, 0xab821},
    {0,                     0,                        VALUE_KIND_LEVEL, NODE_DIVIDER,        0xab000, 0xab022, 0xab822},
    {0,                     0,                        0,                NODE_PAGE,           0xab000, 0xab023, 0xab823},
    {H(OnFlashExitButton),  STR_FLASH_EXIT,           0,                NODE_BUTTON,         0xab023, 0xab024, 0xab824},
    {},
};

constexpr SPECIAL_TAG FLASH_KINDS[] = {
    {0xab00e, ROW_KIND_HOVER_BUTTON}, {0xab015, ROW_KIND_LIST}, {0xab016, ROW_KIND_LIST},
    {0xab022, ROW_KIND_PROGRESS},     {0xab024, ROW_KIND_ACTION},
};

// A storage list fills its panel; the chosen row is lit.
#define FLASH_LIST_STYLE(id, width)                                                                                  \
    Style(id, ATTRIBUTE_X, 0), Style(id, ATTRIBUTE_Y, 0), Style(id, ATTRIBUTE_WIDTH, width),                         \
        Style(id, ATTRIBUTE_HEIGHT, 420), Style(id, ATTRIBUTE_FONT_SIZE, 15),                                         \
        Style(id, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), Style(id, ATTRIBUTE_BACKGROUND, PALETTE_PANEL),               \
        Style(id, ATTRIBUTE_TEXT_FOCUSED, PALETTE_BACKDROP), Style(id, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_ACCENT), \
        Style(id, ATTRIBUTE_TEXT_HOVER, PALETTE_TEXT), Style(id, ATTRIBUTE_BACKGROUND_HOVER, PALETTE_RULE),          \
        Style(id, ATTRIBUTE_TEXT_HOVER_FOCUSED, PALETTE_BACKDROP),                                                    \
        Style(id, ATTRIBUTE_BACKGROUND_HOVER_FOCUSED, PALETTE_ACCENT), EndRun(id)

// The page at 1024 x 768: the title bar, the running firmware on the left, the storage lists in
// the middle, the chosen file and the help on the right, the status and the bar at the bottom.
constexpr STYLE_PROPERTY FLASH_STYLES[] = {
    Style(0xab800, ATTRIBUTE_X, 0), Style(0xab800, ATTRIBUTE_Y, 0), Style(0xab800, ATTRIBUTE_WIDTH, 1024),
    Style(0xab800, ATTRIBUTE_HEIGHT, 768), Style(0xab800, ATTRIBUTE_BACKGROUND, PALETTE_BACKDROP), EndRun(0xab800),
    Style(0xab801, ATTRIBUTE_X, 0), Style(0xab801, ATTRIBUTE_Y, 0), Style(0xab801, ATTRIBUTE_WIDTH, 1024),
    Style(0xab801, ATTRIBUTE_HEIGHT, 56), Style(0xab801, ATTRIBUTE_BACKGROUND, PALETTE_PANEL), EndRun(0xab801),
    Style(0xab804, ATTRIBUTE_X, 24), Style(0xab804, ATTRIBUTE_Y, 14), Style(0xab804, ATTRIBUTE_WIDTH, 600),
    Style(0xab804, ATTRIBUTE_HEIGHT, 30), Style(0xab804, ATTRIBUTE_FONT_SIZE, 22),
    Style(0xab804, ATTRIBUTE_TEXT_COLOUR, PALETTE_ACCENT), EndRun(0xab804),
    Style(0xab806, ATTRIBUTE_X, 24), Style(0xab806, ATTRIBUTE_Y, 72), Style(0xab806, ATTRIBUTE_WIDTH, 260),
    Style(0xab806, ATTRIBUTE_HEIGHT, 28), Style(0xab806, ATTRIBUTE_TEXT_COLOUR, PALETTE_ACCENT), EndRun(0xab806),
    Style(0xab807, ATTRIBUTE_X, 24), Style(0xab807, ATTRIBUTE_Y, 104), Style(0xab807, ATTRIBUTE_WIDTH, 260),
    Style(0xab807, ATTRIBUTE_HEIGHT, 24), Style(0xab807, ATTRIBUTE_FONT_SIZE, 15),
    Style(0xab807, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), EndRun(0xab807),
    Style(0xab808, ATTRIBUTE_X, 24), Style(0xab808, ATTRIBUTE_Y, 130), Style(0xab808, ATTRIBUTE_WIDTH, 260),
    Style(0xab808, ATTRIBUTE_HEIGHT, 24), Style(0xab808, ATTRIBUTE_FONT_SIZE, 15),
    Style(0xab808, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), EndRun(0xab808),
    Style(0xab809, ATTRIBUTE_X, 24), Style(0xab809, ATTRIBUTE_Y, 156), Style(0xab809, ATTRIBUTE_WIDTH, 260),
    Style(0xab809, ATTRIBUTE_HEIGHT, 24), Style(0xab809, ATTRIBUTE_FONT_SIZE, 15),
    Style(0xab809, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), EndRun(0xab809),
    Style(0xab80a, ATTRIBUTE_X, 300), Style(0xab80a, ATTRIBUTE_Y, 72), Style(0xab80a, ATTRIBUTE_WIDTH, 700),
    Style(0xab80a, ATTRIBUTE_HEIGHT, 28), Style(0xab80a, ATTRIBUTE_FONT_SIZE, 16),
    Style(0xab80a, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), EndRun(0xab80a),
    Style(0xab80b, ATTRIBUTE_X, 300), Style(0xab80b, ATTRIBUTE_Y, 140), Style(0xab80b, ATTRIBUTE_WIDTH, 180),
    Style(0xab80b, ATTRIBUTE_HEIGHT, 24), Style(0xab80b, ATTRIBUTE_TEXT_COLOUR, PALETTE_SECONDARY_TEXT), EndRun(0xab80b),
    Style(0xab80c, ATTRIBUTE_X, 500), Style(0xab80c, ATTRIBUTE_Y, 140), Style(0xab80c, ATTRIBUTE_WIDTH, 180),
    Style(0xab80c, ATTRIBUTE_HEIGHT, 24), Style(0xab80c, ATTRIBUTE_TEXT_COLOUR, PALETTE_SECONDARY_TEXT), EndRun(0xab80c),
    Style(0xab810, ATTRIBUTE_X, 300), Style(0xab810, ATTRIBUTE_Y, 104), Style(0xab810, ATTRIBUTE_WIDTH, 480),
    Style(0xab810, ATTRIBUTE_HEIGHT, 32), EndRun(0xab810),
    Style(0xab812, ATTRIBUTE_X, 0), Style(0xab812, ATTRIBUTE_Y, 0), Style(0xab812, ATTRIBUTE_WIDTH, 480),
    Style(0xab812, ATTRIBUTE_HEIGHT, 32), Style(0xab812, ATTRIBUTE_TEXT_COLOUR, PALETTE_ACCENT), EndRun(0xab812),
    Style(0xab813, ATTRIBUTE_X, 300), Style(0xab813, ATTRIBUTE_Y, 168), Style(0xab813, ATTRIBUTE_WIDTH, 190),
    Style(0xab813, ATTRIBUTE_HEIGHT, 420), Style(0xab813, ATTRIBUTE_BACKGROUND, PALETTE_PANEL), EndRun(0xab813),
    Style(0xab814, ATTRIBUTE_X, 500), Style(0xab814, ATTRIBUTE_Y, 168), Style(0xab814, ATTRIBUTE_WIDTH, 500),
    Style(0xab814, ATTRIBUTE_HEIGHT, 420), Style(0xab814, ATTRIBUTE_BACKGROUND, PALETTE_PANEL), EndRun(0xab814),
    FLASH_LIST_STYLE(0xab815, 190), FLASH_LIST_STYLE(0xab816, 500),
    Style(0xab817, ATTRIBUTE_X, 24), Style(0xab817, ATTRIBUTE_Y, 200), Style(0xab817, ATTRIBUTE_WIDTH, 260),
    Style(0xab817, ATTRIBUTE_HEIGHT, 130), Style(0xab817, ATTRIBUTE_BACKGROUND, PALETTE_PANEL), EndRun(0xab817),
    Style(0xab819, ATTRIBUTE_X, 8), Style(0xab819, ATTRIBUTE_Y, 6), Style(0xab819, ATTRIBUTE_WIDTH, 240),
    Style(0xab819, ATTRIBUTE_HEIGHT, 26), Style(0xab819, ATTRIBUTE_TEXT_COLOUR, PALETTE_ACCENT), EndRun(0xab819),
    Style(0xab81a, ATTRIBUTE_X, 8), Style(0xab81a, ATTRIBUTE_Y, 36), Style(0xab81a, ATTRIBUTE_WIDTH, 244),
    Style(0xab81a, ATTRIBUTE_HEIGHT, 24), Style(0xab81a, ATTRIBUTE_FONT_SIZE, 15),
    Style(0xab81a, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), EndRun(0xab81a),
    Style(0xab81b, ATTRIBUTE_X, 8), Style(0xab81b, ATTRIBUTE_Y, 62), Style(0xab81b, ATTRIBUTE_WIDTH, 244),
    Style(0xab81b, ATTRIBUTE_HEIGHT, 24), Style(0xab81b, ATTRIBUTE_FONT_SIZE, 15),
    Style(0xab81b, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), EndRun(0xab81b),
    Style(0xab81c, ATTRIBUTE_X, 8), Style(0xab81c, ATTRIBUTE_Y, 88), Style(0xab81c, ATTRIBUTE_WIDTH, 244),
    Style(0xab81c, ATTRIBUTE_HEIGHT, 24), Style(0xab81c, ATTRIBUTE_FONT_SIZE, 15),
    Style(0xab81c, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), EndRun(0xab81c),
    Style(0xab81d, ATTRIBUTE_X, 24), Style(0xab81d, ATTRIBUTE_Y, 344), Style(0xab81d, ATTRIBUTE_WIDTH, 260),
    Style(0xab81d, ATTRIBUTE_HEIGHT, 244), Style(0xab81d, ATTRIBUTE_BACKGROUND, PALETTE_PANEL), EndRun(0xab81d),
    Style(0xab81f, ATTRIBUTE_X, 8), Style(0xab81f, ATTRIBUTE_Y, 6), Style(0xab81f, ATTRIBUTE_WIDTH, 240),
    Style(0xab81f, ATTRIBUTE_HEIGHT, 26), Style(0xab81f, ATTRIBUTE_TEXT_COLOUR, PALETTE_ACCENT), EndRun(0xab81f),
    Style(0xab820, ATTRIBUTE_X, 8), Style(0xab820, ATTRIBUTE_Y, 36), Style(0xab820, ATTRIBUTE_WIDTH, 244),
    Style(0xab820, ATTRIBUTE_HEIGHT, 200), Style(0xab820, ATTRIBUTE_FONT_SIZE, 14), Style(0xab820, ATTRIBUTE_TEXT_VERTICAL_ALIGN, 0),
    Style(0xab820, ATTRIBUTE_TEXT_COLOUR, PALETTE_SECONDARY_TEXT), EndRun(0xab820),
    Style(0xab821, ATTRIBUTE_X, 24), Style(0xab821, ATTRIBUTE_Y, 604), Style(0xab821, ATTRIBUTE_WIDTH, 976),
    Style(0xab821, ATTRIBUTE_HEIGHT, 28), Style(0xab821, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), EndRun(0xab821),
    Style(0xab822, ATTRIBUTE_X, 24), Style(0xab822, ATTRIBUTE_Y, 640), Style(0xab822, ATTRIBUTE_WIDTH, 976),
    Style(0xab822, ATTRIBUTE_HEIGHT, 20), EndRun(0xab822),
    Style(0xab823, ATTRIBUTE_X, 0), Style(0xab823, ATTRIBUTE_Y, 700), Style(0xab823, ATTRIBUTE_WIDTH, 1024),
    Style(0xab823, ATTRIBUTE_HEIGHT, 68), Style(0xab823, ATTRIBUTE_BACKGROUND, PALETTE_PANEL), EndRun(0xab823),
    Style(0xab824, ATTRIBUTE_X, 880), Style(0xab824, ATTRIBUTE_Y, 18), Style(0xab824, ATTRIBUTE_WIDTH, 120),
    Style(0xab824, CButton::ATTRIBUTE_BUTTON_WIDTH, 120), Style(0xab824, ATTRIBUTE_HEIGHT, 32),
    Style(0xab824, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), EndRun(0xab824),
    // The online update's group sits in the bottom bar, left of Exit, with its rule along the bar's top.
    Style(0xab80d, ATTRIBUTE_X, 24), Style(0xab80d, ATTRIBUTE_Y, 718), Style(0xab80d, ATTRIBUTE_WIDTH, 260),
    Style(0xab80d, ATTRIBUTE_HEIGHT, 32), EndRun(0xab80d),
    Style(0xab80e, ATTRIBUTE_X, 0), Style(0xab80e, ATTRIBUTE_Y, 0), Style(0xab80e, ATTRIBUTE_WIDTH, 260),
    Style(0xab80e, CButton::ATTRIBUTE_BUTTON_WIDTH, 260), Style(0xab80e, ATTRIBUTE_HEIGHT, 32),
    Style(0xab80e, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), Style(0xab80e, ATTRIBUTE_TEXT_FOCUSED, PALETTE_ACCENT),
    EndRun(0xab80e),
    Style(0xab80f, ATTRIBUTE_X, 0), Style(0xab80f, ATTRIBUTE_Y, 699), Style(0xab80f, ATTRIBUTE_WIDTH, 1024),
    Style(0xab80f, ATTRIBUTE_HEIGHT, 1), EndRun(0xab80f),
    {},
};
// clang-format on

std::array<LAYOUT_RECORD, RECORD_COUNT + 1> gRecords;
// The run-time texts by tag.
struct NODE_TEXT {
    UINT32 Tag;
    std::u16string Text;
};
std::vector<NODE_TEXT> gNodeTexts;
// The bar's value cell, which the bar reads but does not own.
INT32 gProgressDone = 0;
bool gProgressShown = false;

std::u16string Widen(const char* text)
{
    std::u16string wide;
    for (; text != nullptr && *text != 0; ++text) {
        wide.push_back(CHAR16(UINT8(*text)));
    }
    return wide;
}

std::u16string Decimal(UINT64 value, size_t width = 0, CHAR16 fill = u'0')
{
    std::u16string text;
    do {
        text.insert(text.begin(), CHAR16(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    while (text.size() < width) {
        text.insert(text.begin(), fill);
    }
    return text;
}

std::u16string EngineString(EFI_STRING_ID id)
{
    return GetHiiText(ENGINE_PACKAGE_LIST, id);
}

// A message box of the front end (the POST services' box, which the graphical front end shows
// while it runs). The selection: 0 for the first button, 255 when no box could be shown.
UINT8 AskUser(const std::u16string& title, const std::u16string& text, UINT8 kind)
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&ZUL_POST_SERVICES_PROTOCOL_GUID, nullptr, &interface)) || interface == nullptr) {
        return 0xFF;
    }
    auto* services = static_cast<ZUL_POST_SERVICES_PROTOCOL*>(interface);
    // The debug console names every question and notice, so that a log tells what the user saw.
    std::string line = "flash: message ";
    for (char16_t c : text) {
        line.push_back(c >= 0x20 && c < 0x7F ? char(c) : ' ');
    }
    DebugConsoleLine(line);
    UINT8 selection = 0xFF;
    if (EFI_ERROR(services->ShowPostMessageBox(title.c_str(), text.c_str(), kind, &selection))) {
        return 0xFF;
    }
    return selection;
}

bool AskYes(EFI_STRING_ID title, const std::u16string& text)
{
    return AskUser(EngineString(title), text, BOX_YES_NO) == BOX_FIRST_BUTTON;
}

void TellUser(EFI_STRING_ID title, EFI_STRING_ID text)
{
    (void)AskUser(EngineString(title), EngineString(text), BOX_OK);
}

void SetNodeText(UINT32 tag, const std::u16string& text)
{
    bool found = false;
    for (NODE_TEXT& entry : gNodeTexts) {
        if (entry.Tag == tag) {
            entry.Text = text;
            found = true;
        }
    }
    if (!found) {
        gNodeTexts.push_back({tag, text});
    }
    ApplyNodeText(FlashPageNode(tag), text);
}

void ApplyAllNodeTexts()
{
    for (const NODE_TEXT& entry : gNodeTexts) {
        ApplyNodeText(FlashPageNode(entry.Tag), entry.Text);
    }
}

void SetPathLine(const std::u16string& tail = {})
{
    SetNodeText(FLASH_TAG_PATH, EngineString(STR_FLASH_FILE_PATH) + gRynFlash.Path + tail);
}

void ShowProgressBar(bool shown)
{
    gProgressShown = shown;
    GUI_NODE* node = FlashPageNode(FLASH_TAG_PROGRESS);
    if (node != nullptr && node->Widget != nullptr) {
        static_cast<CLevelBar*>(node->Widget)->SetState(shown ? 0 : 2);
    }
}

// Hands the rows to a list's widget, which the page has built by now.
void ShowListRows(UINT32 tag, const std::vector<std::u16string>& rows)
{
    GUI_NODE* node = FlashPageNode(tag);
    if (node == nullptr || node->Widget == nullptr) {
        return;
    }
    WIDGET_OPTION_LIST options;
    for (const std::u16string& row : rows) {
        OPTION_ENTRY entry;
        entry.Text = row;
        options.Options.push_back(std::move(entry));
    }
    static_cast<CNodeWidget*>(node->Widget)->SetOptionList(options);
}

// The row that the page is shown with: the drive list, unless the caller names another.
const GUI_NODE_DATA* FlashFocus(UINT32 tag = FLASH_TAG_DRIVE_LIST)
{
    const GUI_NODE* node = FlashPageNode(tag);
    return node != nullptr ? node->Data : nullptr;
}

// While the utility is open its page is the one that message boxes and popups return to, with the
// focus on the drive list.
void MakeFlashPageCurrent()
{
    gReturnPageNode = gRynFlash.Page;
    gReturnFocus = const_cast<GUI_NODE_DATA*>(FlashFocus());
}

void ShowFlashPage(const GUI_NODE_DATA* focus = FlashFocus())
{
    if (gRynFlash.Page == nullptr) {
        return;
    }
    ShowPage(gRynFlash.Page, focus);
    FillTemplateTexts(gRynFlash.Page);
    ApplyAllNodeTexts();
    ShowListRows(FLASH_TAG_DRIVE_LIST, gRynFlash.DriveRows);
    ShowListRows(FLASH_TAG_FILE_LIST, gRynFlash.FileRows);
    ShowProgressBar(gProgressShown);
}

// One pass of the front end, so that the page is repainted during long work. While a flash runs
// (from this page or from any other road into the flash step) every key and click of the pass is
// read and dropped.
void RunOnePass(bool dropInput = false)
{
    const bool single = gModalSinglePass;
    const bool locked = gModalInputLocked;
    gModalSinglePass = true;
    gModalInputLocked = dropInput || gRynFlash.Flashing;
    RunModalLoop(GetEventContext());
    gModalInputLocked = locked;
    gModalSinglePass = single;
}

void ShowProcessing()
{
    DebugConsoleLine("flash: writing");
    SetNodeText(FLASH_TAG_STATUS, EngineString(STR_FLASH_PROCESSING));
    GUI_NODE* help = FlashPageNode(FLASH_TAG_HELP_GROUP);
    if (help != nullptr) {
        DestroyNodeWidgets(help);
    }
    gProgressDone = 0;
    ShowProgressBar(true);
    RunOnePass(true);
}

void ShowProgress(UINT32 done, UINT32 total)
{
    GUI_NODE* node = FlashPageNode(FLASH_TAG_PROGRESS);
    gProgressDone = INT32(done);
    if (node != nullptr && node->Widget != nullptr) {
        static_cast<CLevelBar*>(node->Widget)
            ->SetItems(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&gProgressDone), sizeof(INT32)),
                       total == 0 ? 100 : total);
    }
    RunOnePass(true);
}

void ReadBoardItemControl()
{
    UINT8 record[BOARD_ITEM_CONTROL_SIZE] = {};
    UINTN size = sizeof(record);
    const bool read =
        !EFI_ERROR(gRT->GetVariable(u"SIBoardItemControl", &BOARD_ITEM_CONTROL_GUID, nullptr, &size, record)) &&
        size == sizeof(record);
    gRynFlash.HideStorageDecoration = read && record[BOARD_ITEM_HIDE_DECORATION] != 0;
    gRynFlash.OnlineUpdateOffered = read && record[BOARD_ITEM_ONLINE_UPDATE] == 1;
}

bool BuildFlashPage()
{
    gRecords = {};
    for (uint32_t i = 0; i < RECORD_COUNT; ++i) {
        gRecords[i] = FLASH_RECORDS[i];
    }
    uint32_t count = RECORD_COUNT + 1;
    if (!gRynFlash.OnlineUpdateOffered) {
        const uint32_t online[] = {FLASH_TAG_ONLINE_GROUP, FLASH_TAG_ONLINE_BUTTON, FLASH_TAG_ONLINE_RULE};
        (void)DeleteLayoutRecords(gRecords.data(), &count, online, 3);
    }
    if (gRynFlash.HideStorageDecoration) {
        const uint32_t decoration = FLASH_TAG_STORAGE_DECORATION;
        (void)DeleteLayoutRecords(gRecords.data(), &count, &decoration, 1);
    }
    PAGE_TEMPLATE page;
    page.Records = gRecords.data();
    page.RecordCount = count;
    page.SpecialTags = FLASH_KINDS;
    page.RootKind = ROW_KIND_FLASH_ROOT;
    page.Styles = FLASH_STYLES;
    page.RootHasHandler = true;
    gRynFlash.Page = BuildPageFromLayout(page, false);
    if (gRynFlash.Page == nullptr) {
        return false;
    }
    ApplyStyleTable(gRynFlash.Page, FLASH_STYLES);
    if (gRynFlash.OnlineUpdateOffered) {
        SetNodeText(FLASH_TAG_ONLINE_BUTTON, EngineString(STR_FLASH_ONLINE_OFFLINE));
    }
    return true;
}

void ShowCurrentFirmwareInfo()
{
    // The resident driver describes the board; without one the lines stay empty.
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&FIRMWARE_UPDATE_PROTOCOL_GUID, nullptr, &interface)) || interface == nullptr) {
        return;
    }
    const auto* info = static_cast<FIRMWARE_UPDATE_PROTOCOL*>(interface)->Info;
    SetNodeText(FLASH_TAG_RUNNING_MODEL,
                EngineString(STR_FLASH_MODEL) +
                    Widen(static_cast<const char*>(ReadUpdateInfoPointer(info, INFO_BOARD_MODEL))));
    SetNodeText(FLASH_TAG_RUNNING_VERSION,
                EngineString(STR_FLASH_VERSION) + Widen(RUNNING_VERSION_FIRST) + Widen(RUNNING_VERSION_SECOND));
    SetNodeText(FLASH_TAG_RUNNING_DATE, EngineString(STR_FLASH_DATE) + RUNNING_DATE);
}

std::u16string FileRow(const FILE_LIST_ENTRY& entry)
{
    const EFI_TIME& t = entry.Modified;
    std::u16string row = Decimal(t.Month, 2) + u"/" + Decimal(t.Day, 2) + u"/" + Decimal(t.Year) + u" " +
                         Decimal(t.Hour, 2) + u":" + Decimal(t.Minute, 2);
    if (entry.Directory) {
        row += u"          <DIR>        ";
    } else {
        row += u"     " + Decimal(UINT32(entry.Size), 10, u' ') + u"        ";
    }
    return row + entry.Name;
}

void FillFileList()
{
    gRynFlash.FileRows.clear();
    gRynFlash.FileNames.clear();
    gRynFlash.FileIsFolder.clear();
    const auto list = ListUsbDirectory(gUsbVolumes, gRynFlash.Path.c_str(), u".cap", u".CAP");
    if (list != nullptr) {
        for (const FILE_LIST_ENTRY& entry : list->Entries) {
            gRynFlash.FileRows.push_back(FileRow(entry));
            gRynFlash.FileNames.push_back(entry.Name);
            gRynFlash.FileIsFolder.push_back(entry.Directory);
        }
    }
    GUI_NODE* node = FlashPageNode(FLASH_TAG_FILE_LIST);
    if (node != nullptr) {
        node->UpdateLevel = UPDATE_REBUILD;
    }
    SetPathLine();
    if (node != nullptr && node->Widget != nullptr) {
        ShowFlashPage(FlashFocus(FLASH_TAG_FILE_LIST));
        ShowProgressBar(false);
    }
}

void FillDriveRows()
{
    gRynFlash.DriveRows = gUsbVolumes.DisplayNames;
}

// Goes up one folder: the path is cut after the backslash before its last one.
void LeaveFolder()
{
    std::u16string& path = gRynFlash.Path;
    if (path.size() < 2) {
        return;
    }
    const size_t last = path.rfind(u'\\', path.size() - 2);
    if (last != std::u16string::npos) {
        path.resize(last + 1);
    }
}

bool EnterFolder(const std::u16string& name)
{
    if (gRynFlash.Path.size() + name.size() + 1 > FLASH_PATH_MAX) {
        return false;
    }
    gRynFlash.Path += name + u"\\";
    return true;
}

bool NoticeDeclined()
{
    UINT8 stored[SETUP_VARIABLE_SIZE] = {};
    UINTN size = sizeof(stored);
    if (EFI_ERROR(gRT->GetVariable(u"Setup", &SETUP_VARIABLE_GUID, nullptr, &size, stored)) ||
        size <= SETUP_ENCRYPTION_BYTE) {
        return false;
    }
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&VEXA_SETUP_EXTENSION_PROTOCOL_GUID, nullptr, &interface)) ||
        interface == nullptr) {
        return false;
    }
    auto* extension = static_cast<VEXA_SETUP_EXTENSION_PROTOCOL*>(interface);
    void* working = nullptr;
    UINTN workingSize = 0;
    if (EFI_ERROR(extension->FindWorkingVariable(u"Setup", &SETUP_VARIABLE_GUID, &working, &workingSize)) ||
        working == nullptr || workingSize <= SETUP_WORKING_NOTICE_BYTE) {
        return false;
    }
    if (static_cast<const UINT8*>(working)[SETUP_WORKING_NOTICE_BYTE] != 0 || stored[SETUP_ENCRYPTION_BYTE] != 1) {
        return false;
    }
    return !AskYes(STR_FLASH_NOTICE_TITLE, EngineString(STR_FLASH_NOTICE));
}

struct CAPSULE_INFO {
    std::u16string Model;
    std::u16string VersionFirst;
    std::u16string VersionSecond;
    std::u16string Date;
};

CAPSULE_INFO ReadCapsuleInfo(const FIRMWARE_UPDATE_PROTOCOL* driver)
{
    const FIRMWARE_UPDATE_INFO* info = driver->Info;
    return {Widen(static_cast<const char*>(ReadUpdateInfoPointer(info, INFO_BOARD_MODEL))),
            Widen(static_cast<const char*>(ReadUpdateInfoPointer(info, INFO_VERSION_FIRST))),
            Widen(static_cast<const char*>(ReadUpdateInfoPointer(info, INFO_VERSION_SECOND))),
            Widen(static_cast<const char*>(ReadUpdateInfoPointer(info, INFO_RELEASE_DATE)))};
}

void ShowFileLines(const CAPSULE_INFO& info)
{
    SetNodeText(FLASH_TAG_FILE_MODEL, EngineString(STR_FLASH_MODEL) + info.Model);
    SetNodeText(FLASH_TAG_FILE_VERSION, EngineString(STR_FLASH_VERSION) + info.VersionFirst + info.VersionSecond);
    SetNodeText(FLASH_TAG_FILE_DATE, EngineString(STR_FLASH_DATE) + info.Date);
}

[[noreturn]] void ResetMachine()
{
    gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
    for (;;) {
        PortWrite8(POST_CODE_PORT, POST_CODE_HALTED);
    }
}

// After a successful flash on every road.
[[noreturn]] void RunResetSequence()
{
    (void)ArmResetTimer();
    NotifyFlashTool();
    (void)gST->ConIn->Reset(gST->ConIn, FALSE);
    TellUser(STR_FLASH_UPDATE_TITLE, STR_FLASH_UPDATED);
    ResetMachine();
}

// The write itself, on every road; input is dropped until it ends.
EFI_STATUS WriteCapsule(const void* capsule, CHAR16* message)
{
    gRynFlash.Flashing = true;
    const EFI_STATUS status = FlashCapsuleImage(capsule, message, MESSAGE_CHARS);
    gRynFlash.Flashing = false;
    DebugConsoleLine("flash: write ended");
    return status;
}

// One attempt with the file read into memory; the buffer goes when the attempt ends.
void FlashChosenFile(const USB_FILE_BYTES& read)
{
    const std::span<const UINT8> file(read.Data(), read.Size);
    if (EFI_ERROR(LoadFlashDriverFromCapsule(file.data(), file.size()))) {
        TellUser(STR_FLASH_BOX_TITLE, STR_FLASH_NOT_UEFI);
        return;
    }
    FIRMWARE_UPDATE_PROTOCOL* driver = LoadedFlashDriver().Protocol;
    if (EFI_ERROR(ValidateCapsuleImage(file.data(), driver))) {
        (void)AskUser(EngineString(STR_FLASH_BOX_TITLE), u"Selected file is not a proper BIOS!", BOX_OK);
        return;
    }
    const CAPSULE_INFO info = ReadCapsuleInfo(driver);
    ShowFileLines(info);
    std::u16string question = u"BIOS information:\n  Model: " + info.Model + u"\n  Ver. " + info.VersionFirst +
                              info.VersionSecond + u"\n  Date: " + info.Date;
    if (question.size() > CONFIRM_TEXT_CHARS) {
        question.resize(CONFIRM_TEXT_CHARS);
    }
    if (!AskYes(STR_FLASH_CONFIRM_TITLE, question)) {
        return;
    }
    ShowFlashPage();
    RunOnePass();
    SetPathLine(info.Model + u"-VEXA-" + info.VersionFirst + info.VersionSecond + u".CAP");
    CHAR16 message[MESSAGE_CHARS] = {};
    const EFI_STATUS status = WriteCapsule(file.data(), message);
    if (!EFI_ERROR(status)) {
        RunResetSequence();
    }
    (void)AskUser(u"BIOS update failed!", message, BOX_OK);
    RunOnePass();
}

void SelectFile(const std::u16string& name)
{
    if (gRynFlash.Path.size() + name.size() > FLASH_PATH_MAX || NoticeDeclined() ||
        !AskYes(STR_FLASH_BOX_TITLE, EngineString(STR_FLASH_READ_QUESTION))) {
        return;
    }
    const std::u16string fullName = gRynFlash.Path + name;
    USB_FILE file = OpenUsbFile(gUsbVolumes, fullName.c_str(), USB_OPEN_READ);
    if (file == nullptr) {
        return;
    }
    USB_FILE_BYTES bytes;
    const UINTN read = ReadWholeUsbFile(file.get(), bytes, MAX_CAPSULE_FILE_SIZE);
    file.reset();
    if (read == 0) {
        TellUser(STR_FLASH_BOX_TITLE, STR_FLASH_READ_FAILED);
        return;
    }
    FlashChosenFile(bytes);
}

INT32 IndexOf(void* argument)
{
    return argument != nullptr ? *static_cast<const INT32*>(argument) : LIST_INDEX_ITEMS;
}

} // namespace

GUI_NODE* FlashPageNode(UINT32 tag)
{
    if (gRynFlash.Page == nullptr) {
        return nullptr;
    }
    return tag == FLASH_TAG_ROOT ? gRynFlash.Page : FindNodeById(gRynFlash.Page, tag + 0x800);
}

const std::u16string& FlashNodeText(UINT32 tag)
{
    static const std::u16string NONE;
    for (const NODE_TEXT& entry : gNodeTexts) {
        if (entry.Tag == tag) {
            return entry.Text;
        }
    }
    return NONE;
}

void ShowCapsuleFileInfo(const FIRMWARE_UPDATE_PROTOCOL* driver)
{
    if (driver != nullptr) {
        ShowFileLines(ReadCapsuleInfo(driver));
    }
}

bool FlashUpdateBootMode()
{
    const UINT32 mode = ReadPlatformBootMode();
    return mode == BOOT_MODE_FLASH_UPDATE || mode == BOOT_MODE_RECOVERY;
}

bool OnlineUpdateRequested()
{
    UINT8 enter = 0;
    UINTN size = sizeof(enter);
    return !EFI_ERROR(gRT->GetVariable(u"EnterRynUpdate", &ENTER_UPDATE_GUID, nullptr, &size, &enter)) && size == 1 &&
           enter == 1;
}

bool FlashUtilityRequested()
{
    return FlashUpdateBootMode() || OnlineUpdateRequested();
}

EFI_STATUS StartRynFlash()
{
    return RunRynFlash();
}

EFI_STATUS RunRynFlash()
{
    EndRynFlash();
    gRynFlash.ListsEnabled = true;
    if (EFI_ERROR(ListUsbFileSystems()) || gUsbVolumes.VolumeCount == 0) {
        FreeUsbFileSystemList();
        gRynFlash.ListsEnabled = false;
    }
    ReadBoardItemControl();
    gRynFlash.Path = u"fs0:\\";
    SetFlashProgressView({ShowProcessing, ShowProgress});
    if (!BuildFlashPage()) {
        return EFI_OUT_OF_RESOURCES;
    }
    SetPathLine();
    ShowCurrentFirmwareInfo();
    if (gRynFlash.ListsEnabled) {
        FillDriveRows();
        FillFileList();
    }
    // The page that the front end returns to now; a start by boot mode has none.
    gRynFlash.PageBefore = gReturnPageNode != nullptr ? gReturnPageNode : GetLastShownPage();
    gRynFlash.FocusBefore = gReturnPageNode != nullptr ? gReturnFocus : nullptr;
    MakeFlashPageCurrent();
    ShowFlashPage();
    DebugConsoleLineHex("flash: utility opened, volumes ", gRynFlash.ListsEnabled ? gUsbVolumes.VolumeCount : 0);
    ShowProgressBar(false);
    FlashCapsuleFromHob();
    const UINT32 mode = ReadPlatformBootMode();
    if (gRynFlash.OnlineUpdateOffered && mode != BOOT_MODE_FLASH_UPDATE && mode != BOOT_MODE_RECOVERY) {
        (void)ShowUpdateMethodPage();
    }
    UINT8 enter = 0;
    UINTN size = sizeof(enter);
    (void)gRT->GetVariable(u"EnterRynUpdate", &ENTER_UPDATE_GUID, nullptr, &size, &enter);
    enter = 0;
    return gRT->SetVariable(u"EnterRynUpdate", &ENTER_UPDATE_GUID, VARIABLE_NV_BS, sizeof(enter), &enter);
}

void FlashCapsuleFromHob()
{
    if (ReadPlatformBootMode() != BOOT_MODE_FLASH_UPDATE) {
        return;
    }
    const void* capsule = nullptr;
    UINTN length = 0;
    EFI_STATUS status = FindCapsuleInHobList(&capsule, &length);
    if (!EFI_ERROR(status)) {
        status = LoadFlashDriverFromCapsule(capsule, length);
    }
    if (!EFI_ERROR(status)) {
        status = ValidateCapsuleImage(capsule, LoadedFlashDriver().Protocol);
    }
    if (!EFI_ERROR(status)) {
        CHAR16 message[MESSAGE_CHARS] = {};
        status = WriteCapsule(capsule, message);
    }
    if (!EFI_ERROR(status)) {
        RunResetSequence();
    }
    (void)AskUser(EngineString(STR_FLASH_UPDATE_TITLE), u"Update failed!", BOX_OK);
}

void ExitRynFlash()
{
    if (gRynFlash.Flashing) {
        return;
    }
    if (!AskYes(STR_FLASH_BOX_TITLE, EngineString(STR_FLASH_LEAVE_QUESTION))) {
        ShowFlashPage();
        return;
    }
    // Opened by the boot mode, only the blank page of the start lies below: nothing to go back to.
    if (gRynFlash.PageBefore != nullptr && gRynFlash.PageBefore != gRynFlash.Page &&
        gRynFlash.PageBefore != &gBlankPage) {
        gReturnPageNode = gRynFlash.PageBefore;
        gReturnFocus = gRynFlash.FocusBefore;
        ShowPage(gRynFlash.PageBefore, gRynFlash.FocusBefore);
    } else {
        GetEventContext().Quit = true;
    }
    if (ReadPlatformBootMode() == BOOT_MODE_RECOVERY) {
        ResetMachine();
    }
}

void EndRynFlash()
{
    EndOnlineUpdatePages();
    // Nothing may return to the page once it is gone.
    if (gRynFlash.Page != nullptr && gReturnPageNode == gRynFlash.Page) {
        gReturnPageNode = gRynFlash.PageBefore != &gBlankPage ? gRynFlash.PageBefore : nullptr;
        gReturnFocus = gRynFlash.FocusBefore;
    }
    if (gRynFlash.Page != nullptr) {
        DestroyNodeWidgets(gRynFlash.Page);
        FreeTemplatePage(gRynFlash.Page);
    }
    gRynFlash = FLASH_UTILITY_STATE{};
    gNodeTexts.clear();
    gProgressShown = false;
}

void OnFlashOnlineButton(GUI_NODE_DATA*, void* argument)
{
    // The button reports the pointer entering and leaving it with an argument, a press without.
    if (argument != nullptr || gRynFlash.Flashing) {
        return;
    }
    OpenNetworkPage();
}

void OnDriveListSelect(GUI_NODE_DATA*, void* argument)
{
    if (gRynFlash.Flashing) {
        return;
    }
    const INT32 index = IndexOf(argument);
    if (index == LIST_INDEX_ITEMS) {
        FillDriveRows();
        return;
    }
    if (index == LIST_INDEX_LEAVE) {
        ExitRynFlash();
        return;
    }
    if (index < 0 || UINT64(index) >= gUsbVolumes.VolumeCount) {
        return;
    }
    std::u16string path = u"fs" + Decimal(UINT32(index)) + u":\\";
    if (path.size() <= DRIVE_PATH_CHARS) {
        gRynFlash.Path = path;
        FillFileList();
    }
}

void OnFileListSelect(GUI_NODE_DATA*, void* argument)
{
    if (gRynFlash.Flashing) {
        return;
    }
    if (gUsbVolumes.VolumeCount == 0) {
        (void)ListUsbFileSystems();
    }
    const INT32 index = IndexOf(argument);
    if (index == LIST_INDEX_ITEMS) {
        return;
    }
    if (index == LIST_INDEX_LEAVE) {
        ExitRynFlash();
        return;
    }
    // The rows are those of a fresh listing; an index beyond it chooses nothing.
    FillFileList();
    if (index < 0 || size_t(index) >= gRynFlash.FileNames.size()) {
        return;
    }
    const std::u16string name = gRynFlash.FileNames[size_t(index)];
    if (name == u"..") {
        LeaveFolder();
        FillFileList();
    } else if (gRynFlash.FileIsFolder[size_t(index)]) {
        if (EnterFolder(name)) {
            FillFileList();
        }
    } else {
        SelectFile(name);
        ShowFlashPage();
    }
}

void OnFlashPageEvent(GUI_NODE_DATA*, void*)
{
    if (!gRynFlash.Flashing && GetEventContext().CurrentKey.Key.Key.ScanCode == SCAN_ESC) {
        ExitRynFlash();
    }
}

void OnFlashExitButton(GUI_NODE_DATA*, void*)
{
    ExitRynFlash();
}

void ShowFlashPageAgain()
{
    ShowFlashPage();
}

void SetFlashPageNodeText(UINT32 tag, const std::u16string& text)
{
    SetNodeText(tag, text);
}

EFI_STATUS WriteCapsuleAsFlashStep(const void* capsule, CHAR16* message)
{
    return WriteCapsule(capsule, message);
}

void ResetAfterFlash()
{
    RunResetSequence();
}
