#include "gui/pages/board/front_page.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "debug_console.h"
#include "efi_globals.h"
#include "engine/library/nvram.h"
#include "engine/variables/upcalls.h"
#include "engine/variables/variable_cache.h"
#include "gui/framework/compositor.h"
#include "gui/framework/event_context.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/pages/advanced_pages.h"
#include "gui/pages/board/boot_rows.h"
#include "gui/pages/board/dashboard.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "gui/pages/dialogs/dialog_strings.h"
#include "gui/pages/page_builder.h"
#include "gui/pages/palette.h"
#include "gui/widgets/containers/scroll_container.h"
#include "gui/widgets/leaves/button.h"
#include "post/boot/boot_menu.h"
#include "post/boot/boot_options.h"
#include "post/boot/boot_order.h"
#include "post/boot/launch.h"
#include "post/exit/exit_actions.h"

GUI_NODE* gFrontPage = nullptr;
GUI_NODE* gBootPriorityPage = nullptr;
GUI_NODE* gBootOptionPage = nullptr;

namespace {

// String ids of the driver's package.
enum FRONT_PAGE_TEXT : uint32_t {
    TEXT_FOOTER = 164,
    TEXT_START = 165,
    TEXT_ENTER_SETUP = 166,
    TEXT_CONTINUE = 167,
    TEXT_SHELL = 168,
    TEXT_BOOT_PRIORITY = 375,
    TEXT_BOOT_MENU = 169,
    TEXT_BOOT = 172,
    TEXT_BOOT_ORDER = 173,
    TEXT_BBS_MENU = 174,
    TEXT_BACK = 533,
};

constexpr CHAR16 LAYOUT_ORDER_NAME[] = u"FPLayoutOrder";
constexpr EFI_GUID LAYOUT_ORDER_GUID = {0x4DB88A62, 0x6721, 0x47A0, {0x90, 0x82, 0x28, 0x0B, 0x00, 0x32, 0x35, 0x94}};
constexpr UINT32 LAYOUT_ORDER_ATTRIBUTES =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINTN LAYOUT_ORDER_SIZE = FRONT_PAGE_PANELS * sizeof(UINT16);
constexpr EFI_GUID SHELL_FILE_GUID = {0xC57AD6B7, 0x0515, 0x40A8, {0x9D, 0x21, 0x55, 0x16, 0x52, 0x85, 0x4E, 0x37}};
constexpr CHAR16 SHELL_FILE_NAME[] = u"\\shell.efi";
constexpr UINT32 LOAD_OPTION_HIDDEN_FLAG = 0x08;
constexpr UINT32 BOOT_ORDER_VARIABLE = 7;
constexpr uint32_t ROW_KIND_BACK_ON_ESCAPE = 0x1001B;

enum FRONT_PAGE_NODE : uint32_t {
    ID_FRONT_ROOT = 0x100,
    ID_PANELS = 0x102,
    ID_FOOTER = 0x103,
    ID_START = 0x104,
    ID_FIRST_PANEL = 0x105,
    ID_PRIORITY_ROOT = 0x10000,
    ID_PRIORITY_BACK = 0x10002,
    ID_PRIORITY_TITLE = 0x10003,
    ID_PRIORITY_MENU = 0x10004,
    ID_PRIORITY_MENU_ENTRY = 0x10005,
    ID_PRIORITY_LIST = 0x10006,
    ID_OPTION_ROOT = 0x10,
    ID_OPTION_BACK = 0x12,
    ID_OPTION_TITLE = 0x13,
    ID_OPTION_LIST = 0x16,
    ID_OPTION_ENTRY = 0x17,
};

// The rows' node ids (their look) by icon class.
constexpr uint32_t ROW_IDS_BY_CLASS[] = {0x101F, 0x1000B, 0x10007, 0x1000A, 0x1022, 0x10008, 0x10009, 0x1020};

void FrontPageEnterSetup(GUI_NODE_DATA*, void*);
void FrontPageContinueBoot(GUI_NODE_DATA*, void*);
void FrontPageLaunchShell(GUI_NODE_DATA*, void*);
void FrontPageShowBootPriority(GUI_NODE_DATA*, void*);
void FrontPageShowBootOptions(GUI_NODE_DATA*, void*);
void ConfirmSaveBootPriority(GUI_NODE_DATA*, void*);
void ConfirmLeaveBootOptionPage(GUI_NODE_DATA*, void*);
void OnBootOptionEntry(GUI_NODE_DATA*, void*);
void OnPanelOrder(GUI_NODE_DATA*, void*);
void OnBootPriorityOrder(GUI_NODE_DATA*, void*);

constexpr uint64_t NO_HANDLER = 0;
// clang-format off
const LAYOUT_RECORD FRONT_PAGE_RECORDS[] = {
    //  handler                              text              kind node type      parent tag node id
    {NO_HANDLER,                             0,                0, NODE_PAGE,       0,     40, ID_FRONT_ROOT},
    {NO_HANDLER,                             0,                0, NODE_DUAL_PANE_ITEM, 40, 41, 0x101},
    {NO_HANDLER,                             0,                0, NODE_SCROLL,     40,    42, ID_PANELS},
    {NO_HANDLER,                             TEXT_FOOTER,      0, NODE_TEXT_ITEM,  40,    43, ID_FOOTER},
    {NO_HANDLER,                             TEXT_START,       0, NODE_TEXT_ITEM,  40,    44, ID_START},
    {HandlerWord(FrontPageEnterSetup),       TEXT_ENTER_SETUP, 0, NODE_BUTTON,     42,    45, 0x105},
    {HandlerWord(FrontPageContinueBoot),     TEXT_CONTINUE,    0, NODE_BUTTON,     42,    46, FRONT_PAGE_CONTINUE_ID},
    {HandlerWord(FrontPageLaunchShell),      TEXT_SHELL,       0, NODE_BUTTON,     42,    47, 0x107},
    {HandlerWord(FrontPageShowBootPriority), TEXT_BOOT_PRIORITY, 0, NODE_BUTTON,   42,    48, 0x108},
    {HandlerWord(FrontPageShowBootOptions),  TEXT_BOOT_MENU,   0, NODE_BUTTON,     42,    49, 0x109},
};
const LAYOUT_RECORD BOOT_PRIORITY_RECORDS[] = {
    {NO_HANDLER,                             0,                0, NODE_PAGE,       0,     50, ID_PRIORITY_ROOT},
    {NO_HANDLER,                             0,                0, NODE_DUAL_PANE_ITEM, 50, 51, 0x10001},
    {HandlerWord(ConfirmSaveBootPriority),   TEXT_BACK,        0, NODE_BUTTON,     50,    52, ID_PRIORITY_BACK},
    {NO_HANDLER,                             TEXT_BOOT,        0, NODE_TEXT_ITEM,  50,    53, ID_PRIORITY_TITLE},
    {NO_HANDLER,                             0,                0, NODE_VERTICAL_LIST, 50, 54, ID_PRIORITY_MENU},
    {NO_HANDLER,                             TEXT_BOOT_ORDER,  0, NODE_BUTTON,     54,    55, ID_PRIORITY_MENU_ENTRY},
    {NO_HANDLER,                             0,                0, NODE_SCROLL,     50,    56, ID_PRIORITY_LIST},
    {},
};
const LAYOUT_RECORD BOOT_OPTION_RECORDS[] = {
    {NO_HANDLER,                             0,                0, NODE_PAGE,       0,     57, ID_OPTION_ROOT},
    {NO_HANDLER,                             0,                0, NODE_DUAL_PANE_ITEM, 57, 58, 0x11},
    {HandlerWord(ConfirmLeaveBootOptionPage), TEXT_BACK,       0, NODE_BUTTON,     57,    59, ID_OPTION_BACK},
    {NO_HANDLER,                             TEXT_BBS_MENU,    0, NODE_TEXT_ITEM,  57,    60, ID_OPTION_TITLE},
    {NO_HANDLER,                             0,                0, NODE_VERTICAL_LIST, 57, 61, ID_OPTION_LIST},
    {},
};
// clang-format on
constexpr uint32_t PANEL_TAGS[] = {45, 46, 47, 48, 49};

constexpr SPECIAL_TAG FRONT_PAGE_KINDS[] = {
    {45, ROW_KIND_ACTION}, {46, ROW_KIND_ACTION}, {47, ROW_KIND_ACTION}, {48, ROW_KIND_ACTION}, {49, ROW_KIND_ACTION},
};
constexpr SPECIAL_TAG BOOT_PRIORITY_KINDS[] = {{52, ROW_KIND_ACTION}};
constexpr SPECIAL_TAG BOOT_OPTION_KINDS[] = {{59, ROW_KIND_ACTION}};

#define BOX(id, x, y, w, h)                                                                                            \
    Style(id, ATTRIBUTE_X, x), Style(id, ATTRIBUTE_Y, y), Style(id, ATTRIBUTE_WIDTH, w), Style(id, ATTRIBUTE_HEIGHT, h)
#define LINE(id, x, y, w, h, size, colour)                                                                             \
    BOX(id, x, y, w, h), Style(id, ATTRIBUTE_FONT_SIZE, size), Style(id, ATTRIBUTE_TEXT_COLOUR, colour), EndRun(id)
#define BACKDROP(id) BOX(id, 0, 0, 1024, 768), Style(id, ATTRIBUTE_BACKGROUND, PALETTE_BACKDROP), EndRun(id)
#define CONTROL(id, x, y, w, h, size)                                                                                  \
    BOX(id, x, y, w, h), Style(id, CButton::ATTRIBUTE_BUTTON_WIDTH, w), Style(id, ATTRIBUTE_FONT_SIZE, size),          \
        Style(id, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), Style(id, ATTRIBUTE_BACKGROUND, PALETTE_CONTROL),              \
        Style(id, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_RULE), Style(id, ATTRIBUTE_BACKGROUND_HOVER, PALETTE_RULE),    \
        EndRun(id)
#define LIST_ROW(id) CONTROL(id, 0, 0, 530, 50, 20)

// clang-format off
constexpr STYLE_PROPERTY FRONT_PAGE_STYLES[] = {
    BACKDROP(ID_FRONT_ROOT),
    BOX(0x101, 0, 0, 1024, 768), EndRun(0x101),
    BOX(ID_PANELS, 90, 105, 844, 508), Style(ID_PANELS, CScrollContainer::ATTRIBUTE_ORIENTATION, 1),
    Style(ID_PANELS, ATTRIBUTE_SPACING, 11), EndRun(ID_PANELS),
    LINE(ID_FOOTER, 90, 705, 844, 28, 14, PALETTE_SECONDARY_TEXT),
    LINE(ID_START, 90, 40, 400, 60, 50, PALETTE_TEXT),
    CONTROL(0x105, 0, 0, 160, 122, 16), CONTROL(0x106, 0, 0, 160, 122, 16), CONTROL(0x107, 0, 0, 160, 122, 16),
    CONTROL(0x108, 0, 0, 160, 122, 16), CONTROL(0x109, 0, 0, 160, 122, 16),
    {},
};
constexpr STYLE_PROPERTY BOOT_PAGE_STYLES[] = {
    BACKDROP(ID_PRIORITY_ROOT), BACKDROP(ID_OPTION_ROOT),
    CONTROL(ID_PRIORITY_BACK, 40, 80, 48, 48, 20), CONTROL(ID_OPTION_BACK, 40, 80, 48, 48, 20),
    LINE(ID_PRIORITY_TITLE, 100, 80, 400, 48, 40, PALETTE_WARNING),
    LINE(ID_OPTION_TITLE, 100, 80, 400, 48, 40, PALETTE_WARNING),
    BOX(ID_PRIORITY_MENU, 0, 140, 320, 568), EndRun(ID_PRIORITY_MENU),
    BOX(ID_PRIORITY_MENU_ENTRY, 16, 0, 288, 40), Style(ID_PRIORITY_MENU_ENTRY, CButton::ATTRIBUTE_BUTTON_WIDTH, 288),
    Style(ID_PRIORITY_MENU_ENTRY, ATTRIBUTE_FONT_SIZE, 16), Style(ID_PRIORITY_MENU_ENTRY, ATTRIBUTE_TEXT_COLOUR, PALETTE_ACCENT),
    Style(ID_PRIORITY_MENU_ENTRY, ATTRIBUTE_BACKGROUND, PALETTE_PANEL), EndRun(ID_PRIORITY_MENU_ENTRY),
    BOX(ID_PRIORITY_LIST, 340, 130, 580, 568), Style(ID_PRIORITY_LIST, ATTRIBUTE_SPACING, 8), EndRun(ID_PRIORITY_LIST),
    BOX(ID_OPTION_LIST, 340, 130, 580, 568), Style(ID_OPTION_LIST, ATTRIBUTE_SPACING, 8), EndRun(ID_OPTION_LIST),
    LIST_ROW(0x1000B), LIST_ROW(0x10007), LIST_ROW(0x1000A), LIST_ROW(0x10008), LIST_ROW(ID_OPTION_ENTRY),
    {},
};
// clang-format on
#undef BOX
#undef LINE
#undef BACKDROP
#undef CONTROL
#undef LIST_ROW

std::vector<LAYOUT_RECORD> gFrontRecords;
std::vector<LAYOUT_RECORD> gPriorityRecords;
std::vector<LAYOUT_RECORD> gOptionRecords;
// The panel order, from the page build until Save & Exit stores it.
std::vector<UINT16> gFrontPageOrder;
bool gFrontPageOrderExists = false;
// The boot priority list: the options shown, and the order the user dragged them into.
std::vector<UINT16> gPriorityShown;
// The strings that name the rows, by place: a rebuilt list names its rows in the same strings.
std::vector<EFI_STRING_ID> gPriorityRowTexts;
std::vector<EFI_STRING_ID> gOptionEntryTexts; // the boot option page's entries
std::vector<UINT16> gBootPriorityOrder;
// The boot option page's entry records, which its builder does not own.
std::vector<TEMPLATE_NODE_DATA*> gEntryData;

std::vector<UINT8> ReadVariable(const CHAR16* name, const EFI_GUID& guid, UINTN most)
{
    UINTN size = 0;
    if (gRT->GetVariable(const_cast<CHAR16*>(name), const_cast<EFI_GUID*>(&guid), nullptr, &size, nullptr) !=
            EFI_BUFFER_TOO_SMALL ||
        size == 0 || size > most) {
        return {};
    }
    std::vector<UINT8> bytes(size);
    if (EFI_ERROR(
            gRT->GetVariable(const_cast<CHAR16*>(name), const_cast<EFI_GUID*>(&guid), nullptr, &size, bytes.data())) ||
        size != bytes.size()) {
        return {};
    }
    return bytes;
}

PAGE_TEMPLATE Template(std::vector<LAYOUT_RECORD>& records, std::span<const SPECIAL_TAG> kinds,
                       const STYLE_PROPERTY* styles)
{
    PAGE_TEMPLATE page;
    page.Records = records.data();
    page.RecordCount = static_cast<uint32_t>(records.size());
    page.SpecialTags = kinds;
    page.Styles = styles;
    // Esc on a boot page goes back to the front page.
    page.RootKind = ROW_KIND_BACK_ON_ESCAPE;
    page.RootHasHandler = true;
    return page;
}

// A reorderable list reports its new order through the first slot.
void SetListHandler(GUI_NODE* page, uint32_t id, NODE_HANDLER handler)
{
    GUI_NODE* node = FindNodeById(page, id);
    if (TEMPLATE_NODE_DATA* data = TemplateDataOf(node); data != nullptr) {
        data->Handler.Slot1 = handler;
        node->HasHandler = true;
    }
}

void BuildFrontPageLayout()
{
    gFrontPageOrder = PanelOrderFromBytes(ReadVariable(LAYOUT_ORDER_NAME, LAYOUT_ORDER_GUID, LAYOUT_ORDER_SIZE));
    gFrontPageOrderExists = true;
    // The fixed rows, then the panels in the stored order.
    gFrontRecords.assign(std::begin(FRONT_PAGE_RECORDS), std::begin(FRONT_PAGE_RECORDS) + FRONT_PAGE_FIRST_PANEL);
    for (UINT16 row : gFrontPageOrder) {
        gFrontRecords.push_back(FRONT_PAGE_RECORDS[row]);
    }
    gFrontRecords.push_back({});
    PAGE_TEMPLATE page = Template(gFrontRecords, FRONT_PAGE_KINDS, FRONT_PAGE_STYLES);
    page.RootKind = ROW_KIND_NONE;
    page.RootHasHandler = false;
    gFrontPage = BuildPageFromLayout(page, false);
    SetListHandler(gFrontPage, ID_PANELS, OnPanelOrder);
}

void BuildBootPriorityPage()
{
    gPriorityRecords.assign(std::begin(BOOT_PRIORITY_RECORDS), std::end(BOOT_PRIORITY_RECORDS));
    PAGE_TEMPLATE page = Template(gPriorityRecords, BOOT_PRIORITY_KINDS, BOOT_PAGE_STYLES);
    gBootPriorityPage = BuildPageFromLayout(page, false);
    SetListHandler(gBootPriorityPage, ID_PRIORITY_LIST, OnBootPriorityOrder);
}

std::vector<UINT16> StoredBootOrder()
{
    const std::vector<UINT8> bytes = ReadVariable(u"BootOrder", EFI_GLOBAL_VARIABLE_GUID, 0x8000);
    return ReadStoredOrder(bytes);
}

bool IsListedOption(UINT16 number)
{
    const BOOT_OPTION* option = FindBootOption(number);
    return option != nullptr && (option->Attributes & LOAD_OPTION_HIDDEN_FLAG) == 0;
}

// One row per shown BootOrder entry; hidden options keep their places unseen.
EFI_STATUS FillBootPriorityList()
{
    GUI_NODE* list = FindNodeById(gBootPriorityPage, ID_PRIORITY_LIST);
    if (list == nullptr) {
        return EFI_NOT_FOUND;
    }
    FreeBootListRows(list);
    gPriorityShown.clear();
    gBootPriorityOrder.clear();
    const std::vector<UINT16> order = StoredBootOrder();
    if (order.empty()) {
        return EFI_NOT_FOUND;
    }
    for (UINT16 number : order) {
        if (!IsListedOption(number) ||
            std::find(gPriorityShown.begin(), gPriorityShown.end(), number) != gPriorityShown.end()) {
            continue;
        }
        const size_t place = gPriorityShown.size();
        if (place >= gPriorityRowTexts.size()) {
            gPriorityRowTexts.resize(place + 1, 0);
        }
        GUI_NODE* row = NewBootRow(number, ROW_IDS_BY_CLASS[GetBootOptionIconClass(number)], gPriorityRowTexts[place]);
        if (row == nullptr) {
            return EFI_OUT_OF_RESOURCES;
        }
        AppendChildNode(list, row);
        gPriorityShown.push_back(number);
    }
    ApplyStyleTable(gBootPriorityPage, BOOT_PAGE_STYLES);
    return EFI_SUCCESS;
}

void FreeEntryData()
{
    for (TEMPLATE_NODE_DATA* data : gEntryData) {
        ReleaseTemplateData(data);
    }
    gEntryData.clear();
}

void BuildBootOptionPage()
{
    gOptionRecords.assign(std::begin(BOOT_OPTION_RECORDS), std::end(BOOT_OPTION_RECORDS));
    PAGE_TEMPLATE page = Template(gOptionRecords, BOOT_OPTION_KINDS, BOOT_PAGE_STYLES);
    gBootOptionPage = BuildPageFromLayout(page, false);
    GUI_NODE* list = FindNodeById(gBootOptionPage, ID_OPTION_LIST);
    // The entries come from the boot options as the POST read them; the menu list of the POST is not
    // loaded again, since that would rebuild the working settings under the pages.
    if (list == nullptr) {
        return;
    }
    const UINT16 count = CountBootMenuEntries();
    for (UINT16 index = 0; index < count; ++index) {
        const CHAR16* name = GetBootMenuEntryName(index, 1, 0);
        auto* data = new (std::nothrow) TEMPLATE_NODE_DATA;
        auto* node = new (std::nothrow) GUI_NODE;
        if (data == nullptr || node == nullptr) {
            delete data;
            delete node;
            break;
        }
        gEntryData.push_back(data);
        data->Node.Class = NODE_CLASS_TEMPLATE_ROW;
        data->Node.RowKind = ROW_KIND_ACTION;
        data->Node.Target = &data->Handler;
        if (index >= gOptionEntryTexts.size()) {
            gOptionEntryTexts.resize(index + 1, 0);
        }
        gOptionEntryTexts[index] = NewStringInAllLanguages(gOptionEntryTexts[index], name != nullptr ? name : u"");
        data->Handler.TextId = gOptionEntryTexts[index];
        data->Handler.Slot3 = OnBootOptionEntry;
        data->Handler.Extra = reinterpret_cast<void*>(static_cast<uintptr_t>(index));
        node->Data = &data->Node;
        node->Type = NODE_BUTTON;
        node->Id = ID_OPTION_ENTRY;
        node->HasHandler = true;
        node->UpdateLevel = UPDATE_RELOAD;
        AppendChildNode(list, node);
    }
    ApplyStyleTable(gBootOptionPage, BOOT_PAGE_STYLES);
}

void FreeBootOptionEntries()
{
    GUI_NODE* list = FindNodeById(gBootOptionPage, ID_OPTION_LIST);
    while (list != nullptr && list->FirstChild != nullptr) {
        GUI_NODE* entry = list->FirstChild;
        RemoveChildNode(list, entry);
        entry->Data = nullptr;
        FreeNodeTreeAndProperties(entry);
    }
    FreeEntryData();
}

void Show(GUI_NODE* page)
{
    if (page == nullptr) {
        return;
    }
    ShowPage(page, nullptr);
    FillTemplateTexts(page);
    UpdateNodeTree(page);
}

// A launch from the page: the screen is kept and put back when control returns.
template <typename LAUNCH>
void LaunchKeepingTheScreen(LAUNCH launch)
{
    SCREEN_SURFACE& surface = GetScreenSurface();
    CaptureScreen(surface);
    launch();
    RestoreScreen(surface);
    surface.Capture.reset();
    ShowPage(gReturnPageNode, gReturnFocus);
}

void FrontPageEnterSetup(GUI_NODE_DATA*, void*)
{
    (void)ShowAdvancedStartForm();
    if (DashboardIsStartPage()) {
        (void)RefreshDashboard();
    }
}

void FrontPageContinueBoot(GUI_NODE_DATA*, void*)
{
    GetEventContext().Quit = true;
}

void FrontPageLaunchShell(GUI_NODE_DATA*, void*)
{
    LaunchKeepingTheScreen([] {
        if (EFI_ERROR(LaunchFvFile(SHELL_FILE_GUID))) {
            (void)LaunchDevicePath(SHELL_FILE_NAME); // without a shell the front page comes back
        }
    });
}

void FrontPageShowBootPriority(GUI_NODE_DATA*, void*)
{
    ShowBootPriorityPage();
}

void FrontPageShowBootOptions(GUI_NODE_DATA*, void*)
{
    ShowBootOptionPage();
}

void ConfirmSaveBootPriority(GUI_NODE_DATA*, void*)
{
    ShowConfirmDialog(gExitActionTexts[EXIT_TEXT_SAVE_AND_EXIT], CONFIRM_BOOT_PRIORITY_BACK);
}

void ConfirmLeaveBootOptionPage(GUI_NODE_DATA*, void*)
{
    ShowConfirmDialog(gExitActionTexts[EXIT_TEXT_SAVE_AND_EXIT], CONFIRM_BOOT_OPTION_BACK);
}

void OnBootOptionEntry(GUI_NODE_DATA* data, void*)
{
    const auto* row = reinterpret_cast<TEMPLATE_NODE_DATA*>(data);
    if (row == nullptr) {
        return;
    }
    const auto index = static_cast<UINT32>(reinterpret_cast<uintptr_t>(row->Handler.Extra));
    LaunchKeepingTheScreen([index] { (void)LaunchBootMenuEntry(index, 1); }); // a failed boot comes back
}

std::vector<UINT16> ListOrder(GUI_NODE* page, uint32_t id)
{
    GUI_NODE* list = FindNodeById(page, id);
    if (list == nullptr || list->Widget == nullptr) {
        return {};
    }
    const std::vector<uint16_t> order = static_cast<CScrollContainer*>(list->Widget)->CurrentOrder();
    return {order.begin(), order.end()};
}

void OnPanelOrder(GUI_NODE_DATA*, void*)
{
    std::vector<UINT8> bytes;
    for (UINT16 row : ListOrder(gFrontPage, ID_PANELS)) {
        bytes.push_back(static_cast<UINT8>(row));
        bytes.push_back(static_cast<UINT8>(row >> 8));
    }
    // Only a whole panel order replaces the one kept.
    if (bytes.size() == LAYOUT_ORDER_SIZE && PanelOrderFromBytes(bytes) == ReadStoredOrder(bytes)) {
        gFrontPageOrder = ReadStoredOrder(bytes);
        gFrontPageOrderExists = true;
    }
}

void OnBootPriorityOrder(GUI_NODE_DATA*, void*)
{
    const std::vector<UINT16> order = ListOrder(gBootPriorityPage, ID_PRIORITY_LIST);
    if (order.size() == gPriorityShown.size() &&
        std::is_permutation(order.begin(), order.end(), gPriorityShown.begin())) {
        gBootPriorityOrder = order;
    }
}

void BindPanelIds()
{
    GUI_NODE* panels = FindNodeById(gFrontPage, ID_PANELS);
    if (panels == nullptr) {
        return;
    }
    for (GUI_NODE* panel = panels->FirstChild; panel != nullptr; panel = panel->NextSibling) {
        panel->Tag = static_cast<uint32_t>(panel->Id - ID_FIRST_PANEL + FRONT_PAGE_FIRST_PANEL);
    }
    BindBootListIds(panels, gFrontPageOrder);
}

// The working BootOrder follows a stored one: disabled options stand as the marker there.
void UpdateWorkingBootOrder(const std::vector<UINT16>& stored)
{
    UINTN size = 0;
    void* copy = CopyWorkingCacheEntry(BOOT_ORDER_VARIABLE, &size);
    if (copy == nullptr) {
        return;
    }
    (void)gBS->FreePool(copy);
    std::vector<UINT16> working = stored;
    MarkDisabledBootOrderEntries(working.data(), working.size());
    if (size == working.size() * sizeof(UINT16)) {
        (void)WriteCacheValue(BOOT_ORDER_VARIABLE, 0, size, working.data()); // a refused write keeps the old copy
    }
}

} // namespace

