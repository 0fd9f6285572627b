/*
 * Builds the dashboard page from tables, fills it with the board's readings and carries the user's
 * choices back to the board. BuildDashboard makes the node tree once; RefreshDashboard rebuilds
 * the boot list, shows the page and then sets up what needs live widgets; CycleDashboardInfoItem
 * renews one reading per call while the page shows. The tuning mode and a dragged boot order wait
 * in file-level state until StoreDashboardChoices or LeaveDashboard hands them over, while a
 * memory profile goes to the board at once. EndDashboard frees the tree and resets the state of
 * the visit.
 */
#include "gui/pages/board/dashboard.h"

#include "gui/pages/board/boot_rows.h"
#include "gui/pages/board/dashboard_fans.h"
#include "gui/pages/board/fan_page.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "board/info/board_info.h"
#include "board/memory/memory_readings.h"
#include "debug_console.h"
#include "efi_globals.h"
#include "engine/core/entry.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/variable_cache.h"
#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/framework/hot_keys.h"
#include "gui/framework/screen_scale.h"
#include "gui/pages/advanced_pages.h"
#include "gui/pages/advanced_root.h"
#include "gui/pages/dialogs/boot_menu_popup.h"
#include "gui/pages/dialogs/date_time_popup.h"
#include "gui/pages/dialogs/dialog_strings.h"
#include "gui/pages/dialogs/exit_flow.h"
#include "gui/pages/dialogs/faq_panel.h"
#include "gui/pages/page_builder.h"
#include "gui/pages/palette.h"
#include "gui/widgets/containers/scroll_container.h"
#include "gui/widgets/containers/setting_row_container.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/leaves/image_view.h"
#include "gui/widgets/leaves/sample_graph.h"
#include "gui/widgets/leaves/text_item.h"
#include "gui/widgets/node_widget.h"
#include "gui/widgets/values/edit_data.h"
#include "gui/widgets/values/fan_curve_block.h"
#include "gui/widgets/values/value_text.h"
#include "post/boot/boot_options.h"
#include "vendor/board_variables.h"

// The page node is NULL before BuildDashboard and after EndDashboard. The functions called from
// outside test it first; several helpers below rely on that test and look nodes up from it
// directly.
GUI_NODE* gDashboardPageNode = nullptr;
GUI_NODE* gDashboardFaqPanel = nullptr;

