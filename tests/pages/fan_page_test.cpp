// The fan page's conversion between fan curves and the chart's pixels, at the design size and on a
// larger screen, where the plot is scaled and the programmed curve must still be the drawn one.
#include <gtest/gtest.h>

#include <cstring>

#include <vector>

#include "engine/input/input_actions.h"
#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/pages/board/fan_page.h"

namespace {

// Checks the conversion of a five-point fan curve to chart pixels and back, the events that reach
// a row's handler, and the profile number shown for a stored table. The conversions overwrite the
// curve they are given, so a test sets the curve, converts it, reads the pixels and converts it
// again. Curve copies its lists without a bounds check, so neither may hold more points than
// FAN_CURVE; points left out stay zero. The handler test gathers what it hears in gHeard, which
// has to be emptied before each row kind.
FAN_CURVE Curve(std::initializer_list<UINT32> temperatures, std::initializer_list<UINT32> duties)
{
    FAN_CURVE curve{};
    std::copy(temperatures.begin(), temperatures.end(), curve.Temperature);
    std::copy(duties.begin(), duties.end(), curve.Duty);
    return curve;
}

TEST(FanPageChartTest, CurvesBecomeChartPixelsAndBack)
{
    FAN_CURVE curve = Curve({0, 50, 60, 80, 100}, {0, 128, 200, 230, 255});
    CurveToChart(curve, FAN_CHART_WIDTH, FAN_CHART_HEIGHT);
    EXPECT_EQ(curve.Temperature[1], 248U);
    EXPECT_EQ(curve.Duty[0], 246U);
    // The duty axis runs downwards: duty 0 lies on the bottom pixel 246, 255 on pixel 0, and 128
    // about halfway at 123.
    EXPECT_EQ(curve.Duty[1], 123U);
    EXPECT_EQ(curve.Duty[4], 0U);
    ChartToCurve(curve, FAN_CHART_WIDTH, FAN_CHART_HEIGHT);
    EXPECT_EQ(curve.Temperature[1], 50U);
    EXPECT_EQ(curve.Duty[1], 128U);
    EXPECT_EQ(curve.Duty[4], 255U);
}

TEST(FanPageChartTest, AScaledPlotGivesBackTheCurveItShows)
{
    struct SIZE {
        int32_t Width;
        int32_t Height;
    };
    const SIZE sizes[] = {{FAN_CHART_WIDTH, FAN_CHART_HEIGHT}, {618, 328}, {371, 192}};
    for (const SIZE& size : sizes) {
        const FAN_CURVE original = Curve({20, 40, 55, 70, 90}, {51, 102, 153, 204, 255});
        FAN_CURVE curve = original;
        CurveToChart(curve, size.Width, size.Height);
        ChartToCurve(curve, size.Width, size.Height);
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(curve.Temperature[i], original.Temperature[i], 1) << size.Width << " point " << i;
            // The duty tolerance is wider because pixels are coarser there: at a height of 192 one
            // pixel covers 255/192, about 1.3 duty steps, while at a width of 371 one covers only
            // about 0.27 degrees.
            EXPECT_NEAR(curve.Duty[i], original.Duty[i], 3) << size.Width << " point " << i;
        }
    }
    // Values beyond the plot stay on it.
    FAN_CURVE outside = Curve({150, 0, 0, 0, 0}, {300, 0, 0, 0, 0});
    CurveToChart(outside, FAN_CHART_WIDTH, FAN_CHART_HEIGHT);
    EXPECT_EQ(outside.Temperature[0], 495U);
    EXPECT_EQ(outside.Duty[0], 0U);
}

// What a fan tab's command heard: NULL for an activation, else the focus report's value.
std::vector<int64_t> gHeard;
// Stores 64-bit entries so that -1 for a null event can't be mistaken for a 32-bit value, even
// 0xFFFFFFFF.
void RecordTabEvent(GUI_NODE_DATA*, void* event)
{
    uint32_t value = 0;
    if (event != nullptr) {
        std::memcpy(&value, event, sizeof(value));
    }
    gHeard.push_back(event != nullptr ? static_cast<int64_t>(value) : -1);
}

TEST(FanPageTabTest, ATabHearsItsFocusAndItsActivationAndOtherButtonsOnlyTheirActivation)
{
    for (const uint32_t kind : {ROW_KIND_FOCUS_ACTION, ROW_KIND_APPLY}) {
        TEMPLATE_NODE_DATA row{};
        row.Node.Class = NODE_CLASS_TEMPLATE_ROW;
        row.Node.RowKind = kind;
        row.Handler.Slot3 = RecordTabEvent;
        gHeard.clear();
        for (uint32_t event : {PAGE_EVENT_FOCUS_GAINED, PAGE_EVENT_FOCUS_LOST}) {
            uint32_t code = event;
            uint32_t value = event == PAGE_EVENT_FOCUS_GAINED ? 1 : 0;
            HandleGuiEvent(&row.Node, &code, &value);
        }
        uint32_t enter = ACTION_ENTER;
        HandleGuiEvent(&row.Node, &enter, nullptr);
        // The focus row hears 1 for gained, 0 for lost, then -1 for Enter; the apply row must hear
        // Enter alone.
        const std::vector<int64_t> expected =
            kind == ROW_KIND_FOCUS_ACTION ? std::vector<int64_t>{1, 0, -1} : std::vector<int64_t>{-1};
        EXPECT_EQ(gHeard, expected) << kind;
    }
}

TEST(FanPageProfileTest, AStoredProfileThatNamesNoneIsStandard)
{
    // 4 is the last profile kept as stored; 5 and the largest UINT32 both fall back to 0.
    const struct {
        UINT32 Stored;
        UINT32 Shown;
    } cases[] = {{0, 0}, {3, 3}, {4, 4}, {5, 0}, {0xFFFFFFFF, 0}};
    for (const auto& c : cases) {
        FAN_CURVE_TABLE table{};
        table.Profile = c.Stored;
        EXPECT_EQ(FanProfileOfTable(table), c.Shown) << c.Stored;
    }
}

} // namespace