std::vector<UINT16> PanelOrderFromBytes(std::span<const UINT8> bytes)
{
    std::vector<UINT16> order;
    for (UINT16 row = FRONT_PAGE_FIRST_PANEL; row < FRONT_PAGE_FIRST_PANEL + FRONT_PAGE_PANELS; ++row) {
        order.push_back(row);
    }
    if (bytes.size() != LAYOUT_ORDER_SIZE) {
        return order;
    }
    const std::vector<UINT16> stored = ReadStoredOrder(bytes);
    return std::is_permutation(stored.begin(), stored.end(), order.begin(), order.end()) ? stored : order;
}

UINT32 GetBootOptionIconClass(UINT16 number)
{
    constexpr UINT32 HARD_DISK = 2;
    const BOOT_OPTION* option = FindBootOption(number);
    if (option == nullptr || option->FilePaths.size() < 4) {
        return HARD_DISK;
    }
    const std::vector<UINT8>& path = option->FilePaths;
    const UINTN length = path[2] | (path[3] << 8);
    if (length < 4 || length > path.size()) {
        return HARD_DISK;
    }
    constexpr UINT8 BBS_TYPE = 5;
    constexpr UINT8 BBS_SUBTYPE = 1;
    constexpr UINT8 MEDIA_TYPE = 4;
    constexpr UINT8 CDROM_SUBTYPE = 2;
    if (path[0] == BBS_TYPE && path[1] == BBS_SUBTYPE && length >= 6) {
        const UINT16 device = static_cast<UINT16>(path[4] | (path[5] << 8));
        return device == 1 || device == 3 || device == 5 ? device : HARD_DISK;
    }
    if (path[0] == MEDIA_TYPE && path[1] == CDROM_SUBTYPE) {
        return 3;
    }
    return HARD_DISK;
}