namespace {

// String ids of the driver's own package.
enum DASHBOARD_TEXT : uint32_t {
    TEXT_INFORMATION = 278,
    TEXT_MODEL = 279,
    TEXT_CPU_NAME = 280,
    TEXT_SPEED_PREFIX = 281,
    TEXT_SPEED = 282,
    TEXT_MEMORY_PREFIX = 283,
    TEXT_MEMORY = 284,
    TEXT_CPU_TEMPERATURE_TITLE = 285,
    TEXT_CPU_TEMPERATURE = 286,
    TEXT_VOLTAGE_TITLE = 288,
    TEXT_VOLTAGE = 289,
    TEXT_BOARD_TEMPERATURE_TITLE = 290,
    TEXT_BOARD_TEMPERATURE = 291,
    TEXT_DRAM_TITLE = 292,
    TEXT_DIMM_FIRST = 294,
    TEXT_SATA_TITLE = 309,
    TEXT_PORT_FIRST = 311,
    TEXT_PROFILE = 335,
    TEXT_FAN_TITLE = 338,
    TEXT_CPU_FAN_LABEL = 339,
    TEXT_CPU_FAN = 340,
    TEXT_CHASSIS_FAN_LABEL = 341,
    TEXT_CHASSIS_FAN = 342,
    TEXT_CURVE_TITLE = 361,
    TEXT_FAN_BUTTON = 362,
    TEXT_TUNING_TITLE = 364,
    TEXT_GAUGE_QUIET = 367,
    TEXT_GAUGE_PERFORMANCE = 368,
    TEXT_GAUGE_ENERGY_SAVING = 369,
    TEXT_MODE_FIRST = 370,
    TEXT_BOOT_TITLE = 375,
    TEXT_BOOT_HINT = 376,
    TEXT_SWITCH_ALL = 377,
    TEXT_BOOT_MENU = 403,
    TEXT_DEFAULT = 404,
    TEXT_SAVE_EXIT = 405,
    TEXT_ADVANCED = 406,
    TEXT_PROFILE_TITLE = 407,
    TEXT_PROFILE_FIRST = 408,
    TEXT_PROFILE_SECOND = 409,
    TEXT_PROFILE_DISABLED = 411,
    TEXT_BRAND = 531,
    TEXT_MODE_NAME = 532,
    TEXT_LANGUAGE = 199,
    TEXT_FAQ = 529,
    TEXT_FAQ_NOTE = 530,
};

// Slots and ports use every second string id, so four slots take 294, 296, 298 and 300, and six
// ports take 311 to 321. The limits keep FillBoardTexts inside those ranges.
constexpr uint32_t MAX_DIMM_TEXTS = 4;
constexpr uint32_t MAX_PORT_TEXTS = 6;
constexpr uint32_t TUNING_MODES = 4;
constexpr UINT32 BOOT_ORDER_VARIABLE = 7;
// Byte offsets into the board's working Setup data. A reader asks WorkingSetupBytes for the offset
// plus one, so that the byte at the offset is covered.
constexpr UINTN SETUP_START_ON_DASHBOARD = 455;
constexpr UINTN SETUP_HIDE_PORT_TEXTS = 252;
constexpr UINT32 LOAD_OPTION_HIDDEN_FLAG = 0x08;
// A place in the boot order that names no option. IsShownOption leaves it out of the list, and
// MergeShownOrder therefore keeps it where it is.
constexpr UINT16 NO_OPTION = 0xFFFF;

// Node ids that the code looks up.
enum DASHBOARD_NODE : uint32_t {
    ID_ROOT = 0xB800,
    ID_HEADER_MARK = 0xB806,
    ID_HEADER_RULE = 0xB807,
    ID_TUNING_ICON = 0xB85B,
    ID_TUNING_GAUGE = 0xB85F,
    ID_CPU_NAME = 0xB81E,
    ID_TEMPERATURE_GRAPH = 0xB823,
    ID_FAN_PANEL = 0xB849,
    ID_FAN_TITLE = 0xB84A,
    ID_FAN_ROWS = 0xB84C,
    ID_FAN_ROW = 0xB84D,
    // The icon, label and speed ids repeat in every fan row. They have to be looked up below one
    // row, since a search from the page could come back with another fan's node.
    ID_FAN_ICON = 0xB84E,
    ID_FAN_LABEL = 0xB84F,
    ID_FAN_SPEED = 0xB850,
    ID_PORT_LIST = 0xB83C,
    ID_PROFILE_COMBO = 0xB83A,
    ID_PROFILE_TEXT = 0xB83B,
    ID_CURVE_GRAPH = 0xB853,
    ID_MODE_BUTTON = 0xB869,
    ID_TUNING_PANEL = 0xB858,
    ID_BOOT_PANEL = 0xB86C,
    ID_SWITCH_ALL = 0xB86F,
    ID_BOOT_LIST = 0xB870,
    ID_BOOT_BUTTON = 0xB87C,
};

constexpr uint64_t NO_HANDLER = 0;
// The tag of the table's first record, under which DashboardRecords hangs each panel.
constexpr uint32_t ROOT_TAG = 0xB000;
// clang-format off
constexpr LAYOUT_RECORD DASHBOARD_RECORDS[] = {
    //  handler  text                          kind node type             parent  tag     node id
    {NO_HANDLER, 0,                            0, NODE_PAGE,            0,      0xB000, 0xB800},
    // Header: brand, mode name, clock and the language button.
    {NO_HANDLER, TEXT_BRAND,                   0, NODE_TEXT_ITEM,       0xB000, 0xB002, 0xB802},
    {NO_HANDLER, 0,                            0, NODE_ANIMATED_IMAGE,  0xB000, 0xB006, ID_HEADER_MARK},
    {NO_HANDLER, 0,                            0, NODE_ANIMATED_IMAGE,  0xB000, 0xB007, ID_HEADER_RULE},
    {NO_HANDLER, TEXT_MODE_NAME,               0, NODE_TEXT_ITEM,       0xB000, 0xB003, 0xB803},
    {NO_HANDLER, 0,                            0, NODE_CALENDAR,        0xB000, 0xB00A, 0xB80A},
    {NO_HANDLER, TEXT_LANGUAGE,                0, NODE_BUTTON,          0xB000, 0xB012, 0xB812},
    // Memory slots and the memory profile.
    {NO_HANDLER, 0,                            0, NODE_PAGE,            0xB000, 0xB02C, 0xB82C},
    {NO_HANDLER, TEXT_DRAM_TITLE,              0, NODE_TEXT_ITEM,       0xB02C, 0xB02D, 0xB82D},
    {NO_HANDLER, 0,                            0, NODE_VERTICAL_LIST,   0xB02C, 0xB02E, 0xB82F},
    {NO_HANDLER, TEXT_DIMM_FIRST,              0, NODE_TEXT_ITEM,       0xB02E, 0xB02F, 0xB82E},
    {NO_HANDLER, TEXT_DIMM_FIRST + 2,          0, NODE_TEXT_ITEM,       0xB02E, 0xB030, 0xB82E},
    {NO_HANDLER, TEXT_PROFILE_TITLE,           0, NODE_TEXT_ITEM,       0xB02C, 0xB037, 0xB837},
    {NO_HANDLER, 0,                            VALUE_OPTION_TEXT, NODE_COMBO_BOX, 0xB02C, 0xB039, ID_PROFILE_COMBO},
    {NO_HANDLER, TEXT_PROFILE,                 0, NODE_TEXT_ITEM,       0xB02C, 0xB03A, ID_PROFILE_TEXT},
    // Storage ports.
    {NO_HANDLER, 0,                            0, NODE_PAGE,            0xB000, 0xB03B, 0xB83D},
    {NO_HANDLER, TEXT_SATA_TITLE,              0, NODE_TEXT_ITEM,       0xB03B, 0xB03D, 0xB83E},
    {NO_HANDLER, 0,                            0, NODE_VERTICAL_LIST,   0xB03B, 0xB03C, 0xB83C},
    {NO_HANDLER, TEXT_PORT_FIRST,              0, NODE_TEXT_ITEM,       0xB03C, 0xB040, 0xB83F},
    {NO_HANDLER, TEXT_PORT_FIRST + 2,          0, NODE_TEXT_ITEM,       0xB03C, 0xB041, 0xB83F},
    {NO_HANDLER, TEXT_PORT_FIRST + 4,          0, NODE_TEXT_ITEM,       0xB03C, 0xB042, 0xB83F},
    {NO_HANDLER, TEXT_PORT_FIRST + 6,          0, NODE_TEXT_ITEM,       0xB03C, 0xB043, 0xB83F},
    {NO_HANDLER, TEXT_PORT_FIRST + 8,          0, NODE_TEXT_ITEM,       0xB03C, 0xB044, 0xB83F},
    // The fans: one row each, built with the page, with its icon, name and speed.
    {NO_HANDLER, 0,                            0, NODE_PAGE,            0xB000, 0xB04D, ID_FAN_PANEL},
    {NO_HANDLER, TEXT_FAN_TITLE,               0, NODE_TEXT_ITEM,       0xB04D, 0xB04E, ID_FAN_TITLE},
    {NO_HANDLER, 0,                            0, NODE_VERTICAL_LIST,   0xB04D, 0xB050, ID_FAN_ROWS},
    // The processor fan's curve and the fan page's button.
    {NO_HANDLER, 0,                            0, NODE_PAGE,            0xB000, 0xB055, 0xB855},
    {NO_HANDLER, TEXT_CURVE_TITLE,             0, NODE_TEXT_ITEM,       0xB055, 0xB056, 0xB856},
    {NO_HANDLER, 0,                            0, NODE_SAMPLE_GRAPH,    0xB055, 0xB057, 0xB853},
    {NO_HANDLER, TEXT_FAN_BUTTON,              0, NODE_BUTTON,          0xB055, 0xB058, 0xB854},
    // Tuning.
    {NO_HANDLER, 0,                            0, NODE_PAGE,            0xB000, 0xB05C, 0xB858},
    {NO_HANDLER, TEXT_TUNING_TITLE,            0, NODE_TEXT_ITEM,       0xB05C, 0xB05D, 0xB859},
    {NO_HANDLER, 0,                            0, NODE_IMAGE_VIEW,      0xB05C, 0xB063, ID_TUNING_GAUGE},
    {NO_HANDLER, 0,                            0, NODE_IMAGE_VIEW,      0xB05C, 0xB05F, ID_TUNING_ICON},
    {NO_HANDLER, TEXT_GAUGE_QUIET,             0, NODE_TEXT_ITEM,       0xB05C, 0xB066, 0xB862},
    {NO_HANDLER, TEXT_GAUGE_PERFORMANCE,       0, NODE_TEXT_ITEM,       0xB05C, 0xB067, 0xB863},
    {NO_HANDLER, TEXT_GAUGE_ENERGY_SAVING,     0, NODE_TEXT_ITEM,       0xB05C, 0xB068, 0xB864},
    {NO_HANDLER, TEXT_MODE_FIRST + 1,          0, NODE_BUTTON,          0xB05C, 0xB06D, 0xB869},
    {NO_HANDLER, 533,                          0, NODE_BUTTON,          0xB05C, 0xB06E, 0xB86A},
    {NO_HANDLER, 534,                          0, NODE_BUTTON,          0xB05C, 0xB06F, 0xB86B},
    {NO_HANDLER, TEXT_BOOT_MENU,               0, NODE_BUTTON,          0xB000, 0xB077, 0xB873},
    // Bottom bar.
    {NO_HANDLER, 0,                            0, NODE_SETTING_ROW,     0xB000, 0xB078, 0xB874},
    {NO_HANDLER, TEXT_DEFAULT,                 0, NODE_BUTTON,          0xB078, 0xB07A, 0xB876},
    {NO_HANDLER, TEXT_SAVE_EXIT,               0, NODE_BUTTON,          0xB078, 0xB07B, 0xB877},
    {NO_HANDLER, TEXT_ADVANCED,                0, NODE_BUTTON,          0xB078, 0xB07C, 0xB878},
    {NO_HANDLER, TEXT_FAQ,                     0, NODE_BUTTON,          0xB078, 0xB07D, 0xB879},
    {},
};
// clang-format on

// The panels whose children follow the panel's own tag and node id in turn: a page under the root
// and, one after the other, its texts, graphs, buttons and lists.
struct PANEL_CHILD {
    // A child whose Type is zero is an unused place and gets no record, tag or node id.
    uint32_t Type;
    uint32_t Text;
};
// The information panel fills all five places, so a further text there needs a larger limit.
constexpr size_t MAX_PANEL_CHILDREN = 5;
struct PANEL {
    uint32_t Tag;
    uint32_t Id;
    PANEL_CHILD Children[MAX_PANEL_CHILDREN];
};
constexpr uint32_t TEXT_NODE = NODE_TEXT_ITEM;
// clang-format off
constexpr PANEL DASHBOARD_PANELS[] = {
    {0xB01B, 0xB81B, {{TEXT_NODE, TEXT_INFORMATION}, {TEXT_NODE, TEXT_MODEL}, {TEXT_NODE, TEXT_CPU_NAME},
                      {TEXT_NODE, TEXT_SPEED}, {TEXT_NODE, TEXT_MEMORY}}},
    // The processor temperature with its history.
    {0xB021, 0xB821, {{TEXT_NODE, TEXT_CPU_TEMPERATURE_TITLE}, {NODE_SAMPLE_GRAPH, 0}, {TEXT_NODE, TEXT_CPU_TEMPERATURE}}},
    {0xB025, 0xB825, {{TEXT_NODE, TEXT_VOLTAGE_TITLE}, {TEXT_NODE, TEXT_VOLTAGE},
                      {TEXT_NODE, TEXT_BOARD_TEMPERATURE_TITLE}, {TEXT_NODE, TEXT_BOARD_TEMPERATURE}}},
    {0xB070, 0xB86C, {{TEXT_NODE, TEXT_BOOT_TITLE}, {TEXT_NODE, TEXT_BOOT_HINT}, {NODE_BUTTON, TEXT_SWITCH_ALL},
                      {NODE_SCROLL, 0}}},
};
// clang-format on

// The records of the table and of every panel, ending in the terminator.
std::vector<LAYOUT_RECORD> DashboardRecords()
{
    // The table's empty last record is left off so that the panels can be appended; a new one
    // closes the list at the end.
    std::vector<LAYOUT_RECORD> records(std::begin(DASHBOARD_RECORDS), std::end(DASHBOARD_RECORDS) - 1);
    for (const PANEL& panel : DASHBOARD_PANELS) {
        records.push_back({NO_HANDLER, 0, 0, NODE_PAGE, ROOT_TAG, panel.Tag, panel.Id});
        // Children are numbered from one above the panel. For the panel 0xB01B / 0xB81B the third
        // child gets tag 0xB01E and id 0xB81E, which is ID_CPU_NAME. Inserting or moving a child
        // shifts the numbers after it, and with them the ids, styles, kinds and handlers that name
        // them.
        uint32_t next = 1;
        for (const PANEL_CHILD& child : panel.Children) {
            if (child.Type != 0) {
                records.push_back(
                    {NO_HANDLER, child.Text, 0, child.Type, panel.Tag, panel.Tag + next, panel.Id + next});
                ++next;
            }
        }
    }
    records.push_back({});
    return records;
}

// Keyed by tag, not by node id, as are the handlers in DASHBOARD_HANDLERS. Tags such as 0xB023 and
// 0xB073 come from the numbering in DashboardRecords and are not written out in the record table.
constexpr SPECIAL_TAG DASHBOARD_KINDS[] = {
    {0xB00A, ROW_KIND_ACTION},       {0xB012, ROW_KIND_ACTION}, {0xB023, ROW_KIND_MONITOR},
    {0xB058, ROW_KIND_HOVER_BUTTON}, {0xB05F, ROW_KIND_ACTION}, {0xB06D, ROW_KIND_ACTION},
    {0xB06E, ROW_KIND_ACTION},       {0xB06F, ROW_KIND_ACTION}, {0xB077, ROW_KIND_ACTION},
    {0xB07A, ROW_KIND_ACTION},       {0xB07B, ROW_KIND_ACTION}, {0xB07C, ROW_KIND_ACTION},
    {0xB07D, ROW_KIND_HOVER_BUTTON}, {0xB073, ROW_KIND_ACTION}, {0xB039, ROW_KIND_LIST_BOX},
};

// A node's place and size inside its parent.
#define BOX(id, x, y, w, h)                                                                                            \
    Style(id, ATTRIBUTE_X, x), Style(id, ATTRIBUTE_Y, y), Style(id, ATTRIBUTE_WIDTH, w), Style(id, ATTRIBUTE_HEIGHT, h)
// BOX and TEXT leave the run of their id open, so more properties of that id may follow, and the
// entry that uses them ends with its own EndRun. The macros below that end in EndRun take no
// additions.
#define TEXT(id, size, colour) Style(id, ATTRIBUTE_FONT_SIZE, size), Style(id, ATTRIBUTE_TEXT_COLOUR, colour)
// Being function-like, this macro applies only where a parenthesis follows the name, so the struct
// PANEL above is not touched by it.
#define PANEL(id, x, y, w, h) BOX(id, x, y, w, h), Style(id, ATTRIBUTE_BACKGROUND, PALETTE_PANEL), EndRun(id)
#define TITLE(id) BOX(id, 16, 10, 260, 28), TEXT(id, 16, PALETTE_ACCENT), EndRun(id)
#define LINE(id, x, y, w, h, size, colour) BOX(id, x, y, w, h), TEXT(id, size, colour), EndRun(id)
// The width goes in twice, as the width of the box and as the button's own width; an entry written
// without this macro has to keep the two equal itself.
#define CONTROL(id, x, y, w, h, size)                                                                                  \
    BOX(id, x, y, w, h), Style(id, CButton::ATTRIBUTE_BUTTON_WIDTH, w), TEXT(id, size, PALETTE_TEXT),                  \
        Style(id, ATTRIBUTE_BACKGROUND, PALETTE_CONTROL), Style(id, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_RULE),       \
        Style(id, ATTRIBUTE_BACKGROUND_HOVER, PALETTE_RULE), EndRun(id)
// A button drawn as text alone, as on the bottom bar.
#define FLAT(id, x, y, w, h, size)                                                                                     \
    BOX(id, x, y, w, h), Style(id, CButton::ATTRIBUTE_BUTTON_WIDTH, w), TEXT(id, size, PALETTE_TEXT),                  \
        Style(id, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_RULE), Style(id, ATTRIBUTE_BACKGROUND_HOVER, PALETTE_CONTROL), \
        EndRun(id)

// The screen at 1024 x 768: a header of 96 pixels, three columns of panels with gaps of 8, the tuning
// and boot panels on the right, and the bottom bar in the last 44.
// clang-format off
constexpr STYLE_PROPERTY DASHBOARD_STYLES[] = {
    BOX(0xB800, 0, 0, 1024, 768), Style(0xB800, ATTRIBUTE_BACKGROUND, PALETTE_BACKDROP),
    Style(0xB800, ATTRIBUTE_PAGE_TICKS, 10), EndRun(0xB800),
    BOX(ID_HEADER_MARK, 24, 18, 32, 32), EndRun(ID_HEADER_MARK),
    BOX(ID_HEADER_RULE, 16, 98, 992, 4), EndRun(ID_HEADER_RULE),
    LINE(0xB802, 64, 14, 100, 36, 26, PALETTE_TEXT),
    LINE(0xB803, 172, 22, 160, 28, 16, PALETTE_SECONDARY_TEXT),
    BOX(0xB80A, 24, 54, 220, 44), TEXT(0xB80A, 26, PALETTE_TEXT), EndRun(0xB80A),
    CONTROL(0xB812, 928, 58, 80, 32, 15),

    PANEL(0xB81B, 16, 104, 300, 168), TITLE(0xB81C),
    LINE(0xB81D, 16, 44, 276, 24, 15, PALETTE_TEXT), LINE(0xB81E, 16, 72, 276, 24, 13, PALETTE_TEXT),
    LINE(0xB81F, 16, 100, 276, 24, 15, PALETTE_TEXT), LINE(0xB820, 16, 128, 276, 24, 15, PALETTE_TEXT),

    PANEL(0xB821, 324, 104, 236, 168), TITLE(0xB822),
    BOX(0xB823, 16, 100, 204, 52), EndRun(0xB823),
    BOX(0xB824, 60, 42, 160, 44), TEXT(0xB824, 28, PALETTE_TEXT), Style(0xB824, ATTRIBUTE_TEXT_HORIZONTAL_ALIGN, 2),
    EndRun(0xB824),

    PANEL(0xB825, 568, 104, 188, 168),
    LINE(0xB826, 16, 14, 164, 20, 13, PALETTE_SECONDARY_TEXT), LINE(0xB827, 16, 34, 164, 36, 26, PALETTE_TEXT),
    LINE(0xB828, 16, 94, 164, 20, 13, PALETTE_SECONDARY_TEXT), LINE(0xB829, 16, 114, 164, 36, 26, PALETTE_TEXT),

    PANEL(0xB82C, 16, 280, 366, 196), TITLE(0xB82D),
    BOX(0xB82F, 16, 42, 334, 60), Style(0xB82F, ATTRIBUTE_SPACING, 4), EndRun(0xB82F),
    LINE(0xB82E, 0, 0, 334, 24, 15, PALETTE_TEXT),
    LINE(0xB837, 16, 124, 200, 20, 13, PALETTE_SECONDARY_TEXT),
    BOX(ID_PROFILE_COMBO, 16, 150, 180, 28), TEXT(ID_PROFILE_COMBO, 15, PALETTE_TEXT),
    Style(ID_PROFILE_COMBO, ATTRIBUTE_BACKGROUND, PALETTE_CONTROL),
    Style(ID_PROFILE_COMBO, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_RULE),
    // The drop-down: its own colours (normal, focused, hovered), then its rows' (normal, focused,
    // hovered, both), each text and background.
    Style(ID_PROFILE_COMBO, 1010, PALETTE_TEXT), Style(ID_PROFILE_COMBO, 1011, PALETTE_CONTROL),
    Style(ID_PROFILE_COMBO, 1012, PALETTE_TEXT), Style(ID_PROFILE_COMBO, 1013, PALETTE_CONTROL),
    Style(ID_PROFILE_COMBO, 1014, PALETTE_TEXT), Style(ID_PROFILE_COMBO, 1015, PALETTE_CONTROL),
    Style(ID_PROFILE_COMBO, 1016, PALETTE_TEXT), Style(ID_PROFILE_COMBO, 1017, PALETTE_CONTROL),
    Style(ID_PROFILE_COMBO, 1018, PALETTE_TEXT), Style(ID_PROFILE_COMBO, 1019, PALETTE_RULE),
    Style(ID_PROFILE_COMBO, 1020, PALETTE_TEXT), Style(ID_PROFILE_COMBO, 1021, PALETTE_RULE),
    Style(ID_PROFILE_COMBO, 1022, PALETTE_TEXT), Style(ID_PROFILE_COMBO, 1023, PALETTE_RULE),
    EndRun(ID_PROFILE_COMBO),
    LINE(ID_PROFILE_TEXT, 206, 150, 144, 28, 13, PALETTE_SECONDARY_TEXT),

    PANEL(0xB83D, 390, 280, 366, 196), TITLE(0xB83E),
    BOX(0xB83C, 16, 42, 334, 140), Style(0xB83C, ATTRIBUTE_SPACING, 4), EndRun(0xB83C),
    LINE(0xB83F, 0, 0, 334, 24, 15, PALETTE_TEXT),

    PANEL(ID_FAN_PANEL, 16, 484, 366, 232), TITLE(ID_FAN_TITLE),
    BOX(ID_FAN_ROWS, 16, 44, 334, 176), Style(ID_FAN_ROWS, ATTRIBUTE_SPACING, 8), EndRun(ID_FAN_ROWS),
    BOX(ID_FAN_ROW, 0, 0, 334, 48), EndRun(ID_FAN_ROW),
    BOX(ID_FAN_ICON, 2, 6, 36, 36), EndRun(ID_FAN_ICON),
    LINE(ID_FAN_LABEL, 52, 4, 260, 18, 13, PALETTE_SECONDARY_TEXT),
    LINE(ID_FAN_SPEED, 52, 22, 260, 24, 16, PALETTE_TEXT),

    PANEL(0xB855, 390, 484, 366, 232), TITLE(0xB856),
    BOX(0xB853, 16, 40, 334, 132), EndRun(0xB853),
    // The fan button says what it opens while the pointer is on it.
    BOX(0xB854, 102, 186, 160, 32), Style(0xB854, CButton::ATTRIBUTE_BUTTON_WIDTH, 160), TEXT(0xB854, 15, PALETTE_TEXT),
    Style(0xB854, ATTRIBUTE_BACKGROUND, PALETTE_CONTROL), Style(0xB854, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_RULE),
    Style(0xB854, ATTRIBUTE_BACKGROUND_HOVER, PALETTE_RULE), Style(0xB854, CButton::ATTRIBUTE_REPORT_HOVER, 1),
    EndRun(0xB854),

    PANEL(0xB858, 764, 104, 244, 268), TITLE(0xB859),
    // The gauge of the mode, with the mode's icon where its needle would turn.
    BOX(ID_TUNING_GAUGE, 22, 44, 200, 110), EndRun(ID_TUNING_GAUGE),
    BOX(ID_TUNING_ICON, 98, 98, 48, 48), Style(ID_TUNING_ICON, ATTRIBUTE_CLIP, 1), EndRun(ID_TUNING_ICON),
    // The gauge's ends and its top.
    BOX(0xB862, 72, 40, 100, 16), TEXT(0xB862, 11, PALETTE_SECONDARY_TEXT),
    Style(0xB862, ATTRIBUTE_TEXT_HORIZONTAL_ALIGN, 1), EndRun(0xB862),
    BOX(0xB863, 122, 158, 116, 16), TEXT(0xB863, 11, PALETTE_SECONDARY_TEXT),
    Style(0xB863, ATTRIBUTE_TEXT_HORIZONTAL_ALIGN, 2), EndRun(0xB863),
    LINE(0xB864, 6, 158, 116, 16, 11, PALETTE_SECONDARY_TEXT),
    FLAT(0xB869, 52, 208, 140, 40, 20),
    FLAT(0xB86A, 12, 212, 32, 32, 20), FLAT(0xB86B, 200, 212, 32, 32, 20),

    PANEL(0xB86C, 764, 380, 244, 284), TITLE(0xB86D),
    LINE(0xB86E, 16, 34, 220, 20, 13, PALETTE_SECONDARY_TEXT),
    FLAT(ID_SWITCH_ALL, 136, 8, 100, 28, 13),
    BOX(0xB870, 12, 64, 220, 212), Style(0xB870, ATTRIBUTE_SPACING, 8), EndRun(0xB870),
    CONTROL(ID_BOOT_BUTTON, 0, 0, 220, 44, 15),
    CONTROL(0xB873, 764, 672, 244, 44, 16),

    BOX(0xB874, 0, 724, 1024, 44), Style(0xB874, ATTRIBUTE_BACKGROUND, PALETTE_PANEL),
    Style(0xB874, ATTRIBUTE_ROW_LAYOUT_MODE, ROW_FROM_THE_RIGHT), Style(0xB874, ATTRIBUTE_HORIZONTAL_MARGIN, 0),
    Style(0xB874, ATTRIBUTE_VERTICAL_MARGIN, 0), EndRun(0xB874),
    FLAT(0xB876, 440, 6, 130, 32, 15), FLAT(0xB877, 580, 6, 130, 32, 15),
    FLAT(0xB878, 720, 6, 150, 32, 15),
    // The FAQ button shows its note while the pointer is on it.
    BOX(0xB879, 880, 6, 130, 32), Style(0xB879, CButton::ATTRIBUTE_BUTTON_WIDTH, 130), TEXT(0xB879, 15, PALETTE_TEXT),
    Style(0xB879, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_RULE), Style(0xB879, ATTRIBUTE_BACKGROUND_HOVER, PALETTE_CONTROL),
    Style(0xB879, CButton::ATTRIBUTE_REPORT_HOVER, 1), EndRun(0xB879),
    {},
};
// clang-format on
// The FAQ note: a framed panel over the bottom bar's right end, above the button that shows it.
// clang-format off
constexpr LAYOUT_RECORD FAQ_RECORDS[] = {
    //  handler  text            kind node type            parent  tag     node id
    {NO_HANDLER, 0,              0, NODE_ANIMATED_PAGE,   0,      0xB07E, 0xB88C},
    {NO_HANDLER, 0,              0, NODE_DUAL_PANE_ITEM,  0xB07E, 0xB07F, 0xB88D},
    {NO_HANDLER, 0,              0, NODE_PAGE,            0xB07E, 0xB080, 0xB88E},
    {NO_HANDLER, 0,              0, NODE_DUAL_PANE_ITEM,  0xB080, 0xB081, 0xB88F},
    {NO_HANDLER, TEXT_FAQ_NOTE,  0, NODE_TEXT_ITEM,       0xB080, 0xB082, 0xB890},
    {},
};
// clang-format on
constexpr SPECIAL_TAG FAQ_KINDS[] = {{0xB081, ROW_KIND_ACTION}, {0xB082, ROW_KIND_STATIC_TEXT}};
// The outer item fills 400 x 52 in the rule colour, and the page over it starts at 2, 2 with 396 x
// 48, so a frame of two pixels stays visible. The note ends at 664 + 52 = 716, eight pixels above
// the bottom bar at 724.
constexpr STYLE_PROPERTY FAQ_STYLES[] = {
    BOX(0xB88C, 608, 664, 400, 52),
    EndRun(0xB88C),
    BOX(0xB88D, 0, 0, 400, 52),
    Style(0xB88D, ATTRIBUTE_BACKGROUND, PALETTE_RULE),
    EndRun(0xB88D),
    BOX(0xB88E, 2, 2, 396, 48),
    Style(0xB88E, ATTRIBUTE_BACKGROUND, PALETTE_PANEL),
    EndRun(0xB88E),
    BOX(0xB88F, 12, 12, 4, 24),
    Style(0xB88F, ATTRIBUTE_BACKGROUND, PALETTE_ACCENT),
    EndRun(0xB88F),
    BOX(0xB890, 28, 0, 360, 48),
    TEXT(0xB890, 15, PALETTE_TEXT),
    Style(0xB890, ATTRIBUTE_TEXT_VERTICAL_ALIGN, 1),
    EndRun(0xB890),
    {},
};
#undef BOX
#undef TEXT
#undef PANEL
#undef TITLE
#undef LINE
#undef CONTROL
#undef FLAT

// The tuning state: the board's choice count and mode, and the mode the panel shows.
struct TUNING_STATE {
    // Kept between 1 and TUNING_MODES by ReadOcModeSelection; the stepping rules count from it.
    UINT8 Choices = TUNING_MODES;
    // Changed by the buttons in memory alone. The board gets it from StoreDashboardChoices or
    // LeaveDashboard.
    UINT8 Selected = 0;
    // A value of TUNING_MODES or more, such as this 0xFF, means that no mode has been shown yet,
    // so the next UpdateTuningPanel draws without a transition.
    UINT8 Displayed = 0xFF;
};
TUNING_STATE gTuning;
// Indexed by mode, like the image ranges below, so a mode has to be checked against TUNING_MODES
// before it is used here.
constexpr uint32_t TUNING_COLOURS[TUNING_MODES] = {0xFF6CE55A, 0xFFFFFFFF, 0xFFFF0037, 0xFF1CECFE};
// The resource images of each mode, from mode 0: the gauge that grows in and the icon that slides in.
constexpr uint16_t TUNING_GAUGE_FIRST = 1800;
// The icons take 1796 to 1799 and the gauges follow at 1800. The ranges touch: a fifth mode's icon
// would be 1796 + 4 = 1800, the first gauge.
constexpr uint16_t TUNING_ICON_FIRST = 1796;

// The header's animations: 28 frames each at the animated image's 62 ms rate.
constexpr uint16_t HEADER_MARK_FIRST = 2385;
// The mark's 28 frames run from 2385 to 2412 and the rule's from 2415 to 2442, so a step from 0 to
// 27 stays inside both ranges.
constexpr uint16_t HEADER_RULE_FIRST = 2415;
constexpr uint64_t HEADER_FRAMES = 28;
constexpr uint32_t HEADER_FRAME_RATE = 5;

// The boot list: the option numbers shown, in the working order, and the order the user dragged
// them into (empty until a drag).
std::vector<UINT16> gShownBootOptions;
std::vector<UINT16> gDashboardBootOrder;
// The string of each boot row's name, by its place in the list: the HII database cannot take a
// string away, so every build of the list, in this visit or a later one, sets these again.
std::vector<EFI_STRING_ID> gBootRowTexts;

// Set at the end of RefreshDashboard and cleared on leaving. It stays set while a dialog lies over
// the page, which is why IsDashboardShown also asks for the last shown page.
bool gDashboardShown = false;
// Counts on without a reset while the page lives and is reduced to a row when used. With four rows
// even the wrap from the largest 32-bit value to zero falls between two rounds.
UINT32 gCyclePosition = 0;
// The same number as the width given to the temperature graph in DASHBOARD_STYLES, 204.
constexpr size_t TEMPERATURE_SAMPLES = 204;
std::vector<uint16_t> gTemperatureSamples;

// The page template holds a plain pointer into this vector, so records must be added or erased
// before that pointer is taken and not between it and the build.
std::vector<LAYOUT_RECORD> gRecords;

// Rows of the information cycle: a board item, its label, the string its text goes to and the node
// shown again when it changed. The first rows are the fans', one row of the fan panel each.
struct CYCLE_ROW {
    // Item picks the board's reading. For a fan it is also the index into gFanSpeeds, counted from
    // BoardInfoCpuFan.
    UINTN Item;
    // Read for the fan rows alone, when BuildDashboardFanRows names them; the other labels are
    // texts of their panels.
    EFI_STRING_ID Label;
    EFI_STRING_ID Text;
    uint32_t NodeId;
};
// The fans have to stay in front: BuildDashboardFanRows and FanCycleRowOf take the first
// FAN_CYCLE_ROWS entries as fans, and AnimateDashboardFans uses their items as indexes into
// gFanSpeeds.
constexpr CYCLE_ROW CYCLE_ROWS[] = {
    {BoardInfoCpuFan, TEXT_CPU_FAN_LABEL, TEXT_CPU_FAN, ID_FAN_SPEED},
    {BoardInfoChassisFan, TEXT_CHASSIS_FAN_LABEL, TEXT_CHASSIS_FAN, ID_FAN_SPEED},
    {BoardInfoCoreVoltage, TEXT_VOLTAGE_TITLE, TEXT_VOLTAGE, 0xB827},
    {BoardInfoBoardTemperature, TEXT_BOARD_TEMPERATURE_TITLE, TEXT_BOARD_TEMPERATURE, 0xB829},
};
constexpr UINT64 FAN_CYCLE_ROWS = 2;

// The speed the board last reported for each of its fan items, in RPM.
std::array<UINT64, BoardInfoSpareFan - BoardInfoCpuFan + 1> gFanSpeeds{};

// Both ends belong to the range, which matches the size of gFanSpeeds, so an item that passes here
// is a valid index once BoardInfoCpuFan is taken off.
bool IsFanItem(UINTN item)
{
    return item >= BoardInfoCpuFan && item <= BoardInfoSpareFan;
}

// The board's text for an item, with a prefix; false when the board gives none (the string stays).
bool SetBoardText(UINTN item, EFI_STRING_ID id, const CHAR16* prefix)
{
    // A board without this call leaves every string as it is in the package.
    if (gBoardUiConfig.FormatBoardInfo == nullptr) {
        return false;
    }
    CHAR16* text = nullptr;
    UINT64 raw = 0;
    if (EFI_ERROR(gBoardUiConfig.FormatBoardInfo(item, &text, &raw)) || text == nullptr) {
        return false;
    }
    // Reached only after a successful reading. When one fails, the fan keeps both its last text
    // and its last speed, so the icon and the number still agree.
    if (IsFanItem(item)) {
        gFanSpeeds[item - BoardInfoCpuFan] = raw;
    }
    (void)HiiSetStringAllLanguages(gEngineHiiHandle, id, u"%s%s", prefix, text);
    (void)gBS->FreePool(text);
    return true;
}

// Takes over the text: it is copied into the string and then returned to the pool, so the caller
// must not use it again. A NULL text leaves the string alone.
void SetSlotText(EFI_STRING_ID id, CHAR16* text)
{
    if (text != nullptr) {
        (void)HiiSetStringAllLanguages(gEngineHiiHandle, id, u"%s", text);
        (void)gBS->FreePool(text);
    }
}

// The board's text after a prefix of the package, in the language shown.
void SetPrefixedBoardText(UINTN item, EFI_STRING_ID id, EFI_STRING_ID prefixId)
{
    // GetHiiString hands out a pool copy, which is freed below once the text has been put
    // together. When the prefix cannot be read, the board's text stands alone.
    CHAR16* prefix = GetHiiString(gEngineHiiHandle, prefixId, nullptr);
    (void)SetBoardText(item, id, prefix != nullptr ? prefix : u"");
    if (prefix != nullptr) {
        (void)gBS->FreePool(prefix);
    }
}

// Writes strings and touches no node, so BuildDashboard can call it before the tree exists. Nodes
// that are already on screen need RefreshTexts afterwards to show a changed string.
void FillBoardTexts()
{
    (void)SetBoardText(BoardInfoModel, TEXT_MODEL, u"");
    (void)SetBoardText(BoardInfoCpuName, TEXT_CPU_NAME, u"");
    SetPrefixedBoardText(BoardInfoCpuClock, TEXT_SPEED, TEXT_SPEED_PREFIX);
    SetPrefixedBoardText(BoardInfoMemory, TEXT_MEMORY, TEXT_MEMORY_PREFIX);
    (void)SetBoardText(BoardInfoCpuTemperature, TEXT_CPU_TEMPERATURE, u"");
    for (const CYCLE_ROW& row : CYCLE_ROWS) {
        (void)SetBoardText(row.Item, row.Text, u"");
    }
    // A board that reports eight slots still fills four strings, since the ids after those belong
    // to other texts. The missing call is tested in the loop condition, so without it the loop
    // does not run at all.
    const UINT64 slots = std::min<UINT64>(gBoardUiConfig.DimmSlotCount, MAX_DIMM_TEXTS);
    for (UINTN slot = 0; slot < slots && gBoardUiConfig.ListDimmSlots != nullptr; ++slot) {
        CHAR16* text = nullptr;
        gBoardUiConfig.ListDimmSlots(slot, &text);
        // Slot 1 goes to string 294 + 2 = 296, the one its row in the record table names. The text
        // is freed by SetSlotText, in contrast to the port texts below.
        SetSlotText(static_cast<EFI_STRING_ID>(TEXT_DIMM_FIRST + 2 * slot), text);
    }
    // Port 5, the last one possible, goes to string 311 + 2 * 5 = 321.
    const UINT64 ports = std::min<UINT64>(gBoardUiConfig.StoragePortCount, MAX_PORT_TEXTS);
    for (UINTN port = 0; port < ports && gBoardUiConfig.GetStoragePortText != nullptr; ++port) {
        CHAR16* text = nullptr;
        if (!EFI_ERROR(gBoardUiConfig.GetStoragePortText(port, &text)) && text != nullptr) {
            // The port texts are the board's own and stay with it.
            (void)HiiSetStringAllLanguages(gEngineHiiHandle, static_cast<EFI_STRING_ID>(TEXT_PORT_FIRST + 2 * port),
                                           u"%s", text);
        }
    }
}

// Callers have to expect NULL and then go on as if the option were not set.
UINT8* WorkingSetupBytes(UINTN minimumSize)
{
    return FindBoardWorkingVariable(BOARD_SETUP_NAME, BOARD_SETUP_GUID, minimumSize);
}

// Takes the mode and the number of modes from the board. When the board has no such call, fails or
// reports no choices, gTuning keeps what it had, at first four choices and mode 0.
void ReadOcModeSelection()
{
    UINT8 mode = 0;
    UINT8 choices = TUNING_MODES;
    // Zero choices are refused because the clamp below takes one off: 0 - 1 as a byte is 255 and
    // would let any mode through.
    if (gBoardUiConfig.GetOcModeSelection != nullptr &&
        !EFI_ERROR(gBoardUiConfig.GetOcModeSelection(&mode, &choices)) && choices != 0) {
        // Both values are limited in this order, as the second limit rests on the first. A report
        // of 6 choices with mode 5 becomes 4 choices with mode 3, the last entry of the colour and
        // image tables.
        gTuning.Choices = std::min<UINT8>(choices, TUNING_MODES);
        gTuning.Selected = std::min<UINT8>(mode, static_cast<UINT8>(gTuning.Choices - 1));
    }
}

// Worked out afresh on each press, since a refresh of the page may have changed the number of
// choices.
TUNING_RULES CurrentTuningRules()
{
    UINT8 kind = 0;
    UINT8 flag = 0;
    (void)ReadBoardStatusRegister(&kind, &flag);
    return TuningRulesFor(kind, flag, IsFamily17hModel08(), gTuning.Choices);
}

// The graphs' scale records, eight 16-bit words: word 0 picks the fan curve, word 3 the scale.
constexpr uint8_t TEMPERATURE_GRAPH_SETTINGS[CSampleGraph::SETTINGS_SIZE] = {0, 0, 0, 0, 0, 0, 100, 0};
constexpr uint8_t FAN_GRAPH_SETTINGS[CSampleGraph::SETTINGS_SIZE] = {1, 0, 0, 0, 0, 0, 100, 0, 0, 0, 100, 0};

// Looks the node up on each call and keeps no pointer, so it gives NULL while the page has no
// widgets. The cast is unchecked: the id must belong to a sample graph node. The same holds for
// ImageViewOf and AnimatedImageOf with their own types.
CSampleGraph* GraphOf(uint32_t id)
{
    GUI_NODE* node = gDashboardPageNode != nullptr ? FindNodeById(gDashboardPageNode, id) : nullptr;
    return node != nullptr && node->Widget != nullptr ? static_cast<CSampleGraph*>(node->Widget) : nullptr;
}

// A curve in the pixels of a chart of the graph's size, as the fan page converts its own.
FAN_CURVE_POINTS_XY GraphPoints(const UINT32* temperatures, const UINT32* duties, int32_t width, int32_t height)
{
    // CurveToChart converts in place, so the points are first copied into a local curve and the
    // caller's temperatures and duties stay in their own units.
    FAN_CURVE curve{};
    std::copy_n(temperatures, DASHBOARD_FAN_POINTS, curve.Temperature);
    std::copy_n(duties, DASHBOARD_FAN_POINTS, curve.Duty);
    CurveToChart(curve, width, height);
    FAN_CURVE_POINTS_XY points{};
    for (UINT32 i = 0; i < DASHBOARD_FAN_POINTS; ++i) {
        points.X[i] = static_cast<int32_t>(curve.Temperature[i]);
        points.Y[i] = static_cast<int32_t>(curve.Duty[i]);
    }
    return points;
}

// The processor fan's working curves in the graph: each mode's slot holds the curve that the same
// profile programs, so the curve drawn is the one the fan runs.
} // namespace

