/*
 * Builds and runs a page on which each fan's temperature and duty curve is drawn, dragged and
 * applied. OpenFanPage reloads the working tables, builds the tree and fills one chart per fan;
 * the handlers then work on the chart in gCurrentFanChart and send it on through ApplyFanCurve.
 * Tables hold degrees and duties of 0-255 while charts hold pixels, so curves pass through
 * CurveToChart on the way in and ChartToCurve on the way out. Profile and type changes apply at
 * once, whereas a drag or the fan-off switch alone sends nothing until Apply.
 */
#include "gui/pages/board/fan_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "board/info/board_info.h"
#include "debug_console.h"
#include "efi_globals.h"
#include "gui/framework/event_context.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/framework/hot_keys.h"
#include "gui/framework/screen_scale.h"
#include "gui/pages/advanced_pages.h"
#include "gui/pages/advanced_root.h"
#include "gui/pages/board/dashboard.h"
#include "gui/pages/dialogs/hover_hints.h"
#include "gui/pages/page_builder.h"
#include "gui/pages/palette.h"
#include "gui/widgets/containers/fan_curve_chart.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/leaves/toggle_switch.h"
#include "gui/widgets/looks/state_looks.h"
#include "gui/widgets/node_widget.h"
#include "gui/widgets/values/fan_curve_block.h"

// Null until the page is first built and again after FreeFanPage. It stays set after Exit, while
// another page is shown.
GUI_NODE* gFanPage = nullptr;