void StartFrontPages()
{
    BuildFrontPageLayout();
    BuildBootPriorityPage();
    (void)FillBootPriorityList(); // without BootOrder the list stays empty
    BuildBootOptionPage();
}

void EndFrontPages()
{
    for (GUI_NODE** page : {&gFrontPage, &gBootPriorityPage, &gBootOptionPage}) {
        if (*page == nullptr) {
            continue;
        }
        if (GetLastShownPage() == *page) {
            ResetShownPage();
        }
        DestroyNodeWidgets(*page);
        if (*page == gBootPriorityPage) {
            FreeBootListRows(FindNodeById(*page, ID_PRIORITY_LIST));
        } else if (*page == gBootOptionPage) {
            FreeBootOptionEntries();
        }
        FreeTemplatePage(*page);
        *page = nullptr;
    }
    gFrontPageOrder.clear();
    gFrontPageOrderExists = false;
    gPriorityShown.clear();
    gBootPriorityOrder.clear();
}

void ShowFrontPage()
{
    if (gFrontPage == nullptr) {
        ShowPage(gReturnPageNode, gReturnFocus);
        return;
    }
    gReturnPageNode = gFrontPage;
    gReturnFocus = nullptr;
    Show(gFrontPage);
    BindPanelIds();
    DebugConsoleLine("front page: shown");
}