// Reads the processor fan's curves, converts every mode's to pixels and hands them to the graph in
// one block with the fan and the active profile. Nothing is read while the graph has no widget,
// because its size is needed for the conversion.
void RefreshDashboardFanGraph()
{
    CSampleGraph* graph = GraphOf(ID_CURVE_GRAPH);
    if (graph == nullptr) {
        return;
    }
    const DASHBOARD_FAN_CURVES curves = ReadCpuFanCurves();
    // The element's present size and not the 334 x 132 of the style table, so the curve fits on a
    // screen of another scale.
    const int32_t width = graph->GetElement()->GetWidth();
    const int32_t height = graph->GetElement()->GetHeight();
    CFanCurveBlock block;
    block.Write32(CFanCurveBlock::FAN_ID_AT, curves.FanId);
    block.Write32(CFanCurveBlock::MODE_AT, curves.Profile);
    // Bounded by both counts, since one limits the curves that were read and the other the places
    // in the block.
    for (UINT32 mode = 0; mode < FAN_MODES && mode < DASHBOARD_FAN_PROFILES; ++mode) {
        block.WriteCurve(mode, GraphPoints(curves.Temperature[mode], curves.Duty[mode], width, height));
    }
    graph->SetSettings(FAN_GRAPH_SETTINGS);
    graph->SetFanBlock(block.Bytes());
}