namespace {

// String ids of the driver's package.
enum FAN_PAGE_TEXT : uint32_t {
    TEXT_TITLE = 234,
    TEXT_DESCRIPTION = 235,
    TEXT_STANDARD = 236,
    TEXT_SILENT = 237,
    TEXT_TURBO = 238,
    TEXT_FULL_SPEED = 239,
    TEXT_MANUAL = 240,
    TEXT_UNDO = 241,
    TEXT_OPTIMIZE_ALL = 243,
    TEXT_APPLY = 244,
    TEXT_FAN_OFF = 245,
    TEXT_CPU_FAN = 267,
    TEXT_CHASSIS_FAN = 268,
    TEXT_EXIT = 190,
};
constexpr EFI_STRING_ID FAN_BUTTON_HINT_TEXT = 522;

// ID_TAB, ID_CHART and the point ids are absent from FAN_PAGE_RECORDS because AddFans makes those
// nodes. All fans share them, so a point must be looked up from its own chart's node, not from the
// page.
enum FAN_PAGE_NODE : uint32_t {
    ID_ROOT = 0xA800,
    ID_FRAME_ACTIVE = 0xA803,
    ID_FRAME_INACTIVE = 0xA804,
    ID_TABS = 0xA806,
    ID_TAB = 0xA809,
    ID_SWITCH_PANEL = 0xA80B,
    ID_TYPE_SWITCH = 0xA80C,
    ID_CHARTS = 0xA80D,
    ID_FAN_OFF = 0xA816,
    ID_FAN_OFF_TEXT = 0xA817,
    ID_UNDO = 0xA819,
    ID_APPLY = 0xA848,
    ID_CHART = 0xE000,
    ID_FIRST_POINT = 0xE001,
};

// The fan list: the board's fans, their tab and chart text, and their working table.
struct FAN_ROW {
    UINT32 FanId;
    UINT32 NameId;
    // Index into gFanTables, which WorkingTable checks against FAN_COUNT.
    UINT32 FanIndex;
};
// AddFans takes rows from the front, so a board with one fan shows the processor's row alone.
constexpr FAN_ROW FAN_ROWS[FAN_COUNT] = {
    {FAN_ID_CPU, TEXT_CPU_FAN, 0},
    {FAN_ID_CHASSIS, TEXT_CHASSIS_FAN, 1},
};

// The button of each profile, by profile number.
constexpr uint32_t PROFILE_BUTTONS[] = {0xA811, 0xA812, 0xA813, 0xA815, 0xA814};
// The fan type for which ShowFanTypeSwitch hides the PWM/DC switch.
constexpr UINT32 FAN_TYPE_HIDDEN = FanTypeCpuPwmTwoSlopes;
constexpr uint32_t ROW_KIND_PAGE_POPUP_ROOT = 0x1001B;
constexpr UINT32 TOP_DUTY = 255;
// Degrees at the right edge of the plot; CurveToChart draws anything hotter at this edge.
constexpr UINT32 FULL_TEMPERATURE = 100;
// The resource images of the chart's two frames.
constexpr uint32_t FRAME_ACTIVE_IMAGE = 1870;
constexpr uint32_t FRAME_INACTIVE_IMAGE = 1871;
// A tab's focus report: the event value.
constexpr uint32_t TAB_FOCUS_GAINED = 1;

// What the page keeps of each fan's chart.
struct FAN_CHART {
    const FAN_ROW* Row = nullptr;
    GUI_NODE* Node = nullptr;
    // The profile selected on the page, also used as an index into PROFILE_BUTTONS and as the
    // widget's fan mode.
    UINT32 Profile = 0;
    UINT32 Type = 0;
    // Copied from the fan's table by LoadChart; nonzero makes the fan-off switch visible.
    UINT8 HasOption = 0;
    // The fan-off choice as 0 or 1. The switch changes it here first, and the board gets it with
    // the next ApplyFanCurve.
    UINT8 Option = 0;
    // Set by a drag or by the fan-off switch, and cleared by Apply, Undo and a reload from the
    // tables. It says that something was touched, not that the curve differs; IsFanCurveChanged
    // answers that.
    bool Modified = false;
    // The manual curve last applied, in chart pixels.
    FAN_CURVE Applied{};
};
// Sized once per build, in AddFans. Tabs and charts carry an index into it and gCurrentFanChart
// points into it, so it must not grow or be reordered while the page exists.
std::vector<FAN_CHART> gCharts;
// Points into gCharts, or is null when no fan is selected. FreeFanPage resets it together with the
// vector, and the handlers check it before use.
FAN_CHART* gCurrentFanChart = nullptr;

void OnFanTab(GUI_NODE_DATA* data, void*);
void OnFanProfileButton(GUI_NODE_DATA* data, void*);
void OnFanTypeSwitch(GUI_NODE_DATA* data, void*);
void OnFanOffSwitch(GUI_NODE_DATA* data, void*);
void OnFanUndoButton(GUI_NODE_DATA* data, void*);
void OnFanApplyButton(GUI_NODE_DATA* data, void*);
void OnFanExitButton(GUI_NODE_DATA* data, void*);
void OnOptimizeAllButton(GUI_NODE_DATA* data, void*);
void OnFanChartChanged(GUI_NODE_DATA* data, void*);

constexpr uint64_t NO_HANDLER = 0;
// clang-format off
const LAYOUT_RECORD FAN_PAGE_RECORDS[] = {
    //  handler                           text               kind node type            parent  tag     node id
    {NO_HANDLER,                          0,                 0, NODE_PAGE,            0,      0xA000, ID_ROOT},
    {NO_HANDLER,                          TEXT_TITLE,        0, NODE_TEXT_ITEM,       0xA000, 0xA01D, 0xA84B},
    {NO_HANDLER,                          TEXT_DESCRIPTION,  0, NODE_TEXT_ITEM,       0xA000, 0xA01E, 0xA84C},
    // The chart's frame: one while the controls take input, one while a fan tab holds the focus.
    {NO_HANDLER,                          0,                 0, NODE_DUAL_PANE_ITEM,  0xA000, 0xA003, ID_FRAME_ACTIVE},
    {NO_HANDLER,                          0,                 0, NODE_DUAL_PANE_ITEM,  0xA000, 0xA004, ID_FRAME_INACTIVE},
    // The fans' tabs and Optimize All.
    {NO_HANDLER,                          0,                 0, NODE_PAGE,            0xA000, 0xA005, 0xA805},
    {HandlerWord(OnOptimizeAllButton),    TEXT_OPTIMIZE_ALL, 0, NODE_BUTTON,          0xA005, 0xA007, 0xA807},
    {NO_HANDLER,                          0,                 0, NODE_VERTICAL_LIST,   0xA005, 0xA006, ID_TABS},
    // The charts, one shown at a time.
    {NO_HANDLER,                          0,                 0, NODE_PAGE,            0xA000, 0xA00D, ID_CHARTS},
    // The profiles, the fan type and the fan-off option.
    {NO_HANDLER,                          0,                 0, NODE_PAGE,            0xA000, 0xA00E, 0xA80E},
    {NO_HANDLER,                          0,                 0, NODE_PAGE,            0xA00E, 0xA00F, 0xA80F},
    {HandlerWord(OnFanProfileButton),     TEXT_STANDARD,     0, NODE_BUTTON,          0xA00F, 0xA011, 0xA811},
    {HandlerWord(OnFanProfileButton),     TEXT_SILENT,       0, NODE_BUTTON,          0xA00F, 0xA012, 0xA812},
    {HandlerWord(OnFanProfileButton),     TEXT_TURBO,        0, NODE_BUTTON,          0xA00F, 0xA013, 0xA813},
    {HandlerWord(OnFanProfileButton),     TEXT_FULL_SPEED,   0, NODE_BUTTON,          0xA00F, 0xA014, 0xA814},
    {HandlerWord(OnFanProfileButton),     TEXT_MANUAL,       0, NODE_BUTTON,          0xA00F, 0xA015, 0xA815},
    {HandlerWord(OnFanOffSwitch),         0,                 0, NODE_TOGGLE_SWITCH,   0xA00F, 0xA016, ID_FAN_OFF},
    {NO_HANDLER,                          TEXT_FAN_OFF,      0, NODE_TEXT_ITEM,       0xA00F, 0xA017, ID_FAN_OFF_TEXT},
    {NO_HANDLER,                          0,                 0, NODE_PAGE,            0xA00E, 0xA00B, ID_SWITCH_PANEL},
    {HandlerWord(OnFanTypeSwitch),        0,                 0, NODE_TOGGLE_SWITCH,   0xA00B, 0xA00C, ID_TYPE_SWITCH},
    // Undo, Apply and Exit.
    {NO_HANDLER,                          0,                 0, NODE_PAGE,            0xA000, 0xA018, 0xA818},
    {HandlerWord(OnFanUndoButton),        TEXT_UNDO,         0, NODE_BUTTON,          0xA018, 0xA019, ID_UNDO},
    {HandlerWord(OnFanApplyButton),       TEXT_APPLY,        0, NODE_BUTTON,          0xA018, 0xA01A, ID_APPLY},
    {HandlerWord(OnFanExitButton),        TEXT_EXIT,         0, NODE_BUTTON,          0xA018, 0xA01C, 0xA84A},
    {},
};
// clang-format on

constexpr SPECIAL_TAG FAN_PAGE_KINDS[] = {
    {0xA007, ROW_KIND_ACTION}, {0xA011, ROW_KIND_ACTION}, {0xA012, ROW_KIND_ACTION}, {0xA013, ROW_KIND_ACTION},
    {0xA014, ROW_KIND_ACTION}, {0xA015, ROW_KIND_ACTION}, {0xA016, ROW_KIND_ACTION}, {0xA00C, ROW_KIND_ACTION},
    {0xA019, ROW_KIND_ACTION}, {0xA01A, ROW_KIND_ACTION}, {0xA01C, ROW_KIND_ACTION},
};

// Leaves the id's run open so that further properties can follow before EndRun. PANEL, LINE and
// CONTROL close the run themselves, so nothing can be added after them.
#define BOX(id, x, y, w, h)                                                                                            \
    Style(id, ATTRIBUTE_X, x), Style(id, ATTRIBUTE_Y, y), Style(id, ATTRIBUTE_WIDTH, w), Style(id, ATTRIBUTE_HEIGHT, h)
#define PANEL(id, x, y, w, h) BOX(id, x, y, w, h), Style(id, ATTRIBUTE_BACKGROUND, PALETTE_PANEL), EndRun(id)
#define LINE(id, x, y, w, h, size, colour)                                                                             \
    BOX(id, x, y, w, h), Style(id, ATTRIBUTE_FONT_SIZE, size), Style(id, ATTRIBUTE_TEXT_COLOUR, colour), EndRun(id)
#define CONTROL(id, x, y, w, h)                                                                                        \
    BOX(id, x, y, w, h), Style(id, CButton::ATTRIBUTE_BUTTON_WIDTH, w), Style(id, ATTRIBUTE_FONT_SIZE, 15),            \
        Style(id, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT), Style(id, ATTRIBUTE_BACKGROUND, PALETTE_CONTROL),              \
        Style(id, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_RULE), Style(id, ATTRIBUTE_BACKGROUND_HOVER, PALETTE_RULE),    \
        Style(id, ATTRIBUTE_TEXT_INACTIVE, PALETTE_UNAVAILABLE_TEXT), EndRun(id)

// At 1024 x 768: the tabs on the left, the chart beside them, the controls below, and Undo, Apply
// and Exit in the bottom row.
// clang-format off
constexpr STYLE_PROPERTY FAN_PAGE_STYLES[] = {
    BOX(ID_ROOT, 0, 0, 1024, 768), Style(ID_ROOT, ATTRIBUTE_BACKGROUND, PALETTE_BACKDROP), EndRun(ID_ROOT),
    LINE(0xA84B, 24, 18, 600, 36, 26, PALETTE_TEXT),
    LINE(0xA84C, 24, 58, 976, 24, 15, PALETTE_SECONDARY_TEXT),
    PANEL(0xA805, 16, 96, 220, 330),
    CONTROL(0xA807, 16, 274, 188, 40),
    BOX(ID_TABS, 16, 16, 188, 240), Style(ID_TABS, ATTRIBUTE_SPACING, 8), EndRun(ID_TABS),
    CONTROL(ID_TAB, 0, 0, 188, 40),
    // The frames lie under the charts' page and give it its panel.
    BOX(ID_FRAME_ACTIVE, 244, 96, 764, 330),
    Style(ID_FRAME_ACTIVE, CStateLooks::BACKGROUND_INDEX[LOOK_NORMAL], FRAME_ACTIVE_IMAGE), EndRun(ID_FRAME_ACTIVE),
    BOX(ID_FRAME_INACTIVE, 244, 96, 764, 330),
    Style(ID_FRAME_INACTIVE, CStateLooks::BACKGROUND_INDEX[LOOK_NORMAL], FRAME_INACTIVE_IMAGE),
    EndRun(ID_FRAME_INACTIVE),
    BOX(ID_CHARTS, 244, 96, 764, 330), EndRun(ID_CHARTS),
    BOX(ID_CHART, 134, 42, 495, 246), Style(ID_CHART, ATTRIBUTE_BACKGROUND, PALETTE_BACKDROP), EndRun(ID_CHART),
    BOX(ID_FIRST_POINT, 0, 0, 12, 12), Style(ID_FIRST_POINT, ATTRIBUTE_BACKGROUND, PALETTE_ACCENT),
    EndRun(ID_FIRST_POINT),
    BOX(ID_FIRST_POINT + 1, 0, 0, 12, 12), Style(ID_FIRST_POINT + 1, ATTRIBUTE_BACKGROUND, PALETTE_ACCENT),
    EndRun(ID_FIRST_POINT + 1),
    BOX(ID_FIRST_POINT + 2, 0, 0, 12, 12), Style(ID_FIRST_POINT + 2, ATTRIBUTE_BACKGROUND, PALETTE_ACCENT),
    EndRun(ID_FIRST_POINT + 2),
    BOX(ID_FIRST_POINT + 3, 0, 0, 12, 12), Style(ID_FIRST_POINT + 3, ATTRIBUTE_BACKGROUND, PALETTE_ACCENT),
    EndRun(ID_FIRST_POINT + 3),
    BOX(ID_FIRST_POINT + 4, 0, 0, 12, 12), Style(ID_FIRST_POINT + 4, ATTRIBUTE_BACKGROUND, PALETTE_ACCENT),
    EndRun(ID_FIRST_POINT + 4),
    PANEL(0xA80E, 16, 434, 992, 232),
    BOX(0xA80F, 16, 16, 960, 120), EndRun(0xA80F),
    CONTROL(0xA811, 0, 0, 180, 44), CONTROL(0xA812, 192, 0, 180, 44), CONTROL(0xA813, 384, 0, 180, 44),
    CONTROL(0xA814, 576, 0, 180, 44), CONTROL(0xA815, 768, 0, 180, 44),
    BOX(ID_FAN_OFF, 0, 72, 90, 36), Style(ID_FAN_OFF, CToggleSwitch::ATTRIBUTE_LABELS, SWITCH_ON_OFF),
    EndRun(ID_FAN_OFF),
    LINE(ID_FAN_OFF_TEXT, 100, 78, 240, 28, 15, PALETTE_TEXT),
    BOX(ID_SWITCH_PANEL, 16, 150, 400, 60), EndRun(ID_SWITCH_PANEL),
    BOX(ID_TYPE_SWITCH, 0, 8, 140, 36), Style(ID_TYPE_SWITCH, CToggleSwitch::ATTRIBUTE_LABELS, SWITCH_PWM_DC),
    EndRun(ID_TYPE_SWITCH),
    BOX(0xA818, 0, 676, 1024, 80), EndRun(0xA818),
    CONTROL(ID_UNDO, 592, 16, 130, 44), CONTROL(ID_APPLY, 734, 16, 130, 44), CONTROL(0xA84A, 876, 16, 132, 44),
    {},
};
// clang-format on
#undef BOX
#undef PANEL
#undef LINE
#undef CONTROL

// A copy of FAN_PAGE_RECORDS kept at namespace scope, so the pointer put in PAGE_TEMPLATE stays
// valid after BuildFanPageContent returns. It is refilled only there, after the previous page has
// been freed.
std::vector<LAYOUT_RECORD> gRecords;
// The tabs', charts' and points' records, which the page's builder does not own.
std::vector<TEMPLATE_NODE_DATA*> gOwnData;

// The plot's width on the screen in use. Each conversion between degrees and pixels must use this
// and PlotHeight, or a curve would not come back to the values it was loaded from.
int32_t PlotWidth()
{
    return static_cast<int32_t>(static_cast<float>(FAN_CHART_WIDTH) * gScaleX);
}

int32_t PlotHeight()
{
    return static_cast<int32_t>(static_cast<float>(FAN_CHART_HEIGHT) * gScaleY);
}

// Null when the page is not built, the id is not in it, or the node has no widget yet. The helpers
// below check for this, so calling them early does nothing.
CContainer* WidgetOf(uint32_t id)
{
    GUI_NODE* node = gFanPage != nullptr ? FindNodeById(gFanPage, id) : nullptr;
    return node != nullptr ? node->Widget : nullptr;
}

// The cast relies on AddFans having made Node with the type NODE_FAN_CURVE_CHART; no other node
// may be stored there.
CFanCurveChart* ChartWidget(const FAN_CHART* chart)
{
    return chart != nullptr && chart->Node != nullptr ? static_cast<CFanCurveChart*>(chart->Node->Widget) : nullptr;
}

void SetVisible(uint32_t id, bool visible)
{
    if (CContainer* widget = WidgetOf(id); widget != nullptr) {
        widget->GetElement()->SetVisible(visible);
        widget->GetElement()->Invalidate();
    }
}

void SetActive(uint32_t id, bool active)
{
    if (CContainer* widget = WidgetOf(id); widget != nullptr) {
        widget->SetState(active ? STATE_ACTIVE : STATE_INACTIVE);
        widget->GetElement()->Invalidate();
    }
}

void SetSwitch(uint32_t id, bool on)
{
    if (CContainer* widget = WidgetOf(id); widget != nullptr) {
        // The switch takes its state as a single byte, 1 for on and 0 for off.
        const uint8_t value[] = {static_cast<uint8_t>(on ? 1 : 0)};
        widget->SetItems(value);
        widget->GetElement()->Invalidate();
    }
}

// The switch asks for its other side; the page sets it.
bool FlipSwitch(uint32_t id)
{
    // Without a widget the result is false, so callers then see the switch as off.
    CContainer* widget = WidgetOf(id);
    const bool on = widget != nullptr && !static_cast<CToggleSwitch*>(widget)->IsOn();
    SetSwitch(id, on);
    return on;
}

void FocusNode(uint32_t id)
{
    if (CContainer* widget = WidgetOf(id); widget != nullptr) {
        SetFocus(GetEventContext(), widget->GetElement());
    }
}

// Returns a pointer into gFanTables rather than a copy, so a caller that rebuilds the tables first
// reads the new values through it.
const FAN_CURVE_TABLE* WorkingTable(const FAN_ROW& row)
{
    return row.FanIndex < FAN_COUNT ? &gFanTables[row.FanIndex] : nullptr;
}

// The curve that each profile programs, by profile.
const FAN_CURVE& CurveOfProfile(const FAN_CURVE_TABLE& table, UINT32 profile)
{
    if (profile < FAN_PRESET_CURVES) {
        return table.Presets[profile];
    }
    // The full-speed profile lands on the spare curve: it is neither a preset nor the manual one.
    return profile == FanProfileManual ? table.Manual : table.Spare;
}

// The manual curve held to the fan's start temperature and least duty, ending at full duty.
FAN_CURVE RaisedManualCurve(const FAN_CURVE_TABLE& table)
{
    // Works on a copy; the table keeps its own manual curve until the result is applied.
    FAN_CURVE curve = table.Manual;
    for (UINT32 i = 0; i < FAN_CURVE_POINTS; ++i) {
        // With a start temperature of 30 and a least duty of 60, a point at 20 degrees and duty 40
        // becomes 30 and 60, while one at 50 and 120 is left alone.
        curve.Temperature[i] = std::max(curve.Temperature[i], table.ManualStartTemperature);
        curve.Duty[i] = std::max(curve.Duty[i], table.MinimumDuty);
    }
    // Set after the loop so that the last point is at full duty whatever the table held.
    curve.Duty[FAN_CURVE_POINTS - 1] = TOP_DUTY;
    return curve;
}

// Changes the layout only: temperatures become X and duties Y in whatever unit the curve is in.
// LoadChart therefore converts to pixels before calling it.
FAN_CURVE_POINTS_XY PointsOf(const FAN_CURVE& curve)
{
    FAN_CURVE_POINTS_XY points{};
    for (UINT32 i = 0; i < FAN_CURVE_POINTS; ++i) {
        points.X[i] = static_cast<int32_t>(curve.Temperature[i]);
        points.Y[i] = static_cast<int32_t>(curve.Duty[i]);
    }
    return points;
}

// The chart's data from a table, every curve in pixels of the plot shown; the drawn curve of each
// profile is the one that profile programs.
void LoadChart(FAN_CHART& chart, const FAN_CURVE_TABLE& table, const FAN_CURVE& manual)
{
    // Profile, Type and Option must already be set in the chart, since they are written into the
    // block here. HasOption is the one field taken from the table.
    CFanCurveBlock block;
    block.Write32(CFanCurveBlock::FAN_ID_AT, table.FanId);
    block.Write32(CFanCurveBlock::MODE_AT, chart.Profile);
    block.Write32(CFanCurveBlock::VALUE_AT, chart.Type);
    block.SetFlag(chart.Option);
    for (UINT32 profile = 0; profile < FAN_MODES; ++profile) {
        // The manual curve comes from the caller, which may pass a raised one; the other profiles
        // are read from the table.
        FAN_CURVE curve = profile == FanProfileManual ? manual : CurveOfProfile(table, profile);
        CurveToChart(curve, PlotWidth(), PlotHeight());
        if (profile == FanProfileManual) {
            // Stored after the conversion, so Applied is in pixels. IsFanCurveChanged later
            // compares the drawn points with it.
            chart.Applied = curve;
        }
        block.WriteCurve(profile, PointsOf(curve));
    }
    chart.HasOption = table.HasOption;
    if (CFanCurveChart* widget = ChartWidget(&chart); widget != nullptr) {
        widget->SetBlock(block.Bytes());
        // RevertPoints is run in manual mode, the profile whose points can be dragged, so that
        // they follow the new block. Only then does the widget get the chart's real profile; that
        // call must stay last or the chart would show the manual curve under another profile.
        widget->SetFanMode(FAN_MODE_MANUAL);
        widget->RevertPoints();
        widget->SetFanMode(chart.Profile);
        widget->GetElement()->Invalidate();
    }
}

// The points as drawn, back in degrees and duties.
FAN_CURVE ChartCurve(const FAN_CHART& chart)
{
    FAN_CURVE curve{};
    const CFanCurveChart* widget = ChartWidget(&chart);
    if (widget == nullptr) {
        return chart.Applied;
    }
    // GetPoints fills all the X values first and then all the Y values, so point i is at i and i +
    // FAN_CURVE_POINTS.
    std::array<int32_t, 2 * FAN_CURVE_POINTS> points{};
    widget->GetPoints(points);
    for (UINT32 i = 0; i < FAN_CURVE_POINTS; ++i) {
        // A negative coordinate would turn into a huge unsigned number in the cast, so it is
        // raised to 0 first.
        curve.Temperature[i] = static_cast<UINT32>(std::max(points[i], 0));
        curve.Duty[i] = static_cast<UINT32>(std::max(points[i + FAN_CURVE_POINTS], 0));
    }
    ChartToCurve(curve, PlotWidth(), PlotHeight());
    return curve;
}

bool IsFanCurveChanged(const FAN_CHART& chart)
{
    // Both sides go through ChartToCurve, so they are compared in whole degrees and duties, not in
    // pixels. In a plot 246 high, a point moved from y 123 to y 122 still rounds to 50 percent and
    // does not count as a change.
    FAN_CURVE applied = chart.Applied;
    ChartToCurve(applied, PlotWidth(), PlotHeight());
    const FAN_CURVE shown = ChartCurve(chart);
    return std::memcmp(&applied, &shown, sizeof(applied)) != 0;
}

void SetFanUndoApplyDisabled(bool disabled)
{
    SetActive(ID_UNDO, !disabled);
    SetActive(ID_APPLY, !disabled);
}

// The option is hidden for a fan without it. Where present, it takes input only in the manual
// profile.
void ShowFanOffOption(bool present, UINT32 profile)
{
    SetVisible(ID_FAN_OFF, present);
    SetVisible(ID_FAN_OFF_TEXT, present);
    if (present) {
        SetActive(ID_FAN_OFF, profile == FanProfileManual);
        SetActive(ID_FAN_OFF_TEXT, profile == FanProfileManual);
    }
}

void ShowFanTypeSwitch(const FAN_CHART& chart)
{
    const bool shown = chart.Type != FAN_TYPE_HIDDEN;
    SetVisible(ID_SWITCH_PANEL, shown);
    SetVisible(ID_TYPE_SWITCH, shown);
    if (shown) {
        // The switch's on side stands for PWM; any other type that is shown reads as off.
        SetSwitch(ID_TYPE_SWITCH, chart.Type == FanTypePwm);
    }
}

// A profile beyond the button table is ignored and the focus stays where it was.
void FocusProfileButton(UINT32 profile)
{
    if (profile < std::size(PROFILE_BUTTONS)) {
        FocusNode(PROFILE_BUTTONS[profile]);
    }
}

// Shows exactly one of the two frames, which lie at the same place.
void SetChartFrame(bool active)
{
    SetVisible(ID_FRAME_ACTIVE, active);
    SetVisible(ID_FRAME_INACTIVE, !active);
}

// A point shown inactive takes no drag either: the press goes to the chart under it.
void SetPointActive(const FAN_CHART& chart, uint32_t id, bool active)
{
    // The search starts at the chart's own node because every chart has points with these same
    // ids; from the page it could find another fan's point.
    GUI_NODE* point = chart.Node != nullptr ? FindNodeById(chart.Node, id) : nullptr;
    if (point != nullptr && point->Widget != nullptr) {
        point->Widget->SetState(active ? STATE_ACTIVE : STATE_INACTIVE);
        point->Widget->SetDragEnabled(active);
        point->Widget->GetElement()->Invalidate();
    }
}

// While a fan tab holds the focus the controls below it show, and are, inactive.
void SetFanControlsEnabled(bool enabled)
{
    SetChartFrame(enabled);
    const FAN_CHART* chart = gCurrentFanChart;
    if (chart != nullptr && chart->Profile == FanProfileManual) {
        // The outer points stay where they are in every profile; only the inner ones are dragged.
        for (uint32_t id = ID_FIRST_POINT + 1; id < ID_FIRST_POINT + FAN_CURVE_POINTS - 1; ++id) {
            // With five points this reaches ids 0xE002 to 0xE004 and leaves out the first and the
            // last.
            SetPointActive(*chart, id, enabled);
        }
    }
    SetActive(ID_TYPE_SWITCH, enabled);
    SetActive(ID_UNDO, enabled);
    SetActive(ID_APPLY, enabled);
    for (uint32_t button : PROFILE_BUTTONS) {
        SetActive(button, enabled);
    }
    if (CContainer* manual = WidgetOf(PROFILE_BUTTONS[FanProfileManual]); manual != nullptr) {
        static_cast<CButton*>(manual)->ApplyButtonLooks();
    }
    if (chart != nullptr && chart->HasOption != 0) {
        SetActive(ID_FAN_OFF, enabled);
        SetActive(ID_FAN_OFF_TEXT, enabled);
    }
}

// Skips charts without a widget, so it can run before the tree has been drawn.
void HideAllFanCharts()
{
    for (FAN_CHART& chart : gCharts) {
        if (chart.Node != nullptr && chart.Node->Widget != nullptr) {
            chart.Node->Widget->GetElement()->SetVisible(false);
        }
    }
}

// Makes one fan the current one. All charts lie at the same position, so the others are hidden
// before this one is shown. A null chart is allowed: it leaves the plot empty and the switches
// untouched.
void SelectChart(FAN_CHART* chart)
{
    HideAllFanCharts();
    gCurrentFanChart = chart;
    if (CFanCurveChart* widget = ChartWidget(chart); widget != nullptr) {
        widget->GetElement()->SetVisible(true);
        widget->GetElement()->BringToFront();
        widget->GetElement()->Invalidate();
    }
    if (chart != nullptr) {
        // The switches are shared by all fans, so each selection has to set their visibility and
        // state again from the chart.
        ShowFanTypeSwitch(*chart);
        ShowFanOffOption(chart->HasOption != 0, chart->Profile);
        SetSwitch(ID_FAN_OFF, chart->Option != 0);
    }
}

// The curve shown goes to the hardware monitor and the working settings, and the dashboard's graph
// follows.
void ApplyFanCurve(FAN_CHART& chart)
{
    // Read back from the widget for each profile, so what is sent is the curve as drawn, after
    // rounding to pixels and back.
    const FAN_CURVE curve = ChartCurve(chart);
    ApplyFanSettings(chart.Row->FanId, chart.Profile, &curve, chart.Type, chart.Option);
    if (CFanCurveChart* widget = ChartWidget(&chart); widget != nullptr) {
        widget->GetElement()->Invalidate();
    }
    // Comes after ApplyFanSettings because the dashboard's graph is drawn from the working tables
    // which that call changes.
    RefreshDashboardFanGraph();
    DebugConsoleLineHex("fan page: applied profile ", chart.Profile);
}

// Makes the drawn curve the new baseline and then applies it. Apply and the type switch both end
// here; a profile button calls ApplyFanCurve directly and leaves the baseline alone.
void CommitFanCurve(FAN_CHART& chart)
{
    CFanCurveChart* widget = ChartWidget(&chart);
    if (chart.Profile == FanProfileManual && widget != nullptr) {
        // The points have to be committed before the block is read, since Applied is refilled from
        // the block's manual curve. The values stay in pixels, as Applied requires.
        widget->CommitPoints();
        FAN_CURVE_POINTS_XY points{};
        (void)widget->GetBlock().ReadCurve(FAN_MODE_MANUAL, points);
        for (UINT32 i = 0; i < FAN_CURVE_POINTS; ++i) {
            chart.Applied.Temperature[i] = static_cast<UINT32>(std::max(points.X[i], 0));
            chart.Applied.Duty[i] = static_cast<UINT32>(std::max(points.Y[i], 0));
        }
    }
    chart.Modified = false;
    ApplyFanCurve(chart);
    FocusProfileButton(chart.Profile);
    // Nothing is left to undo or apply once the baseline equals the drawn curve.
    SetFanUndoApplyDisabled(true);
}

FAN_CHART* ChartOf(GUI_NODE_DATA* data)
{
    // The cast depends on Node being at the start of TEMPLATE_NODE_DATA, because nodes are given
    // the address of that member.
    const auto* row = reinterpret_cast<TEMPLATE_NODE_DATA*>(data);
    // Extra carries the index set by AddFans, stored as a pointer. A null row gives the vector's
    // size, which fails the range check below and returns null.
    const auto index = row != nullptr ? reinterpret_cast<uintptr_t>(row->Handler.Extra) : gCharts.size();
    return index < gCharts.size() ? &gCharts[index] : nullptr;
}

// Serves two kinds of call. With an event it is a focus report and only enables or disables the
// controls; without one the tab was pressed and its fan becomes the current one.
void OnFanTab(GUI_NODE_DATA* data, void* event)
{
    if (event != nullptr) {
        uint32_t focus = 0;
        std::memcpy(&focus, event, sizeof(focus));
        // A focus value of 1 turns the controls off, and any other value turns them on again.
        SetFanControlsEnabled(focus != TAB_FOCUS_GAINED);
        return;
    }
    gReturnFocus = data;
    SelectChart(ChartOf(data));
    if (gCurrentFanChart != nullptr) {
        FocusProfileButton(gCurrentFanChart->Profile);
    }
}

void OnFanProfileButton(GUI_NODE_DATA* data, void*)
{
    FAN_CHART* chart = gCurrentFanChart;
    const auto* row = reinterpret_cast<TEMPLATE_NODE_DATA*>(data);
    if (chart == nullptr || row == nullptr) {
        return;
    }
    // The number was placed in Extra by BuildFanPageContent.
    const auto profile = static_cast<UINT32>(reinterpret_cast<uintptr_t>(row->Handler.Extra));
    chart->Profile = profile;
    if (profile == FanProfileManual) {
        // The type's template holds the manual curve last applied.
        ApplyFanModePreset(chart->Row->FanId, chart->Type);
        // The tables are read after ApplyFanModePreset has refreshed them, so the chart gets that
        // manual curve and not the one it was drawing before.
        if (const FAN_CURVE_TABLE* table = WorkingTable(*chart->Row); table != nullptr) {
            LoadChart(*chart, *table, table->Manual);
        }
    }
    if (CFanCurveChart* widget = ChartWidget(chart); widget != nullptr) {
        widget->SetFanMode(profile);
        widget->GetElement()->Invalidate();
    }
    ShowFanOffOption(chart->HasOption != 0, profile);
    // Undo and Apply become active only if the manual profile is selected, something was touched
    // and the drawn curve really differs from the applied one.
    SetFanUndoApplyDisabled(!(profile == FanProfileManual && chart->Modified && IsFanCurveChanged(*chart)));
    // Choosing a profile takes effect at once, without Apply.
    ApplyFanCurve(*chart);
}

void OnFanTypeSwitch(GUI_NODE_DATA*, void*)
{
    FAN_CHART* chart = gCurrentFanChart;
    if (chart == nullptr) {
        return;
    }
    const bool pwm = FlipSwitch(ID_TYPE_SWITCH);
    chart->Type = pwm ? FanTypePwm : FanTypeDc;
    // Choosing PWM clears the fan-off choice, while switching to DC leaves it as it was.
    if (pwm) {
        chart->Option = 0;
    }
    // Must come before LoadChart, which reads the table that this call refills for the new type.
    ApplyFanModePreset(chart->Row->FanId, chart->Type);
    if (const FAN_CURVE_TABLE* table = WorkingTable(*chart->Row); table != nullptr) {
        LoadChart(*chart, *table, RaisedManualCurve(*table));
    }
    ShowFanOffOption(chart->HasOption != 0, chart->Profile);
    // Shows the choice again, as it may just have been cleared above.
    SetSwitch(ID_FAN_OFF, chart->Option != 0);
    // The type change is committed at once, so the raised curve becomes both the applied one and
    // the baseline for Undo.
    CommitFanCurve(*chart);
}

void OnFanOffSwitch(GUI_NODE_DATA*, void*)
{
    FAN_CHART* chart = gCurrentFanChart;
    if (chart == nullptr) {
        return;
    }
    // Only the chart's copy changes here. The board and the working settings keep the old choice
    // until the chart is next applied.
    chart->Option = FlipSwitch(ID_FAN_OFF) ? 1 : 0;
    chart->Modified = true;
    SetFanUndoApplyDisabled(false);
}

void OnFanChartChanged(GUI_NODE_DATA*, void*)
{
    if (gCurrentFanChart == nullptr) {
        return;
    }
    gCurrentFanChart->Modified = true;
    // Dragging a point back to where it started disables Undo and Apply again, although Modified
    // stays set.
    SetFanUndoApplyDisabled(!IsFanCurveChanged(*gCurrentFanChart));
}

void OnFanUndoButton(GUI_NODE_DATA*, void*)
{
    FAN_CHART* chart = gCurrentFanChart;
    if (chart == nullptr) {
        return;
    }
    if (CFanCurveChart* widget = ChartWidget(chart); widget != nullptr && chart->Profile == FanProfileManual) {
        widget->RevertPoints();
        widget->GetElement()->Invalidate();
    }
    chart->Modified = false;
    FocusProfileButton(chart->Profile);
    SetFanUndoApplyDisabled(true);
}

void OnFanApplyButton(GUI_NODE_DATA*, void*)
{
    if (gCurrentFanChart != nullptr) {
        CommitFanCurve(*gCurrentFanChart);
    }
}

// The page is not freed here; that waits for the next OpenFanPage or for EndFanPage. Changes that
// were not applied are dropped, because reopening rebuilds the charts from the tables.
void OnFanExitButton(GUI_NODE_DATA*, void*)
{
    RefreshDashboardFanGraph();
    ShowPage(gReturnPageNode, gReturnFocus);
}

// Another driver may watch for this and calibrate the fans; its results are read back.
constexpr EFI_GUID FAN_OPTIMIZE_GUID = {0x11E1E16E, 0x6536, 0x45B2, {0xB4, 0xBD, 0x1B, 0xD9, 0x2C, 0x05, 0x16, 0xDC}};

void LoadChartsFromTables()
{
    for (FAN_CHART& chart : gCharts) {
        const FAN_CURVE_TABLE* table = WorkingTable(*chart.Row);
        if (table == nullptr) {
            continue;
        }
        // Profile, Type and Option are filled before LoadChart, which copies them into the
        // widget's block.
        chart.Profile = FanProfileOfTable(*table);
        chart.Type = table->Style;
        // Any nonzero value in the table becomes 1, the only other value that the page uses.
        chart.Option = table->Option != 0 ? 1 : 0;
        chart.Modified = false;
        LoadChart(chart, *table, RaisedManualCurve(*table));
    }
}

void OnOptimizeAllButton(GUI_NODE_DATA*, void*)
{
    // A null handle asks the firmware to create a new one. The interface is null as well, since
    // the GUID's appearance is itself the signal; the last null ends the argument list.
    EFI_HANDLE handle = nullptr;
    (void)gBS->InstallMultipleProtocolInterfaces(&handle, &FAN_OPTIMIZE_GUID, nullptr, nullptr); // nobody may listen
    // Reads the settings after the notification, so results left by a listener are picked up. The
    // dashboard and the charts follow, as both draw from these tables.
    LoadFanSettings();
    RefreshDashboardFanGraph();
    LoadChartsFromTables();
    // Selecting the same fan again updates the shared switches, whose type and option may have
    // changed in the reload.
    SelectChart(gCurrentFanChart);
    if (gCurrentFanChart != nullptr) {
        FocusProfileButton(gCurrentFanChart->Profile);
    }
    SetFanUndoApplyDisabled(true);
}

// Makes the handler record for a node added by hand. gOwnData owns it from here on, so callers
// must not delete it, even when they fail later.
TEMPLATE_NODE_DATA* NewRowData(uint32_t rowKind, uint64_t textId, NODE_HANDLER handler, uintptr_t extra)
{
    auto* data = new (std::nothrow) TEMPLATE_NODE_DATA;
    if (data == nullptr) {
        return nullptr;
    }
    data->Node.Class = NODE_CLASS_TEMPLATE_ROW;
    data->Node.RowKind = rowKind;
    // Target points into the record itself, so a record must not be copied or moved once it is
    // made.
    data->Node.Target = &data->Handler;
    data->Handler.TextId = textId;
    data->Handler.Slot3 = handler;
    data->Handler.Extra = reinterpret_cast<void*>(extra);
    gOwnData.push_back(data);
    return data;
}

// The node refers to the record but does not own it. With null data, as for the curve's points,
// the node has no handler.
GUI_NODE* NewNode(uint32_t type, uint32_t id, TEMPLATE_NODE_DATA* data)
{
    auto* node = new (std::nothrow) GUI_NODE;
    if (node == nullptr) {
        return nullptr;
    }
    node->Type = type;
    node->Id = id;
    node->Data = data != nullptr ? &data->Node : nullptr;
    node->HasHandler = data != nullptr && data->Handler.Slot3 != nullptr;
    node->UpdateLevel = UPDATE_RELOAD;
    return node;
}

// A tab and a chart with its five points for each fan.
bool AddFans()
{
    GUI_NODE* tabs = FindNodeById(gFanPage, ID_TABS);
    GUI_NODE* charts = FindNodeById(gFanPage, ID_CHARTS);
    if (tabs == nullptr || charts == nullptr) {
        return false;
    }
    // Limited to the rows of FAN_ROWS, so a board reporting more fans than the list holds shows
    // only the first ones.
    const UINT64 count = std::min<UINT64>(gBoardUiConfig.FanCount, FAN_COUNT);
    // Sized before the loop, because the index i handed to each tab and chart must already match
    // its place in the vector.
    gCharts.assign(count, FAN_CHART{});
    for (UINT64 i = 0; i < count; ++i) {
        gCharts[i].Row = &FAN_ROWS[i];
        TEMPLATE_NODE_DATA* tabData = NewRowData(ROW_KIND_FOCUS_ACTION, FAN_ROWS[i].NameId, OnFanTab, i);
        TEMPLATE_NODE_DATA* chartData = NewRowData(ROW_KIND_ACTION, 0, OnFanChartChanged, i);
        GUI_NODE* tab = tabData != nullptr ? NewNode(NODE_BUTTON, ID_TAB, tabData) : nullptr;
        GUI_NODE* chart = chartData != nullptr ? NewNode(NODE_FAN_CURVE_CHART, ID_CHART, chartData) : nullptr;
        // These two nodes are not in the tree yet, so they are deleted here. Their records stay in
        // gOwnData and are released by FreeFanPage, which the caller runs on failure.
        if (tab == nullptr || chart == nullptr) {
            delete tab;
            delete chart;
            return false;
        }
        AppendChildNode(tabs, tab);
        AppendChildNode(charts, chart);
        gCharts[i].Node = chart;
        for (uint32_t k = 0; k < FAN_CURVE_POINTS; ++k) {
            GUI_NODE* point = NewNode(NODE_DUAL_PANE_ITEM, ID_FIRST_POINT + k, nullptr);
            if (point == nullptr) {
                // The chart is already attached at this point, so the partly built tree is left
                // for FreeFanPage.
                return false;
            }
            AppendChildNode(chart, point);
        }
    }
    return true;
}

// Takes the page down in a fixed order: focus and pointer, widgets, added nodes, their records,
// then the template page. It does nothing without a page, so OpenFanPage and EndFanPage can call
// it at any time.
void FreeFanPage()
{
    if (gFanPage == nullptr) {
        return;
    }
    // The event context may still refer to a widget of this page, so it lets go before the widgets
    // are destroyed.
    ResetFocus(GetEventContext());
    ClearPointerTarget(GetEventContext());
    if (GetLastShownPage() == gFanPage) {
        ResetShownPage();
    }
    DestroyNodeWidgets(gFanPage);
    // The added nodes carry records of this page; they go with the tree, their records here.
    for (FAN_CHART& chart : gCharts) {
        chart.Node = nullptr;
    }
    for (TEMPLATE_NODE_DATA* data : gOwnData) {
        data->Node.Target = nullptr;
    }
    GUI_NODE* tabs = FindNodeById(gFanPage, ID_TABS);
    GUI_NODE* charts = FindNodeById(gFanPage, ID_CHARTS);
    for (GUI_NODE* list : {tabs, charts}) {
        // Takes the first child until none is left; removing it moves the next one to the front,
        // so no pointer to a freed sibling is kept.
        while (list != nullptr && list->FirstChild != nullptr) {
            GUI_NODE* child = list->FirstChild;
            RemoveChildNode(list, child);
            // Points and their parent are detached from their records before the tree is freed,
            // because the records are released separately below and would otherwise be within
            // reach of both.
            for (GUI_NODE* point = child->FirstChild; point != nullptr; point = point->NextSibling) {
                point->Data = nullptr;
            }
            child->Data = nullptr;
            FreeNodeTreeAndProperties(child);
        }
    }
    for (TEMPLATE_NODE_DATA* data : gOwnData) {
        ReleaseTemplateData(data);
    }
    gOwnData.clear();
    // The template page goes last: the lists searched above belong to it, and by now they hold
    // none of the added nodes.
    FreeTemplatePage(gFanPage);
    gFanPage = nullptr;
    gCharts.clear();
    gCurrentFanChart = nullptr;
}

bool BuildFanPageContent()
{
    gRecords.assign(std::begin(FAN_PAGE_RECORDS), std::end(FAN_PAGE_RECORDS));
    PAGE_TEMPLATE page;
    page.Records = gRecords.data();
    page.RecordCount = static_cast<uint32_t>(gRecords.size());
    page.SpecialTags = FAN_PAGE_KINDS;
    page.Styles = FAN_PAGE_STYLES;
    // A page root on which Esc goes back, as Exit does.
    page.RootKind = ROW_KIND_PAGE_POPUP_ROOT;
    page.RootHasHandler = true;
    gFanPage = BuildPageFromLayout(page, false);
    if (gFanPage == nullptr) {
        return false;
    }
    // Each profile button carries its profile.
    for (UINT32 profile = 0; profile < std::size(PROFILE_BUTTONS); ++profile) {
        if (TEMPLATE_NODE_DATA* data = TemplateDataOf(FindNodeById(gFanPage, PROFILE_BUTTONS[profile]));
            data != nullptr) {
            // A small number stored in the pointer field, never followed as an address;
            // OnFanProfileButton turns it back into a number.
            data->Handler.Extra = reinterpret_cast<void*>(static_cast<uintptr_t>(profile));
        }
    }
    // FreeFanPage also copes with a half-filled page, so one call cleans up wherever AddFans
    // stopped.
    if (!AddFans()) {
        FreeFanPage();
        return false;
    }
    // The styles are applied again because the tabs, charts and points were not yet in the tree
    // when BuildPageFromLayout received the table.
    ApplyStyleTable(gFanPage, FAN_PAGE_STYLES);
    return true;
}

} // namespace