void ShowBootPriorityPage()
{
    Show(gBootPriorityPage);
    BindBootListIds(FindNodeById(gBootPriorityPage, ID_PRIORITY_LIST),
                    gBootPriorityOrder.empty() ? gPriorityShown : gBootPriorityOrder);
}

void ShowBootOptionPage()
{
    Show(gBootOptionPage);
}

bool EscapeFromBootPage()
{
    GUI_NODE* shown = GetLastShownPage();
    if (shown == nullptr) {
        return false;
    }
    if (shown == gBootPriorityPage) {
        ConfirmSaveBootPriority(nullptr, nullptr);
        return true;
    }
    if (shown == gBootOptionPage) {
        ConfirmLeaveBootOptionPage(nullptr, nullptr);
        return true;
    }
    return false;
}

void StoreBootPriorityOrder()
{
    if (gBootPriorityOrder.empty()) {
        return;
    }
    const std::vector<UINT16> stored = StoredBootOrder();
    const std::vector<UINT16> merged = MergeShownOrder(stored, gPriorityShown, gBootPriorityOrder);
    if (merged.empty()) {
        DebugConsoleLine("front page: boot order not stored, the options changed");
    } else {
        const std::vector<UINT8> bytes = StoredOrderBytes(merged);
        const EFI_STATUS status =
            gRT->SetVariable(const_cast<CHAR16*>(u"BootOrder"), const_cast<EFI_GUID*>(&EFI_GLOBAL_VARIABLE_GUID),
                             EFI_VARIABLE_NV_BS_RT, bytes.size(), const_cast<UINT8*>(bytes.data()));
        if (!EFI_ERROR(status)) {
            UpdateWorkingBootOrder(merged);
            gPriorityShown = gBootPriorityOrder;
        }
        DebugConsoleLineHex("front page: boot order stored, status ", status);
    }
    gBootPriorityOrder.clear();
}

void SaveFrontPageLayoutOrder()
{
    if (!gFrontPageOrderExists || gFrontPageOrder.size() != FRONT_PAGE_PANELS) {
        return;
    }
    const std::vector<UINT8> bytes = StoredOrderBytes(gFrontPageOrder);
    (void)gRT->SetVariable(const_cast<CHAR16*>(LAYOUT_ORDER_NAME), const_cast<EFI_GUID*>(&LAYOUT_ORDER_GUID),
                           LAYOUT_ORDER_ATTRIBUTES, bytes.size(),
                           const_cast<UINT8*>(bytes.data())); // kept for next time
    gFrontPageOrder.clear();
    gFrontPageOrderExists = false;
}