namespace {

// A long processor name stays on its own line: wrapped, its second line would run into the model's.
void KeepProcessorNameOnItsLine()
{
    // The setting is made on the widget and not on the node, so RefreshDashboard calls this after
    // ShowPage.
    GUI_NODE* node = FindNodeById(gDashboardPageNode, ID_CPU_NAME);
    if (node != nullptr && node->Widget != nullptr) {
        auto* item = static_cast<CTextItem*>(node->Widget);
        item->GetLabel()->SetMultiLine(false);
    }
}

// Puts the current strings into the node's subtree and redraws it. A NULL node is allowed, so
// callers pass the result of a lookup straight in.
void RefreshTexts(GUI_NODE* node)
{
    if (node == nullptr) {
        return;
    }
    FillTemplateTexts(node);
    // Set even when there is no widget yet, so that the node is marked for a reload when it is
    // next updated.
    node->UpdateLevel |= UPDATE_RELOAD;
    if (node->Widget != nullptr) {
        UpdateNodeTree(node);
    }
}

CImageView* ImageViewOf(uint32_t id)
{
    GUI_NODE* node = gDashboardPageNode != nullptr ? FindNodeById(gDashboardPageNode, id) : nullptr;
    return node != nullptr && node->Widget != nullptr ? static_cast<CImageView*>(node->Widget) : nullptr;
}

// The view shows the image at once, or changes to it from the image of `from` with its transition.
void ShowTuningImage(CImageView* view, uint16_t image, uint16_t from, bool transition)
{
    if (view == nullptr) {
        return;
    }
    // For a change, the picture being left is loaded into the view's old image first and the index
    // moves on afterwards; the fade starts last, when both ends are in place.
    if (transition) {
        LOOK_IMAGE old;
        std::memcpy(old.File.data(), RESOURCE_IMAGE_FILE_GUID, sizeof(RESOURCE_IMAGE_FILE_GUID));
        old.Index = from;
        old.LoadInto(view->GetOldImage());
        view->SetImageIndex(image);
        view->StartFadeIn();
    } else {
        // Without a transition the index alone is not enough: ApplyImage puts the picture on the
        // view at once.
        view->SetImageIndex(image);
        view->ApplyImage();
    }
    view->GetElement()->Invalidate();
}

// The gauge the tuning images were last shown on: new widgets show the mode at once.
const CImageView* gTuningShownOn = nullptr;

// Brings the mode button, gauge and icon in line with gTuning.Selected. It may be called at any
// time: without a page it does nothing, and with an unchanged mode on the same widgets it only
// refills the button's text.
void UpdateTuningPanel()
{
    GUI_NODE* button = gDashboardPageNode != nullptr ? FindNodeById(gDashboardPageNode, ID_MODE_BUTTON) : nullptr;
    TEMPLATE_NODE_DATA* data = TemplateDataOf(button);
    // Also guards the tables that are indexed by the mode below.
    if (data == nullptr || gTuning.Selected >= TUNING_MODES) {
        return;
    }
    CImageView* gauge = ImageViewOf(ID_TUNING_GAUGE);
    // A first showing is either a mode never shown or a gauge widget other than the last one. New
    // widgets hold no earlier picture to fade from, even when the mode is the same as before.
    const bool first = gTuning.Displayed >= TUNING_MODES || gauge != gTuningShownOn;
    if (first || gTuning.Selected != gTuning.Displayed) {
        // The names follow each other from string 370, so mode 2 shows string 372.
        data->Handler.TextId = TEXT_MODE_FIRST + gTuning.Selected;
        const uint32_t tint = TUNING_COLOURS[gTuning.Selected];
        const STYLE_PROPERTY colour[] = {Style(ID_MODE_BUTTON, ATTRIBUTE_TEXT_COLOUR, tint),
                                         Style(ID_MODE_BUTTON, ATTRIBUTE_TEXT_FOCUSED, tint),
                                         Style(ID_MODE_BUTTON, ATTRIBUTE_TEXT_HOVER, tint),
                                         Style(ID_MODE_BUTTON, ATTRIBUTE_TEXT_HOVER_FOCUSED, tint),
                                         EndRun(ID_MODE_BUTTON),
                                         {}};
        // The colour goes into the node's own properties, so a widget created later starts with it
        // too.
        ApplyStyleTable(button, colour);
        if (button->Widget != nullptr) {
            // The widget takes the new colour for every state now, not at the next rebuild.
            button->Widget->ApplyAttributes(button->Properties);
            static_cast<CButton*>(button->Widget)->ApplyButtonLooks();
        }
        // Only a first showing grows in; a later change fades from one mode's picture to the next.
        if (first && gauge != nullptr) {
            gauge->SetGrow(true);
        }
        // On a first showing Displayed may be 0xFF and is no image offset, so 0 takes its place;
        // the picture it names is not used, as there is no transition.
        const uint16_t shown = first ? 0 : gTuning.Displayed;
        ShowTuningImage(gauge, TUNING_GAUGE_FIRST + gTuning.Selected, TUNING_GAUGE_FIRST + shown, !first);
        ShowTuningImage(ImageViewOf(ID_TUNING_ICON), TUNING_ICON_FIRST + gTuning.Selected, TUNING_ICON_FIRST + shown,
                        !first);
        // Recorded after both pictures are set, because they still need the mode that was shown
        // before.
        gTuning.Displayed = gTuning.Selected;
        gTuningShownOn = gauge;
        DebugConsoleLineHex("dashboard: tuning mode shown ", gTuning.Selected);
    }
    RefreshTexts(button);
}

CAnimatedImage* AnimatedImageOf(uint32_t id)
{
    GUI_NODE* node = gDashboardPageNode != nullptr ? FindNodeById(gDashboardPageNode, id) : nullptr;
    return node != nullptr && node->Widget != nullptr ? static_cast<CAnimatedImage*>(node->Widget) : nullptr;
}

// The header's two pictures play their frames together, driven by the mark's frame timer.
void OnHeaderImageFrame(uint64_t frame)
{
    // The frame number keeps growing and the remainder brings it back to the 28 pictures: frame 30
    // gives step 2, images 2387 and 2417.
    const auto step = static_cast<uint16_t>(frame % HEADER_FRAMES);
    if (CAnimatedImage* mark = AnimatedImageOf(ID_HEADER_MARK); mark != nullptr) {
        mark->SetFixedImage(HEADER_MARK_FIRST + step);
    }
    if (CAnimatedImage* rule = AnimatedImageOf(ID_HEADER_RULE); rule != nullptr) {
        rule->SetFixedImage(HEADER_RULE_FIRST + step);
        rule->GetElement()->SetNeedsLayout();
    }
}

// Back at their first frames, running or still.
void RunHeaderImages(bool running)
{
    struct HEADER_IMAGE {
        uint32_t Id;
        uint16_t First;
        CAnimatedImage::FRAME_CALLBACK Callback;
    };
    // The mark alone has a callback, and that callback sets both pictures. A second one on the
    // rule would move the pair on twice.
    const HEADER_IMAGE images[] = {{ID_HEADER_MARK, HEADER_MARK_FIRST, OnHeaderImageFrame},
                                   {ID_HEADER_RULE, HEADER_RULE_FIRST, nullptr}};
    for (const HEADER_IMAGE& image : images) {
        CAnimatedImage* widget = AnimatedImageOf(image.Id);
        if (widget == nullptr) {
            continue;
        }
        widget->SetFixedImage(image.First);
        widget->SetFrameCallback(image.Callback);
        widget->SetFrameRate(HEADER_FRAME_RATE);
        widget->SetRotate(false);
        widget->SetRunning(running);
    }
}

// If the text node cannot be made, the row simply goes without it; TemplateDataOf gives no record
// to fill then.
void AddFanText(GUI_NODE* row, uint32_t id, EFI_STRING_ID text)
{
    GUI_NODE* node = AppendCommandRow(row, {.Type = NODE_TEXT_ITEM, .Id = id, .RowKind = ROW_KIND_STATIC_TEXT});
    if (TEMPLATE_NODE_DATA* data = TemplateDataOf(node); data != nullptr) {
        data->Handler.TextId = text;
    }
}

// One row per fan of the information cycle in the fan panel's list: the fan's icon, name and speed.
// The rows go with the page.
void BuildDashboardFanRows()
{
    // Runs once, right after the page is built. The labels and speeds are tied to the strings of
    // the cycle table, so later readings change the strings and not the rows.
    GUI_NODE* rows = FindNodeById(gDashboardPageNode, ID_FAN_ROWS);
    // The board may offer fewer items than the table has fans: with an OverviewItemCount of 1 only
    // the processor fan gets a row, and 0 leaves the list empty.
    const UINT64 count = std::min(gBoardUiConfig.OverviewItemCount, FAN_CYCLE_ROWS);
    for (UINT64 i = 0; rows != nullptr && i < count; ++i) {
        GUI_NODE* row = AppendCommandRow(rows, {.Type = NODE_PAGE, .Id = ID_FAN_ROW});
        // When memory runs out, the rows made so far stay and the page is used with them.
        if (row == nullptr) {
            return;
        }
        (void)AppendCommandRow(row, {.Type = NODE_ANIMATED_IMAGE, .Id = ID_FAN_ICON});
        AddFanText(row, ID_FAN_LABEL, CYCLE_ROWS[i].Label);
        AddFanText(row, ID_FAN_SPEED, CYCLE_ROWS[i].Text);
        // Applied after the children are in place, so that one pass styles the row, its icon and
        // its two texts.
        ApplyStyleTable(row, DASHBOARD_STYLES);
    }
}

// The cycle row of a fan row, by the string of its speed.
const CYCLE_ROW* FanCycleRowOf(GUI_NODE* row)
{
    // Each fan's speed has its own string, 340 or 342, and that identifies the row whatever its
    // place in the list. A NULL result means that the row has no speed node or shows another
    // string.
    const TEMPLATE_NODE_DATA* speed = TemplateDataOf(FindNodeById(row, ID_FAN_SPEED));
    for (UINT64 i = 0; speed != nullptr && i < FAN_CYCLE_ROWS; ++i) {
        if (speed->Handler.TextId == CYCLE_ROWS[i].Text) {
            return &CYCLE_ROWS[i];
        }
    }
    return nullptr;
}

// The node that shows a cycle row's text: the fans' speeds share their node id, told apart by their
// string.
GUI_NODE* CycleRowNode(const CYCLE_ROW& row)
{
    // Readings other than the fans' have a node id of their own and need no search through the
    // rows.
    if (row.NodeId != ID_FAN_SPEED) {
        return FindNodeById(gDashboardPageNode, row.NodeId);
    }
    GUI_NODE* rows = FindNodeById(gDashboardPageNode, ID_FAN_ROWS);
    for (GUI_NODE* fan = rows != nullptr ? rows->FirstChild : nullptr; fan != nullptr; fan = fan->NextSibling) {
        // Compared by address, so the argument must be the entry in CYCLE_ROWS itself; a copy of
        // it would match no row.
        if (FanCycleRowOf(fan) == &row) {
            return FindNodeById(fan, ID_FAN_SPEED);
        }
    }
    return nullptr;
}

// The animated image's frame rates: both one frame per 33 ms, the slow one with more frames a turn.
constexpr uint32_t FAN_FAST_FRAMES = 0;
constexpr uint32_t FAN_SLOW_FRAMES = 1;
constexpr UINT64 FAN_FAST_RPM = 1000;
constexpr uint16_t FAN_STILL_IMAGE = 1837;

// While the dashboard shows, each fan's icon turns, more slowly below 1000 RPM; a fan that stands
// shows the still picture. Stopped, an icon keeps the frame it was at.
void AnimateDashboardFans(bool start)
{
    // Without a page or a fan list there is no first row and the loop ends at once, so this can be
    // called whether or not widgets exist.
    GUI_NODE* rows = gDashboardPageNode != nullptr ? FindNodeById(gDashboardPageNode, ID_FAN_ROWS) : nullptr;
    for (GUI_NODE* row = rows != nullptr ? rows->FirstChild : nullptr; row != nullptr; row = row->NextSibling) {
        const CYCLE_ROW* cycle = row->Id == ID_FAN_ROW ? FanCycleRowOf(row) : nullptr;
        GUI_NODE* icon = cycle != nullptr ? FindNodeById(row, ID_FAN_ICON) : nullptr;
        if (icon == nullptr || icon->Widget == nullptr) {
            continue;
        }
        auto* image = static_cast<CAnimatedImage*>(icon->Widget);
        // The index is within range because FanCycleRowOf returns entries from the fan part of the
        // table only. The speed is the one SetBoardText last stored, so a new reading shows here
        // at the next call.
        const UINT64 rpm = gFanSpeeds[cycle->Item - BoardInfoCpuFan];
        if (rpm != 0 && start) {
            // Alternative image 0 takes the still picture away again, for a fan that stood at the
            // last reading and turns now.
            image->SetAlternativeImage(0);
            // The limit itself counts as fast: 999 RPM turns slowly and 1000 RPM at full rate.
            image->SetFrameRate(rpm < FAN_FAST_RPM ? FAN_SLOW_FRAMES : FAN_FAST_FRAMES);
            image->SetRunning(true);
        } else {
            // Reached both for a fan that stands and for a stop of all icons, so the speed decides
            // which picture is left: a fan with 800 RPM is stopped at its frame, one with 0 RPM
            // gets the still picture.
            image->SetAlternativeImage(rpm != 0 ? 0 : FAN_STILL_IMAGE);
            image->SetRunning(false);
        }
    }
}

// Reads the boot order as edited so far, not yet saved values included. The vector is the caller's
// own copy, and an empty one stands for a variable that is not there.
std::vector<UINT16> WorkingBootOrder()
{
    UINTN size = 0;
    auto* copy = static_cast<UINT16*>(CopyWorkingCacheEntry(BOOT_ORDER_VARIABLE, &size));
    if (copy == nullptr) {
        return {};
    }
    // Whole numbers only: a size of 7 bytes gives three entries and the odd byte is dropped.
    std::vector<UINT16> order(copy, copy + size / sizeof(UINT16));
    (void)gBS->FreePool(copy);
    return order;
}

// Decides which entries of the boot order become rows. An entry without a known option, one that
// is hidden and one that is not active keep their place in the order but are not drawn.
bool IsShownOption(UINT16 number)
{
    if (number == NO_OPTION) {
        return false;
    }
    const BOOT_OPTION* option = FindBootOption(number);
    return option != nullptr && (option->Attributes & LOAD_OPTION_HIDDEN_FLAG) == 0 && option->Active();
}

// Rebuilds the rows from the working boot order. Afterwards gShownBootOptions holds one number per
// row in the same sequence, which BindBootListIds and MergeShownOrder both depend on.
void BuildDashboardBootList()
{
    GUI_NODE* list = FindNodeById(gDashboardPageNode, ID_BOOT_LIST);
    if (list == nullptr) {
        return;
    }
    // The old rows go first, since the strings that name them are written again for the new ones.
    FreeBootListRows(list);
    gShownBootOptions.clear();
    for (UINT16 number : WorkingBootOrder()) {
        if (!IsShownOption(number)) {
            continue;
        }
        const size_t place = gShownBootOptions.size();
        // A new place starts with string id 0, for which NewBootRow makes a string; an older place
        // keeps its id. After a list of three, a list of four sets three strings again and adds
        // one.
        if (place >= gBootRowTexts.size()) {
            gBootRowTexts.resize(place + 1, 0);
        }
        GUI_NODE* row = NewBootRow(number, ID_BOOT_BUTTON, gBootRowTexts[place]);
        // The option was found just before, so a failure here points to memory; the list then ends
        // at the rows already made.
        if (row == nullptr) {
            break;
        }
        AppendChildNode(list, row);
        // Added only after the row is in the list, so the numbers and the rows cannot get out of
        // step.
        gShownBootOptions.push_back(number);
    }
    ApplyStyleTable(list, DASHBOARD_STYLES);
    // The nodes have changed, so the list's widgets have to be made anew and not just reloaded.
    list->UpdateLevel |= UPDATE_REBUILD;
}

// Notes the order the user dragged the rows into. Nothing is written to the boot order here;
// StoreDashboardBootOrder does that later, and DropDashboardBootOrder forgets it.
void OnBootListEvent(GUI_NODE_DATA* data, void*)
{
    gReturnFocus = data;
    GUI_NODE* list = FindNodeById(gDashboardPageNode, ID_BOOT_LIST);
    if (list == nullptr || list->Widget == nullptr) {
        return;
    }
    const std::vector<uint16_t> order = static_cast<CScrollContainer*>(list->Widget)->CurrentOrder();
    // Only a rearrangement of the rows shown is an order to keep; the report of a list whose rows
    // are still being bound is not.
    if (order.size() != gShownBootOptions.size() ||
        !std::is_permutation(order.begin(), order.end(), gShownBootOptions.begin())) {
        return;
    }
    // gShownBootOptions is left as it was: the merge needs the order before the drag to find the
    // places that the shown options take.
    gDashboardBootOrder.assign(order.begin(), order.end());
    DebugConsoleLineHex("dashboard: boot list reordered, first ",
                        gDashboardBootOrder.empty() ? 0 : gDashboardBootOrder[0]);
}

// Changes the selection and the picture only. The rules come from the processor, so some modes are
// stepped over.
void OnTuningNext(GUI_NODE_DATA* data, void*)
{
    gReturnFocus = data;
    gTuning.Selected = NextTuningMode(gTuning.Selected, CurrentTuningRules());
    UpdateTuningPanel();
}

void OnTuningPrevious(GUI_NODE_DATA* data, void*)
{
    gReturnFocus = data;
    gTuning.Selected = PreviousTuningMode(gTuning.Selected, CurrentTuningRules());
    UpdateTuningPanel();
}

void OnSaveExitButton(GUI_NODE_DATA*, void*)
{
    (void)HotKeySaveAndExit(0, 0, 0);
}

void OnDefaultButton(GUI_NODE_DATA*, void*)
{
    (void)HotKeyLoadOptimizedDefaults(0, 0, 0);
}

void OnAdvancedButton(GUI_NODE_DATA*, void*)
{
    (void)LeaveDashboard();
}

// The boot list takes the whole right column, or gives the tuning panel its place back.
struct BOOT_SECTION_LAYOUT {
    bool TuningShown;
    // Measures are in the 1024 x 768 layout and pass through ScaledY before they reach an element.
    int32_t BootY;
    int32_t BootHeight;
    int32_t ListHeight;
};
// The same numbers as in DASHBOARD_STYLES for the boot panel (380, 284) and its list (212); a
// change there has to be made here as well, or the panel jumps when it is folded back.
constexpr BOOT_SECTION_LAYOUT BOOT_COLLAPSED = {true, 380, 284, 212};
// Starts at the tuning panel's top, 104, and ends where the collapsed panel ends: 104 + 560 = 380
// + 284 = 664. Panel and list both grow by 276, so the margins around the list stay the same.
constexpr BOOT_SECTION_LAYOUT BOOT_EXPANDED = {false, 104, 560, 488};
// Outlives a change to the advanced pages, so the section comes back expanded; EndDashboard resets
// it.
bool gBootListExpanded = false;

CElement* ElementOf(uint32_t id)
{
    GUI_NODE* node = gDashboardPageNode != nullptr ? FindNodeById(gDashboardPageNode, id) : nullptr;
    return node != nullptr && node->Widget != nullptr ? node->Widget->GetElement() : nullptr;
}

// From the 768-line layout to the screen, cut to a whole pixel: with a gScaleY of 1.5 a measure of
// 380 becomes 570.
int32_t ScaledY(int32_t measure)
{
    return static_cast<int32_t>(static_cast<float>(measure) * gScaleY);
}

// Changes the live elements and not the node properties, so rebuilt widgets return to the styled
// sizes and have to be laid out again.
void LayOutBootSection(const BOOT_SECTION_LAYOUT& layout)
{
    CElement* tuning = ElementOf(ID_TUNING_PANEL);
    CElement* boot = ElementOf(ID_BOOT_PANEL);
    CElement* list = ElementOf(ID_BOOT_LIST);
    // All three are needed: moving the boot panel while the tuning panel cannot be hidden would
    // lay one over the other.
    if (tuning == nullptr || boot == nullptr || list == nullptr) {
        return;
    }
    // The hidden panel must also stop taking the pointer, because the expanded boot panel covers
    // the same area.
    tuning->SetAcceptsPointer(layout.TuningShown);
    tuning->SetVisible(layout.TuningShown);
    boot->SetY(ScaledY(layout.BootY));
    boot->SetHeight(ScaledY(layout.BootHeight));
    list->SetHeight(ScaledY(layout.ListHeight));
    // Needs no test of its own: ElementOf found the list's element, so node and widget exist. An
    // offset scrolled to under the other height is given up.
    static_cast<CScrollContainer*>(FindNodeById(gDashboardPageNode, ID_BOOT_LIST)->Widget)->ScrollToTop();
    boot->Invalidate();
    tuning->Invalidate();
}

void OnSwitchAllButton(GUI_NODE_DATA* data, void*)
{
    gReturnFocus = data;
    gBootListExpanded = !gBootListExpanded;
    LayOutBootSection(gBootListExpanded ? BOOT_EXPANDED : BOOT_COLLAPSED);
}

// The K.V.L.R. combo box: the board's memory profiles and "Disabled", and the board's text for the
// chosen profile beside it.
MEMORY_PROFILE_CHOICE gProfile;

// Writes the string beside the combo box: the board's description of the profile, or the word for
// "Disabled" when the profile is off, there is no board or the board gives no text.
void ShowProfileText(bool disabled)
{
    const VEXA_BOARD_PROTOCOL* board = gBoardProtocol;
    // One character longer than the board's field and filled with zeros, so the copy ends in a
    // zero even when the field is full.
    CHAR16 text[BOARD_PROFILE_TEXT_CHARS + 1] = {};
    if (!disabled && board != nullptr) {
        // The text is another driver's: no further than its field.
        std::copy_n(board->ProfileText, BOARD_PROFILE_TEXT_CHARS, text);
    }
    // The board's own English "Disabled" is caught as well, so that the package's word in the
    // language shown takes its place.
    const bool plain = disabled || text[0] == 0 || std::u16string_view(text) == u"Disabled";
    if (plain) {
        // The literal word is used when the package's string cannot be read.
        CHAR16* word = GetHiiString(gEngineHiiHandle, TEXT_PROFILE_DISABLED, nullptr);
        (void)HiiSetStringAllLanguages(gEngineHiiHandle, TEXT_PROFILE, u"%s", word != nullptr ? word : u"Disabled");
        if (word != nullptr) {
            (void)gBS->FreePool(word);
        }
    } else {
        (void)HiiSetStringAllLanguages(gEngineHiiHandle, TEXT_PROFILE, u"%s", text);
    }
    RefreshTexts(FindNodeById(gDashboardPageNode, ID_PROFILE_TEXT));
}

// Fills the combo box from gProfile: first the kind and the options, then the value, which is an
// index into those options.
void ShowProfileCombo()
{
    GUI_NODE* node = FindNodeById(gDashboardPageNode, ID_PROFILE_COMBO);
    if (node == nullptr || node->Widget == nullptr) {
        return;
    }
    WIDGET_OPTION_LIST options;
    for (EFI_STRING_ID id : gProfile.Texts) {
        CHAR16* text = GetHiiString(gEngineHiiHandle, id, nullptr);
        // A text that cannot be read still adds an empty option. Leaving it out would shift the
        // later ones, and the index would no longer match gProfile.Texts.
        options.Options.push_back({VALUE_OPTION_TEXT, text != nullptr ? std::u16string(text) : std::u16string()});
        if (text != nullptr) {
            (void)gBS->FreePool(text);
        }
    }
    node->Widget->SetValueKind(VALUE_OPTION_TEXT);
    static_cast<CNodeWidget*>(node->Widget)->SetOptionList(options);
    // Two bytes, low one first: index 2 is sent as 02 00.
    const uint8_t value[] = {static_cast<uint8_t>(gProfile.Index), static_cast<uint8_t>(gProfile.Index >> 8)};
    node->Widget->SetItems(value);
}

// Reads the board's state again and shows it, in place of whatever the combo box held. Without the
// protocol, or without one of its two calls, a fixed default goes to MemoryProfileFor for that
// value.
void UpdateMemoryProfileItem(bool showDisabled)
{
    const VEXA_BOARD_PROTOCOL* board = gBoardProtocol;
    const UINT8 capability = board != nullptr && board->GetProfileCapability != nullptr ? board->GetProfileCapability()
                                                                                        : MEMORY_PROFILE_NO_BOARD;
    const UINT8 current =
        board != nullptr && board->GetCurrentProfile != nullptr ? board->GetCurrentProfile() : BOARD_PROFILE_UNSET;
    gProfile = MemoryProfileFor(capability, current, showDisabled);
    ShowProfileCombo();
    ShowProfileText(gProfile.Index == gProfile.DisabledIndex);
}

// Handles an event of the combo box; the pointer leads to a 32-bit index, or is NULL for an event
// that brings none.
void OnMemoryProfileChanged(GUI_NODE_DATA* data, void* chosen)
{
    if (chosen == nullptr) {
        return;
    }
    INT32 index = 0;
    // Copied byte by byte, so the pointer need not be aligned for an INT32.
    std::memcpy(&index, chosen, sizeof(index));
    // The list's own requests (fill, keys) are no choice.
    if (index < 0 || static_cast<size_t>(index) >= gProfile.Texts.size()) {
        return;
    }
    gReturnFocus = data;
    gProfile.Index = static_cast<UINT16>(index);
    // The board gets the place in the list, "Disabled" included: with both profiles on offer that
    // is 0 or 1 for a profile and 2 for "Disabled". One profile makes "Disabled" 1.
    if (gBoardProtocol != nullptr && gBoardProtocol->SelectProfile != nullptr) {
        (void)gBoardProtocol->SelectProfile(static_cast<UINT8>(index)); // a refusal leaves the board's profile
    }
    ShowProfileCombo();
    ShowProfileText(gProfile.Index == gProfile.DisabledIndex);
    DebugConsoleLineHex("dashboard: memory profile ", gProfile.Index);
}

void OnBootMenuButton(GUI_NODE_DATA* data, void*)
{
    gReturnFocus = data;
    (void)ShowBootMenuPopup(nullptr);
}

CFaqNote gFaqNote(FAQ_RECORDS, FAQ_KINDS, FAQ_STYLES, gDashboardFaqPanel);

void OnDashboardFaqButton(GUI_NODE_DATA* data, void* event)
{
    gReturnFocus = data;
    gFaqNote.OnButton(gDashboardPageNode, data, event);
}

// Pairs a tag with its function. BuildDashboard writes the handler into the record with that tag;
// an entry whose tag has no record has no effect.
struct TAG_HANDLER {
    uint32_t Tag;
    NODE_HANDLER Handler;
};
// 0xB073 and 0xB074 are the third and fourth child of the boot panel 0xB070, numbered by
// DashboardRecords, so a reordering of that panel has to be followed here.
const TAG_HANDLER DASHBOARD_HANDLERS[] = {
    {0xB05F, OnTuningNext},         {0xB06D, OnTuningNext},      {0xB06E, OnTuningPrevious},
    {0xB06F, OnTuningNext},         {0xB07A, OnDefaultButton},   {0xB07B, OnSaveExitButton},
    {0xB07C, OnAdvancedButton},     {0xB074, OnBootListEvent},   {0xB077, OnBootMenuButton},
    {0xB058, OpenFanPage},          {0xB073, OnSwitchAllButton}, {0xB039, OnMemoryProfileChanged},
    {0xB07D, OnDashboardFaqButton}, {0xB00A, OpenDateTimePopup},
};

// Adds the present processor temperature to the history and draws it. The history moves on even
// when the graph has no widget; a board without the call adds zeros.
void ShowTemperatureSample()
{
    UINT64 value = 0;
    if (gBoardUiConfig.BoardValueByIndex != nullptr) {
        (void)gBoardUiConfig.BoardValueByIndex(BoardValueCpuTemperature, &value);
    }
    // The first sample fills the whole history, so the graph begins as a level line and not with a
    // rise from zero.
    if (gTemperatureSamples.size() != TEMPERATURE_SAMPLES) {
        gTemperatureSamples.assign(TEMPERATURE_SAMPLES, static_cast<uint16_t>(value));
    }
    // The oldest sample moves to the end and is overwritten there, so the length stays the same:
    // 40 41 42 with a new 43 becomes 41 42 40 and then 41 42 43.
    std::rotate(gTemperatureSamples.begin(), gTemperatureSamples.begin() + 1, gTemperatureSamples.end());
    gTemperatureSamples.back() = static_cast<uint16_t>(value);
    if (CSampleGraph* graph = GraphOf(ID_TEMPERATURE_GRAPH); graph != nullptr) {
        graph->SetSettings(TEMPERATURE_GRAPH_SETTINGS);
        graph->SetSamples(gTemperatureSamples);
    }
}

} // namespace