UINT32 FanProfileOfTable(const FAN_CURVE_TABLE& table)
{
    // A number above the last profile reads as standard, which keeps the result usable as an index
    // for the buttons and curves.
    return table.Profile <= FanProfileFullSpeed ? table.Profile : FanProfileStandard;
}

// Converts in place from degrees and duties to pixels, with y counted from the top, so more duty
// means a smaller y. In a plot of 495 by 246, 40 degrees and duty 128 become x 198 and y 123; duty
// 255 gives y 0 and duty 0 gives y 246.
void CurveToChart(FAN_CURVE& curve, int32_t width, int32_t height)
{
    for (UINT32 i = 0; i < FAN_CURVE_POINTS; ++i) {
        const float temperature = static_cast<float>(std::min(curve.Temperature[i], FULL_TEMPERATURE));
        const float duty = static_cast<float>(std::min(curve.Duty[i], TOP_DUTY));
        // The duty is rounded to a whole percent first, so neighbouring duties can share a height:
        // 127 and 128 both become 50 percent.
        const float percent = std::trunc(duty * 100.0F / 255.0F + 0.5F);
        curve.Temperature[i] = static_cast<UINT32>(static_cast<float>(width) * temperature / 100.0F + 0.5F);
        curve.Duty[i] = static_cast<UINT32>(
            std::max(static_cast<float>(height) - percent * static_cast<float>(height) / 100.0F + 0.5F, 0.0F));
    }
}

