#include "gui/pages/advanced_root.h"

#include <array>

#include "gui/pages/board/dashboard.h"
#include "gui/pages/board/fan_page.h"
#include "gui/pages/dialogs/date_time_popup.h"
#include "gui/pages/dialogs/faq_panel.h"
#include "gui/pages/dialogs/hover_hints.h"
#include "gui/pages/dialogs/save_review.h"
#include "gui/pages/extras/favourites_page.h"
#include "gui/pages/extras/language_popup.h"
#include "gui/pages/palette.h"
#include "gui/widgets/containers/page_container.h"
#include "gui/widgets/containers/setting_row_container.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/looks/state_looks.h"
#include "gui/widgets/node_widget.h"

GUI_NODE* gAdvancedRootNode = nullptr;

namespace {

// String ids of the driver's own package.
constexpr uint32_t VERSION_LINE_TEXT = 4;
constexpr uint32_t LANGUAGE_BUTTON_TEXT = 199;
constexpr uint32_t FAVOURITES_BUTTON_TEXT = 200;
constexpr uint32_t HOT_KEYS_BUTTON_TEXT = 203;
constexpr uint32_t FAN_BUTTON_TEXT = 204;
constexpr uint32_t MONITOR_TITLE_TEXT = 206;
constexpr uint32_t LAST_MODIFIED_TEXT = 275;
constexpr uint32_t MODE_TOGGLE_TEXT = 276;
constexpr uint32_t SEARCH_FAQ_TEXT = 529;
constexpr uint32_t MODE_CAPTION_TEXT = 638;

// The logo's image in the resource image file.
constexpr uint16_t LOGO_IMAGE = 130;

constexpr uint64_t NO_HANDLER = 0;

// The fan button opens the fan page as F6 does, which comes back to the root; the pointer's entering
// and leaving show and hide its hint.
void OnFanButton(GUI_NODE_DATA* data, void* event)
{
    if (event == nullptr) {
        (void)HotKeyFanPage(0, 0, 0);
        return;
    }
    OpenFanPage(data, event);
}

// The bottom bar's buttons act on activation only.
void OnLastModified(GUI_NODE_DATA*, void* event)
{
    if (event == nullptr) {
        OnLastModifiedButton();
    }
}

// "RynMode(F7)": from the advanced root to the dashboard, as F7 does there.
void OnRynModeButton(GUI_NODE_DATA*, void* event)
{
    if (event == nullptr) {
        (void)HotKeyToggleMode(0, 0, 0);
    }
}

constexpr uint32_t ROOT_RECORD_COUNT = 33;

// clang-format off
const LAYOUT_RECORD ADVANCED_ROOT_RECORDS[ROOT_RECORD_COUNT + 1] = {
    //  handler     text                    kind  node type                 parent  tag     node id
    {NO_HANDLER, 0,                      0, NODE_PAGE,             0,      0x7000, 0x7800},
    {NO_HANDLER, 0,                      0, NODE_PAGE,             0x7000, 0x7001, 0x7801},
    {NO_HANDLER, 0,                      0, NODE_DUAL_PANE_ITEM,   0x7000, 0x7002, 0x7802},
    {NO_HANDLER, 0,                      0, NODE_DUAL_PANE_ITEM,   0x7000, 0x7003, 0x7803},
    {NO_HANDLER, 0,                      0, NODE_DUAL_PANE_ITEM,   0x7000, 0x7004, 0x7804},
    {NO_HANDLER, MODE_CAPTION_TEXT,      0, NODE_TEXT_ITEM,        0x7000, 0x7005, 0x7805},
    {NO_HANDLER, VERSION_LINE_TEXT,      0, NODE_TEXT_ITEM,        0x7000, 0x7006, 0x7806},
    {NO_HANDLER, 0,                      0, NODE_SETUP_PAGE,       0x7000, 0x7017, 0x7817},
    {NO_HANDLER, 0,                      0, NODE_HORIZONTAL_LIST,  0x7017, 0x7018, 0x7818},
    {NO_HANDLER, 0,                      0, NODE_PAGE,             0x7017, 0x701A, 0x781B},
    {NO_HANDLER, 0,                      0, NODE_DUAL_PANE_ITEM,   0x7017, 0x701E, 0x7820},
    {NO_HANDLER, 0,                      0, NODE_TEXT_ITEM,        0x7017, 0x701F, 0x7821},
    {NO_HANDLER, 0,                      0, NODE_PAGE,             0x7000, 0x7007, 0x7807},
    {NO_HANDLER, 0,                      0, NODE_PAGE,             0x7007, 0x7008, 0x7808},
    {HandlerWord(OpenDateTimePopup), 0,  0, NODE_CALENDAR,         0x7008, 0x7009, 0x7809},
    {NO_HANDLER, 0,                      0, NODE_DUAL_PANE_ITEM,   0x7007, 0x700A, 0x780A},
    {NO_HANDLER, 0,                      0, NODE_DUAL_PANE_ITEM,   0x7007, 0x700B, 0x780B},
    {NO_HANDLER, 0,                      0, NODE_HORIZONTAL_LIST,  0x7007, 0x700C, 0x780C},
    {HandlerWord(OnLanguageButton), LANGUAGE_BUTTON_TEXT, 0, NODE_BUTTON, 0x700C, 0x7012, 0x7812},
    {HandlerWord(OnFavouritesButton), FAVOURITES_BUTTON_TEXT, 0, NODE_BUTTON, 0x700C, 0x700F, 0x780F},
    {HandlerWord(OnFanButton), FAN_BUTTON_TEXT, 0, NODE_BUTTON,  0x700C, 0x7013, 0x7813},
    {HandlerWord(OnHotKeysButton), HOT_KEYS_BUTTON_TEXT, 0, NODE_BUTTON, 0x700C, 0x700D, 0x780D},
    {NO_HANDLER, 0,                      0, NODE_SETTING_ROW,      0x7000, 0x7028, 0x782F},
    {HandlerWord(OnLastModified), LAST_MODIFIED_TEXT, 0, NODE_BUTTON, 0x7028, 0x702B, 0x7832},
    {NO_HANDLER, 0,                      0, NODE_DUAL_PANE_ITEM,   0x7028, 0x702C, 0x7833},
    {HandlerWord(OnRynModeButton), MODE_TOGGLE_TEXT, 0, NODE_BUTTON, 0x7028, 0x702D, 0x7834},
    {NO_HANDLER, 0,                      0, NODE_DUAL_PANE_ITEM,   0x7028, 0x702C, 0x7833},
    {HandlerWord(OnAdvancedFaqButton), SEARCH_FAQ_TEXT, 0, NODE_BUTTON, 0x7028, 0x702E, 0x7835},
    {NO_HANDLER, 0,                      0, NODE_PAGE,             0x7000, 0x7020, 0x7822},
    {NO_HANDLER, 0,                      0, NODE_SETTING_ROW,      0x7020, 0x7021, 0x7823},
    {NO_HANDLER, 0,                      0, NODE_SETTING_ROW,      0x7021, 0x7022, 0x7824},
    {NO_HANDLER, 0,                      0, NODE_DUAL_PANE_ITEM,   0x7022, 0x7023, 0x7825},
    {NO_HANDLER, MONITOR_TITLE_TEXT,     0, NODE_TEXT_ITEM,        0x7022, 0x7024, 0x7826},
    {},
};

constexpr SPECIAL_TAG ADVANCED_ROOT_KINDS[] = {
    {0x7006, ROW_KIND_STATIC_TEXT}, {0x7005, ROW_KIND_STATIC_TEXT}, {0x7017, ROW_KIND_PAGE_LIST},   {0x7018, ROW_KIND_TAB_STRIP},
    {0x701A, ROW_KIND_PAGE_LIST},   {0x7009, ROW_KIND_ACTION},      {0x7012, ROW_KIND_HOVER_BUTTON},
    {0x700F, ROW_KIND_HOVER_BUTTON}, {0x7013, ROW_KIND_HOVER_BUTTON}, {0x700D, ROW_KIND_HOVER_BUTTON},
    {0x702B, ROW_KIND_ACTION},      {0x702D, ROW_KIND_ACTION},      {0x702E, ROW_KIND_HOVER_BUTTON},
    {0x7020, ROW_KIND_MONITOR},     {0x7024, ROW_KIND_STATIC_TEXT},
};

// The frame at 1024 x 768: margins 16, gaps 8; the header takes the top 152 pixels with the tabs,
// the bottom bar the last 44.
constexpr STYLE_PROPERTY ADVANCED_ROOT_STYLES[] = {
    Style(0x7800, ATTRIBUTE_X, 0), Style(0x7800, ATTRIBUTE_Y, 0), Style(0x7800, ATTRIBUTE_WIDTH, 1024),
    Style(0x7800, ATTRIBUTE_HEIGHT, 768), Style(0x7800, ATTRIBUTE_BACKGROUND, PALETTE_BACKDROP), EndRun(0x7800),

    // The bar's strip lies under the version line, which the root holds before the bar's buttons.
    Style(0x7801, ATTRIBUTE_X, 0), Style(0x7801, ATTRIBUTE_Y, 724), Style(0x7801, ATTRIBUTE_WIDTH, 1024),
    Style(0x7801, ATTRIBUTE_HEIGHT, 44), Style(0x7801, ATTRIBUTE_BACKGROUND, PALETTE_PANEL), EndRun(0x7801),

    // The logo and the mode's caption in the header's first line, the clock below them.
    Style(0x7804, ATTRIBUTE_X, 16), Style(0x7804, ATTRIBUTE_Y, 12), Style(0x7804, ATTRIBUTE_WIDTH, 120),
    Style(0x7804, ATTRIBUTE_HEIGHT, 40), Style(0x7804, CStateLooks::BACKGROUND_INDEX[LOOK_NORMAL], LOGO_IMAGE),
    EndRun(0x7804),
    Style(0x7805, ATTRIBUTE_X, 148), Style(0x7805, ATTRIBUTE_Y, 20), Style(0x7805, ATTRIBUTE_WIDTH, 240),
    Style(0x7805, ATTRIBUTE_HEIGHT, 28), Style(0x7805, ATTRIBUTE_FONT_SIZE, 16),
    Style(0x7805, ATTRIBUTE_TEXT_VERTICAL_ALIGN, 1), Style(0x7805, ATTRIBUTE_TEXT_COLOUR, PALETTE_SECONDARY_TEXT),
    EndRun(0x7805),
    Style(0x7807, ATTRIBUTE_X, 0), Style(0x7807, ATTRIBUTE_Y, 0), Style(0x7807, ATTRIBUTE_WIDTH, 1024),
    Style(0x7807, ATTRIBUTE_HEIGHT, 104), EndRun(0x7807),
    Style(0x7808, ATTRIBUTE_X, 24), Style(0x7808, ATTRIBUTE_Y, 54), Style(0x7808, ATTRIBUTE_WIDTH, 240),
    Style(0x7808, ATTRIBUTE_HEIGHT, 44), EndRun(0x7808),
    Style(0x7809, ATTRIBUTE_X, 0), Style(0x7809, ATTRIBUTE_Y, 0), Style(0x7809, ATTRIBUTE_WIDTH, 240),
    Style(0x7809, ATTRIBUTE_HEIGHT, 44), EndRun(0x7809),
    Style(0x780C, ATTRIBUTE_X, 524), Style(0x780C, ATTRIBUTE_Y, 58), Style(0x780C, ATTRIBUTE_WIDTH, 484),
    Style(0x780C, ATTRIBUTE_HEIGHT, 32), Style(0x780C, ATTRIBUTE_SPACING, 8), EndRun(0x780C),
    // The header buttons, on the control colour; each tells its command when the pointer comes and
    // goes, so that it shows its hint.
    Style(0x7812, ATTRIBUTE_WIDTH, 80), Style(0x7812, CButton::ATTRIBUTE_BUTTON_WIDTH, 80),
    Style(0x7812, ATTRIBUTE_HEIGHT, 32), Style(0x7812, ATTRIBUTE_FONT_SIZE, 15),
    Style(0x7812, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), Style(0x7812, CButton::ATTRIBUTE_LABEL_BACKGROUND, PALETTE_CONTROL),
    Style(0x7812, CButton::ATTRIBUTE_FOCUSED_LABEL_BACKGROUND, PALETTE_RULE),
    Style(0x7812, CButton::ATTRIBUTE_REPORT_HOVER, 1), EndRun(0x7812),
    Style(0x780F, ATTRIBUTE_WIDTH, 128), Style(0x780F, CButton::ATTRIBUTE_BUTTON_WIDTH, 128),
    Style(0x780F, ATTRIBUTE_HEIGHT, 32), Style(0x780F, ATTRIBUTE_FONT_SIZE, 15),
    Style(0x780F, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), Style(0x780F, CButton::ATTRIBUTE_LABEL_BACKGROUND, PALETTE_CONTROL),
    Style(0x780F, CButton::ATTRIBUTE_FOCUSED_LABEL_BACKGROUND, PALETTE_RULE),
    Style(0x780F, CButton::ATTRIBUTE_REPORT_HOVER, 1), EndRun(0x780F),
    Style(0x7813, ATTRIBUTE_WIDTH, 160), Style(0x7813, CButton::ATTRIBUTE_BUTTON_WIDTH, 160),
    Style(0x7813, ATTRIBUTE_HEIGHT, 32), Style(0x7813, ATTRIBUTE_FONT_SIZE, 15),
    Style(0x7813, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), Style(0x7813, CButton::ATTRIBUTE_LABEL_BACKGROUND, PALETTE_CONTROL),
    Style(0x7813, CButton::ATTRIBUTE_FOCUSED_LABEL_BACKGROUND, PALETTE_RULE),
    Style(0x7813, CButton::ATTRIBUTE_REPORT_HOVER, 1), EndRun(0x7813),
    Style(0x780D, ATTRIBUTE_WIDTH, 88), Style(0x780D, CButton::ATTRIBUTE_BUTTON_WIDTH, 88),
    Style(0x780D, ATTRIBUTE_HEIGHT, 32), Style(0x780D, ATTRIBUTE_FONT_SIZE, 15),
    Style(0x780D, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), Style(0x780D, CButton::ATTRIBUTE_LABEL_BACKGROUND, PALETTE_CONTROL),
    Style(0x780D, CButton::ATTRIBUTE_FOCUSED_LABEL_BACKGROUND, PALETTE_RULE),
    Style(0x780D, CButton::ATTRIBUTE_REPORT_HOVER, 1), EndRun(0x780D),

    Style(0x7817, ATTRIBUTE_X, 0), Style(0x7817, ATTRIBUTE_Y, 104), Style(0x7817, ATTRIBUTE_WIDTH, 800),
    Style(0x7817, ATTRIBUTE_HEIGHT, 620), EndRun(0x7817),
    Style(0x7818, ATTRIBUTE_X, 16), Style(0x7818, ATTRIBUTE_Y, 0), Style(0x7818, ATTRIBUTE_WIDTH, 776),
    Style(0x7818, ATTRIBUTE_HEIGHT, 40), Style(0x7818, ATTRIBUTE_SPACING, 0), EndRun(0x7818),
    Style(0x781B, ATTRIBUTE_X, 16), Style(0x781B, ATTRIBUTE_Y, 48), Style(0x781B, ATTRIBUTE_WIDTH, 776),
    Style(0x781B, ATTRIBUTE_HEIGHT, 460), Style(0x781B, ATTRIBUTE_BACKGROUND, PALETTE_PANEL),
    // A form page sliding in is seen only inside the page area.
    Style(0x781B, ATTRIBUTE_NAVIGATION_MODE, PAGE_PASS_ALL), Style(0x781B, ATTRIBUTE_CLIP, 1), EndRun(0x781B),
    Style(0x7821, ATTRIBUTE_X, 16), Style(0x7821, ATTRIBUTE_Y, 516), Style(0x7821, ATTRIBUTE_WIDTH, 776),
    Style(0x7821, ATTRIBUTE_HEIGHT, 96), Style(0x7821, ATTRIBUTE_BACKGROUND, PALETTE_PANEL),
    Style(0x7821, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), Style(0x7821, ATTRIBUTE_FONT_SIZE, 15),
    Style(0x7821, ATTRIBUTE_HORIZONTAL_MARGIN, 24), Style(0x7821, ATTRIBUTE_TEXT_VERTICAL_ALIGN, 1), EndRun(0x7821),

    Style(0x7822, ATTRIBUTE_X, 800), Style(0x7822, ATTRIBUTE_Y, 152), Style(0x7822, ATTRIBUTE_WIDTH, 208),
    Style(0x7822, ATTRIBUTE_HEIGHT, 564), Style(0x7822, ATTRIBUTE_BACKGROUND, PALETTE_PANEL), EndRun(0x7822),
    Style(0x7823, ATTRIBUTE_X, 0), Style(0x7823, ATTRIBUTE_Y, 0), Style(0x7823, ATTRIBUTE_WIDTH, 208),
    Style(0x7823, ATTRIBUTE_HEIGHT, 564), EndRun(0x7823),
    Style(0x7824, ATTRIBUTE_X, 0), Style(0x7824, ATTRIBUTE_Y, 8), Style(0x7824, ATTRIBUTE_WIDTH, 208),
    Style(0x7824, ATTRIBUTE_HEIGHT, 40), Style(0x7824, ATTRIBUTE_LEFT_PADDING, 16),
    Style(0x7824, ATTRIBUTE_TOP_PADDING, 6), EndRun(0x7824),
    Style(0x7826, ATTRIBUTE_X, 16), Style(0x7826, ATTRIBUTE_WIDTH, 176), Style(0x7826, ATTRIBUTE_HEIGHT, 28),
    Style(0x7826, ATTRIBUTE_TEXT_VERTICAL_ALIGN, 1), Style(0x7826, ATTRIBUTE_TEXT_COLOUR, PALETTE_ACCENT), Style(0x7826, ATTRIBUTE_FONT_SIZE, 16), EndRun(0x7826),

    // The bar's buttons stand at its right end, in their record order.
    Style(0x782F, ATTRIBUTE_X, 0), Style(0x782F, ATTRIBUTE_Y, 724), Style(0x782F, ATTRIBUTE_WIDTH, 1024),
    Style(0x782F, ATTRIBUTE_HEIGHT, 38), Style(0x782F, ATTRIBUTE_ROW_LAYOUT_MODE, ROW_FROM_THE_RIGHT),
    Style(0x782F, ATTRIBUTE_HORIZONTAL_MARGIN, 0), Style(0x782F, ATTRIBUTE_VERTICAL_MARGIN, 0), EndRun(0x782F),
    Style(0x7832, ATTRIBUTE_X, 632), Style(0x7832, ATTRIBUTE_Y, 6), Style(0x7832, ATTRIBUTE_WIDTH, 120), Style(0x7832, CButton::ATTRIBUTE_BUTTON_WIDTH, 120),
    Style(0x7832, ATTRIBUTE_HEIGHT, 32), Style(0x7832, ATTRIBUTE_FONT_SIZE, 15),
    Style(0x7832, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), EndRun(0x7832),
    Style(0x7834, ATTRIBUTE_X, 760), Style(0x7834, ATTRIBUTE_Y, 6), Style(0x7834, ATTRIBUTE_WIDTH, 120), Style(0x7834, CButton::ATTRIBUTE_BUTTON_WIDTH, 120),
    Style(0x7834, ATTRIBUTE_HEIGHT, 32), Style(0x7834, ATTRIBUTE_FONT_SIZE, 15),
    Style(0x7834, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), EndRun(0x7834),
    Style(0x7835, ATTRIBUTE_X, 888), Style(0x7835, ATTRIBUTE_Y, 6), Style(0x7835, ATTRIBUTE_WIDTH, 120), Style(0x7835, CButton::ATTRIBUTE_BUTTON_WIDTH, 120),
    Style(0x7835, ATTRIBUTE_HEIGHT, 32), Style(0x7835, ATTRIBUTE_FONT_SIZE, 15),
    Style(0x7835, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT),
    // The FAQ note stands over the page while the pointer is on the button.
    Style(0x7835, CButton::ATTRIBUTE_REPORT_HOVER, 1), EndRun(0x7835),
    Style(0x7806, ATTRIBUTE_X, 24), Style(0x7806, ATTRIBUTE_Y, 734), Style(0x7806, ATTRIBUTE_WIDTH, 480),
    Style(0x7806, ATTRIBUTE_HEIGHT, 24),
    Style(0x7806, ATTRIBUTE_TEXT_COLOUR, PALETTE_SECONDARY_TEXT), Style(0x7806, ATTRIBUTE_FONT_SIZE, 13),
    EndRun(0x7806),
    // The monitor: a title line per group, then two items to a line, label over value; an odd group's
    // last item has the whole line, label left and value right.
    Style(0x7823, ATTRIBUTE_LEFT_PADDING, 0), Style(0x7823, ATTRIBUTE_TOP_PADDING, 0), EndRun(0x7823),
    Style(0x7827, ATTRIBUTE_WIDTH, 176), Style(0x7827, ATTRIBUTE_HEIGHT, 28), Style(0x7827, ATTRIBUTE_FONT_SIZE, 16),
    Style(0x7827, ATTRIBUTE_TEXT_VERTICAL_ALIGN, 1), Style(0x7827, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), EndRun(0x7827),
    Style(0x7828, ATTRIBUTE_WIDTH, 104), Style(0x7828, ATTRIBUTE_HEIGHT, 44), Style(0x7828, ATTRIBUTE_LEFT_PADDING, 16),
    Style(0x7828, ATTRIBUTE_TOP_PADDING, 2), EndRun(0x7828),
    Style(0x7829, ATTRIBUTE_WIDTH, 208), Style(0x7829, ATTRIBUTE_HEIGHT, 32), Style(0x7829, ATTRIBUTE_LEFT_PADDING, 16),
    Style(0x7829, ATTRIBUTE_TOP_PADDING, 4), EndRun(0x7829),
    Style(0x782A, ATTRIBUTE_WIDTH, 84), Style(0x782A, ATTRIBUTE_HEIGHT, 20), Style(0x782A, ATTRIBUTE_FONT_SIZE, 13),
    Style(0x782A, ATTRIBUTE_TEXT_COLOUR, PALETTE_SECONDARY_TEXT), EndRun(0x782A),
    Style(0x782C, ATTRIBUTE_WIDTH, 84), Style(0x782C, ATTRIBUTE_HEIGHT, 20), Style(0x782C, ATTRIBUTE_FONT_SIZE, 15),
    Style(0x782C, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), EndRun(0x782C),
    Style(0x782B, ATTRIBUTE_WIDTH, 96), Style(0x782B, ATTRIBUTE_HEIGHT, 24), Style(0x782B, ATTRIBUTE_FONT_SIZE, 13),
    Style(0x782B, ATTRIBUTE_TEXT_VERTICAL_ALIGN, 1), Style(0x782B, ATTRIBUTE_TEXT_COLOUR, PALETTE_SECONDARY_TEXT),
    EndRun(0x782B),
    Style(0x782D, ATTRIBUTE_WIDTH, 80), Style(0x782D, ATTRIBUTE_HEIGHT, 24), Style(0x782D, ATTRIBUTE_FONT_SIZE, 15),
    Style(0x782D, ATTRIBUTE_TEXT_VERTICAL_ALIGN, 1), Style(0x782D, ATTRIBUTE_TEXT_HORIZONTAL_ALIGN, 2),
    Style(0x782D, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), EndRun(0x782D),
    {},
};
// clang-format on

std::array<LAYOUT_RECORD, ROOT_RECORD_COUNT + 1> gRootRecords;

} // namespace

const STYLE_PROPERTY* AdvancedRootStyles()
{
    return ADVANCED_ROOT_STYLES;
}

PAGE_TEMPLATE AdvancedRootTemplate()
{
    for (uint32_t i = 0; i <= ROOT_RECORD_COUNT; ++i) {
        gRootRecords[i] = ADVANCED_ROOT_RECORDS[i];
    }
    PAGE_TEMPLATE page;
    page.Records = gRootRecords.data();
    page.RecordCount = static_cast<uint32_t>(gRootRecords.size());
    page.SpecialTags = ADVANCED_ROOT_KINDS;
    page.RootKind = ROW_KIND_ADVANCED_ROOT;
    page.Styles = ADVANCED_ROOT_STYLES;
    page.RemovableTag = ADVANCED_LOGO_TAG;
    page.RootHasHandler = true;
    return page;
}