// Puts the rearranged options into the places the shown ones hold in the full order and leaves
// every other entry alone. With old 3 7 1 5, shown 3 1 5 and the new order 5 3 1, the places are
// 0, 2 and 3 and the result is 5 7 3 1. The result is empty when the two lists do not hold the
// same numbers or a shown number is missing from the old order.
std::vector<UINT16> MergeShownOrder(std::span<const UINT16> old, std::span<const UINT16> shown,
                                    std::span<const UINT16> newShown)
{
    if (newShown.size() != shown.size() || !std::is_permutation(shown.begin(), shown.end(), newShown.begin())) {
        return {};
    }
    std::vector<UINT16> merged(old.begin(), old.end());
    // Marks places already matched, so a number that stands twice in the old order, and twice in
    // the list, gets two different places.
    std::vector<bool> taken(old.size(), false);
    std::vector<size_t> positions;
    for (UINT16 number : shown) {
        size_t at = 0;
        while (at < old.size() && (old[at] != number || taken[at])) {
            ++at;
        }
        // The option has left the order since the list was built, so there is no place to give it
        // and the whole merge is given up.
        if (at == old.size()) {
            return {};
        }
        taken[at] = true;
        positions.push_back(at);
    }
    // The places were found in the sequence of the shown list; sorted, they are filled from the
    // front of the order to its end.
    std::sort(positions.begin(), positions.end());
    for (size_t i = 0; i < positions.size(); ++i) {
        merged[positions[i]] = newShown[i];
    }
    return merged;
}