// The reverse of CurveToChart, also in place. In a plot of 495 by 246, x 198 and y 123 give 40
// degrees and, through 50 percent, duty 128. A duty of 127 would come back as 128 too, because
// only whole percents survive.
void ChartToCurve(FAN_CURVE& curve, int32_t width, int32_t height)
{
    // Avoids dividing by zero; the curve is then left in pixels.
    if (width <= 0 || height <= 0) {
        return;
    }
    for (UINT32 i = 0; i < FAN_CURVE_POINTS; ++i) {
        const auto x = static_cast<float>(std::min<UINT32>(curve.Temperature[i], static_cast<UINT32>(width)));
        // Held to the plot's height so that the subtraction below cannot go negative.
        const auto y = static_cast<float>(std::min<UINT32>(curve.Duty[i], static_cast<UINT32>(height)));
        const float percent = std::trunc((static_cast<float>(height) - y) * 100.0F / static_cast<float>(height) + 0.5F);
        curve.Temperature[i] = static_cast<UINT32>(x * 100.0F / static_cast<float>(width) + 0.5F);
        curve.Duty[i] = static_cast<UINT32>(percent * 255.0F / 100.0F + 0.5F);
    }
}

// Opens the page on a press, or handles the hint when an event is given. The return page must be
// set beforehand, as HotKeyFanPage does, because Exit goes to gReturnPageNode.
void OpenFanPage(GUI_NODE_DATA*, void* event)
{
    // The pointer on the dashboard's button shows (0) or hides (1) its hint.
    if (event != nullptr) {
        uint16_t hover = 0;
        std::memcpy(&hover, event, sizeof(hover));
        ShowHoverHint(hover, FAN_BUTTON_HINT_TEXT, HINT_WIDTH, false);
        return;
    }
    // The page is built anew on each opening, so the old tree has to go first; otherwise gFanPage
    // would be overwritten and its nodes lost.
    FreeFanPage();
    LoadFanSettings();
    if (!BuildFanPageContent()) {
        DebugConsoleLine("fan page: not built");
        return;
    }
    ShowPage(gFanPage, nullptr);
    FillTemplateTexts(gFanPage);
    UpdateNodeTree(gFanPage);
    // LoadChart hands its data only to widgets that exist, so this follows showing the page and
    // updating its tree.
    LoadChartsFromTables();
    SelectChart(gCharts.empty() ? nullptr : &gCharts.front());
    SetFanUndoApplyDisabled(true);
    SetChartFrame(true);
    if (!gCharts.empty()) {
        FocusNode(ID_TAB);
    }
    DebugConsoleLineHex("fan page: shown, first fan's profile ", gCharts.empty() ? 0 : gCharts.front().Profile);
}

EFI_STATUS HotKeyFanPage(UINTN, UINTN, UINTN)
{
    GUI_NODE* shown = GetLastShownPage();
    // The key works only on the two main pages. On the fan page itself or any other page it does
    // nothing, so the return page is always one of those two.
    const bool mainPage = shown != nullptr && (shown == gAdvancedRootNode || shown == gDashboardPageNode);
    if (!mainPage) {
        return EFI_SUCCESS;
    }
    gReturnPageNode = shown;
    OpenFanPage(nullptr, nullptr);
    return EFI_SUCCESS;
}

void StartFanPage()
{
    SetHotKeyHandler(HOT_KEY_FAN_PAGE, HotKeyFanPage);
}

void EndFanPage()
{
    // The key is released before the page is freed, so it cannot open the page again afterwards.
    SetHotKeyHandler(HOT_KEY_FAN_PAGE, nullptr);
    FreeFanPage();
}