// Chooses the options of the combo box and the one selected. Capability 1 offers the first
// profile, 2 the second and 3 both, with "Disabled" at the end in every case.
MEMORY_PROFILE_CHOICE MemoryProfileFor(UINT8 capability, UINT8 current, bool showDisabled)
{
    MEMORY_PROFILE_CHOICE choice;
    switch (capability) {
    case 1:
        choice.Texts = {TEXT_PROFILE_FIRST, TEXT_PROFILE_DISABLED};
        break;
    case 2:
        choice.Texts = {TEXT_PROFILE_SECOND, TEXT_PROFILE_DISABLED};
        break;
    case 3:
        choice.Texts = {TEXT_PROFILE_FIRST, TEXT_PROFILE_SECOND, TEXT_PROFILE_DISABLED};
        break;
    default:
        // No profiles, no board, or a capability that has no options: only "Disabled".
        choice.Texts = {TEXT_PROFILE_DISABLED};
        break;
    }
    // There is always at least the "Disabled" entry, so taking one off cannot fall below zero.
    choice.DisabledIndex = static_cast<UINT16>(choice.Texts.size() - 1);
    // A profile number that the list does not have counts as disabled. With capability 1 there are
    // two entries, so 0 selects the profile, 1 is "Disabled", and 5 becomes 1 as well.
    const bool known = current < choice.Texts.size();
    choice.Index = showDisabled || !known ? choice.DisabledIndex : current;
    return choice;
}

// Turns the processor's kind into rules for stepping through the modes. It depends on its
// arguments alone and reads no state.
TUNING_RULES TuningRulesFor(UINT8 kind, UINT8 flag, bool family08, UINT8 choices)
{
    TUNING_RULES rules;
    rules.Choices = choices;
    // Kinds are compared as ranges here and below, so their numeric order matters: a kind added
    // inside a range takes on its rule.
    rules.Restricted = (kind == ProcessorKindDct && flag != 0) ||
                       (kind >= ProcessorKindUmcSwapped && kind <= ProcessorKindUmcSwappedLater);
    rules.SkipFirst = (kind >= ProcessorKindUmc && kind <= ProcessorKindUmcSwappedLater) || family08;
    return rules;
}

// Steps forward and wraps round at the highest mode that the rules allow. With four choices the
// steps are 0, 1, 2, 0, or 0, 1, 0 when restricted; with SkipFirst the wrap goes to 1.
UINT8 NextTuningMode(UINT8 selected, const TUNING_RULES& rules)
{
    // Counted as signed numbers, since one choice gives 1 - 2 = -1; every mode then fails the
    // comparison and the result wraps.
    const int highest = static_cast<int>(rules.Choices) - (rules.Restricted ? 3 : 2);
    // A mode above the highest, such as a 3 reported by the board, also wraps and does not climb
    // further.
    UINT8 mode = static_cast<int>(selected) < highest ? static_cast<UINT8>(selected + 1) : 0;
    if (mode == 0 && rules.SkipFirst) {
        mode = 1;
    }
    return mode;
}

// Steps backward through the same modes. With four choices the steps are 0, 2, 1, 0, or 0, 1, 0
// when restricted.
UINT8 PreviousTuningMode(UINT8 selected, const TUNING_RULES& rules)
{
    if (selected == 0) {
        const int last = static_cast<int>(rules.Choices) - (rules.Restricted ? 3 : 2);
        // With a single choice the subtraction gives -1 or -2, which is raised to mode 0.
        return static_cast<UINT8>(std::max(last, 0));
    }
    UINT8 mode = static_cast<UINT8>(selected - 1);
    // This test has to come before the next one. From mode 1 with both rules set, 0 is turned into
    // 2 here and the restriction then brings it down to 1, the only mode left.
    if (mode == 0 && rules.SkipFirst) {
        mode = 2;
    }
    if (mode == 2 && rules.Restricted) {
        mode = 1;
    }
    return mode;
}

// Without the Setup data, or with too little of it, the answer is no.
bool DashboardIsStartPage()
{
    const UINT8* setup = WorkingSetupBytes(SETUP_START_ON_DASHBOARD + 1);
    return setup != nullptr && setup[SETUP_START_ON_DASHBOARD] != 0;
}

// The flag alone is not enough: while a dialog or another page was shown last, the dashboard
// counts as not shown, and the cycle and the mode key leave it alone.
bool IsDashboardShown()
{
    return gDashboardShown && gDashboardPageNode != nullptr && GetLastShownPage() == gDashboardPageNode;
}

// Makes the node tree and leaves showing it to RefreshDashboard. A second call changes nothing
// while the page exists; after a failure the page node is still NULL, so a later call tries again.
EFI_STATUS BuildDashboard()
{
    if (gDashboardPageNode != nullptr) {
        return EFI_SUCCESS;
    }
    FillBoardTexts();
    SyncOcModeSelection();
    ReadOcModeSelection();
    // The new page has shown no mode yet, whatever an earlier one displayed, so its first update
    // takes the way without a transition.
    gTuning.Displayed = 0xFF;
    gRecords = DashboardRecords();
    // The tables are constant, so the handlers go into this copy of the records.
    for (LAYOUT_RECORD& record : gRecords) {
        for (const TAG_HANDLER& entry : DASHBOARD_HANDLERS) {
            if (record.Tag == entry.Tag) {
                record.Handler = HandlerWord(entry.Handler);
            }
        }
    }
    // The port texts stay out when the working Setup asks to hide them.
    const UINT8* setup = WorkingSetupBytes(SETUP_HIDE_PORT_TEXTS + 1);
    // Only the value 1 hides the texts. The children of the list 0xB03C go, while the list itself
    // and the panel's title stay. This comes before the pointer and the count are put into the
    // template, as both change with it.
    if (setup != nullptr && setup[SETUP_HIDE_PORT_TEXTS] == 1) {
        std::erase_if(gRecords,
                      [](const LAYOUT_RECORD& record) { return record.Tag != 0 && record.ParentTag == 0xB03C; });
    }
    PAGE_TEMPLATE page;
    page.Records = gRecords.data();
    page.RecordCount = static_cast<uint32_t>(gRecords.size());
    page.SpecialTags = DASHBOARD_KINDS;
    page.RootKind = ROW_KIND_MONITOR;
    page.Styles = DASHBOARD_STYLES;
    page.RootHasHandler = true;
    gDashboardPageNode = BuildPageFromLayout(page, false);
    if (gDashboardPageNode == nullptr) {
        return EFI_OUT_OF_RESOURCES;
    }
    // Looks the fan list up through gDashboardPageNode, so it has to wait until the page is
    // assigned.
    BuildDashboardFanRows();
    // The list reports a drop through its first slot.
    if (TEMPLATE_NODE_DATA* list = TemplateDataOf(FindNodeById(gDashboardPageNode, ID_BOOT_LIST)); list != nullptr) {
        list->Handler.Slot1 = OnBootListEvent;
    }
    // F8 opens the boot menu here; F6 and the fan button the fan page.
    SetBootMenuHostPage(gDashboardPageNode);
    // EndDashboard calls EndFanPage as the counterpart.
    StartFanPage();
    return EFI_SUCCESS;
}

// Shows the page with fresh contents, on entry and again after defaults were loaded. The order
// matters: nodes change before ShowPage, and whatever acts on widgets follows it.
EFI_STATUS RefreshDashboard()
{
    if (gDashboardPageNode == nullptr) {
        return EFI_NOT_READY;
    }
    // Comes before ShowPage, so that the new rows are in the tree when the widgets are made.
    BuildDashboardBootList();
    SyncOcModeSelection();
    ReadOcModeSelection();
    gDashboardPageNode->UpdateLevel |= UPDATE_RELOAD;
    ShowPage(gDashboardPageNode, nullptr);
    KeepProcessorNameOnItsLine();
    FillTemplateTexts(gDashboardPageNode);
    // The rows' numbers are tied to their widgets' elements, which exist from ShowPage on.
    BindBootListIds(FindNodeById(gDashboardPageNode, ID_BOOT_LIST), gShownBootOptions);
    UpdateNodeTree(gDashboardPageNode);
    UpdateMemoryProfileItem(false);
    ShowTemperatureSample();
    // The fan settings are read again first, since the graph draws its curves from them.
    ReloadFanSettings();
    RefreshDashboardFanGraph();
    // The speeds are the last ones stored by the information cycle or the build; the next round of
    // the cycle corrects them.
    AnimateDashboardFans(true);
    UpdateTuningPanel();
    RunHeaderImages(true);
    // A rebuilt list takes its styled height: the expanded boot section is laid out again.
    if (gBootListExpanded) {
        LayOutBootSection(BOOT_EXPANDED);
    }
    // Dialogs opened later come back to this page, and StoreDashboardChoices tests the same
    // variable to tell whether the dashboard is in use.
    gReturnPageNode = gDashboardPageNode;
    gReturnFocus = gDashboardPageNode->Data;
    gDashboardShown = true;
    DebugConsoleLine("dashboard: shown");
    return EFI_SUCCESS;
}

// Writes a dragged order into the working boot order and forgets it. Without a drag it does
// nothing, so it can be called on each way out of the page.
void StoreDashboardBootOrder()
{
    if (gDashboardBootOrder.empty()) {
        return;
    }
    const std::vector<UINT16> old = WorkingBootOrder();
    const std::vector<UINT16> merged = MergeShownOrder(old, gShownBootOptions, gDashboardBootOrder);
    if (merged.empty()) {
        DebugConsoleLine("dashboard: boot order not stored, the options changed");
    } else {
        // The working order takes edits slot by slot: a new number in a slot trades places with the
        // slot that held it, so slots in turn give the merged order and the markers stay put.
        EFI_STATUS status = EFI_SUCCESS;
        for (size_t slot = 0; slot < merged.size() && !EFI_ERROR(status); ++slot) {
            // With 3 7 1 5 to become 5 7 3 1, writing 5 to slot 0 gives 5 7 1 3, and writing 3 to
            // slot 2 gives 5 7 3 1. Slot 1 needs no write, and slot 3 already holds its number
            // when its turn comes.
            if (merged[slot] != old[slot]) {
                status = WriteCacheValue(BOOT_ORDER_VARIABLE, slot * sizeof(UINT16), sizeof(UINT16), &merged[slot]);
            }
        }
        const std::vector<UINT16> stored = WorkingBootOrder();
        DebugConsoleLineHex("dashboard: boot order stored, first ", stored.empty() ? NO_OPTION : stored[0]);
        // The list on screen already stands in this order, so the next drag has to be merged
        // against it.
        gShownBootOptions = gDashboardBootOrder;
    }
    // Also cleared when nothing was stored, so an order that no longer fits is not tried again.
    gDashboardBootOrder.clear();
}

// Forgets a drag that has not been stored; the working boot order is not touched.
void DropDashboardBootOrder()
{
    gDashboardBootOrder.clear();
}

void StoreDashboardChoices()
{
    // The mode is handed over only while the dashboard is the page to return to, so a selection
    // left over from an earlier visit does not replace the board's. The boot order needs no such
    // test, as it is empty without a drag.
    if (gDashboardPageNode != nullptr && gReturnPageNode == gDashboardPageNode &&
        gBoardUiConfig.SetOcModeSelection != nullptr) {
        gBoardUiConfig.SetOcModeSelection(gTuning.Selected);
    }
    StoreDashboardBootOrder();
}

// Runs after the defaults are loaded. When the dashboard is in use, the refresh also rebuilds the
// boot list, the profile and the graphs from the new values.
void KeepTuningModeAfterDefaults()
{
    CacheOcModeSelection();
    SyncOcModeSelection();
    if (gDashboardPageNode != nullptr && gReturnPageNode == gDashboardPageNode) {
        (void)RefreshDashboard();
    }
}

// Hands the choices over and goes to the advanced pages. The node tree is kept, so coming back
// needs a refresh and no new build.
EFI_STATUS LeaveDashboard()
{
    if (gDashboardPageNode == nullptr) {
        return EFI_NOT_READY;
    }
    // Both animations are stopped before the advanced form is shown, while this page is still the
    // one on screen.
    AnimateDashboardFans(false);
    // The boot order and the mode are stored before the advanced form opens, so its pages start
    // from the values chosen here.
    StoreDashboardBootOrder();
    if (gBoardUiConfig.SetOcModeSelection != nullptr) {
        gBoardUiConfig.SetOcModeSelection(gTuning.Selected);
    }
    gDashboardShown = false;
    RunHeaderImages(false);
    (void)ShowAdvancedStartForm();
    DebugConsoleLine("dashboard: left for the advanced mode");
    return EFI_SUCCESS;
}

// Renews one reading per call and so spreads the board's slower work over several calls. Called
// while another page or a dialog is in front, it returns without moving on.
void CycleDashboardInfoItem()
{
    if (!IsDashboardShown()) {
        return;
    }
    const UINT32 position = gCyclePosition % std::size(CYCLE_ROWS);
    const CYCLE_ROW& row = CYCLE_ROWS[position];
    // A reading that fails leaves the string and the node as they are; the cycle still goes on to
    // the next row.
    if (SetBoardText(row.Item, row.Text, u"")) {
        RefreshTexts(CycleRowNode(row));
    }
    ++gCyclePosition;
    // Once per round, after the last row: both fans have been read by then, so the icons take up
    // their new speeds. Each round adds one temperature sample, so the 204 samples cover 204 * 4 =
    // 816 calls.
    if (position == std::size(CYCLE_ROWS) - 1) {
        AnimateDashboardFans(true);
        ShowTemperatureSample();
        if (SetBoardText(BoardInfoCpuTemperature, TEXT_CPU_TEMPERATURE, u"")) {
            // 0xB824 is the third child of the temperature panel, the text beside the graph.
            RefreshTexts(FindNodeById(gDashboardPageNode, 0xB824));
        }
    }
}

// Leaves the dashboard when it is shown and returns to it from the advanced root. Anywhere else it
// answers EFI_NOT_READY and changes nothing.
EFI_STATUS HotKeyToggleMode(UINTN, UINTN, UINTN)
{
    if (gDashboardPageNode == nullptr) {
        return EFI_NOT_READY;
    }
    if (IsDashboardShown()) {
        return LeaveDashboard();
    }
    // Only from the advanced root itself, not from a dialog above it.
    if (gAdvancedRootNode == nullptr || GetLastShownPage() != gAdvancedRootNode) {
        return EFI_NOT_READY;
    }
    return RefreshDashboard();
}

// Can be called without a dashboard: the fan page, the note and the gauge pointer are dealt with
// before the test for the page.
void EndDashboard()
{
    EndFanPage();
    gFaqNote.Release();
    // Used for comparison only. It is cleared because a later gauge could be given the address of
    // the one destroyed here.
    gTuningShownOn = nullptr;
    if (gDashboardPageNode == nullptr) {
        return;
    }
    // The order is needed: widgets refer to nodes, so they go first; the boot rows were added
    // outside the template with records of their own, so they go before the page that holds them.
    DestroyNodeWidgets(gDashboardPageNode);
    FreeBootListRows(FindNodeById(gDashboardPageNode, ID_BOOT_LIST));
    FreeTemplatePage(gDashboardPageNode);
    gDashboardPageNode = nullptr;
    gDashboardShown = false;
    gBootListExpanded = false;
    // gBootRowTexts is not cleared with the rest, as its strings remain in the database and the
    // next build of the list uses them again.
    gShownBootOptions.clear();
    gDashboardBootOrder.clear();
    gTemperatureSamples.clear();
    gCyclePosition = 0;
    gFanSpeeds.fill(0);
}
