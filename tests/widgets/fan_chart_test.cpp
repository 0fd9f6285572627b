// The fan curve chart: the constraints that keep a dragged curve a rising staircase, the tooltip's
// reading, and the manual curve that the page keeps or reverts.
#include <array>
#include <vector>

#include "gui/widgets/containers/fan_curve_chart.h"
#include "tests/widgets/widget_fixture.h"

namespace {

int gEnds = 0;

void CountEnds(void*, uint32_t* code, void*)
{
    gEnds += *code == GUI_EVENT_ACTIVATE ? 1 : 0;
}

} // namespace

class FanChartTest : public CWidgetTest {
protected:
    CFanCurveChart* MakeChart(size_t points)
    {
        gEnds = 0;
        CFanCurveChart* chart = CFanCurveChart::Create(Page());
        chart->GetElement()->SetWidth(CFanCurveChart::PLOT_WIDTH);
        chart->GetElement()->SetHeight(CFanCurveChart::PLOT_HEIGHT);
        chart->SetCommandHandler(CountEnds, &m_data);
        std::array<uint8_t, FAN_CURVE_BLOCK_SIZE> block{};
        chart->SetBlock(block.data());
        static constexpr int32_t TEMPERATURES[] = {20, 35, 50, 65, 80, 90};
        for (size_t i = 0; i < points; ++i) {
            CContainer* point = CContainer::Create(chart->GetContentElement());
            point->GetElement()->SetWidth(10);
            point->GetElement()->SetHeight(10);
            point->GetElement()->SetX(CFanCurveChart::XOfTemperature(TEMPERATURES[i]));
            point->GetElement()->SetY(200 - static_cast<int32_t>(i) * 30);
            chart->GetContentElement()->NotifyChildAdded(point->GetElement());
        }
        chart->SetFanMode(FAN_MODE_MANUAL);
        return chart;
    }

    // What the drag tracker does to the point the user holds.
    static void Drag(CElement* point, int32_t x, int32_t y)
    {
        point->BringToFront();
        point->SetX(x);
        point->SetY(y);
    }

    int m_data = 0;
};

TEST_F(FanChartTest, PositionsAndReadingsConvertBothWays)
{
    EXPECT_EQ(CFanCurveChart::TemperatureOf(0), 0);
    EXPECT_EQ(CFanCurveChart::TemperatureOf(495), 100);
    EXPECT_EQ(CFanCurveChart::XOfTemperature(50), 248);
    EXPECT_EQ(CFanCurveChart::TemperatureOf(248), 50);
    EXPECT_EQ(CFanCurveChart::DutyOf(0), 100);
    EXPECT_EQ(CFanCurveChart::DutyOf(246), 0);
    EXPECT_EQ(CFanCurveChart::DutyOf(98), 60);
}

TEST_F(FanChartTest, ADraggedPointKeepsItsDistanceAndLiftsThePointsAfterIt)
{
    CFanCurveChart* chart = MakeChart(5);
    ASSERT_EQ(chart->PointCount(), 5U);
    EXPECT_FALSE(chart->Point(0)->IsVisible());
    EXPECT_TRUE(chart->Point(2)->IsVisible());
    CElement* second = chart->Point(1);
    CElement* middle = chart->Point(2);
    // Onto its left neighbour: it stays 5 degrees to the right of it.
    Drag(middle, second->GetX(), middle->GetY());
    EXPECT_EQ(CFanCurveChart::TemperatureOf(middle->GetX()), CFanCurveChart::TemperatureOf(second->GetX()) + 5);
    // Above its right neighbour: that one is lifted with it; the left one is not pulled down.
    Drag(middle, middle->GetX(), 98);
    EXPECT_EQ(chart->Point(3)->GetY(), 98);
    EXPECT_EQ(second->GetY(), 170);
    EXPECT_EQ(chart->GetTooltipText(), u"Temperature: 40\u00B0C\nFan Power Duty: 60%");
    // Below the hidden first point: no lower than it.
    Drag(middle, middle->GetX(), 400);
    EXPECT_EQ(middle->GetY(), chart->Point(0)->GetY());
    chart->EndDrag();
    EXPECT_TRUE(chart->WasDragged());
    EXPECT_EQ(gEnds, 1);
}

TEST_F(FanChartTest, TheManualCurveTakesFivePointsAndRevertsToThem)
{
    CFanCurveChart* chart = MakeChart(6);
    chart->CommitPoints();
    FAN_CURVE_POINTS_XY kept{};
    ASSERT_TRUE(chart->GetBlock().ReadCurve(FAN_MODE_MANUAL, kept));
    EXPECT_EQ(kept.X[4], chart->Point(4)->GetX());
    EXPECT_EQ(kept.Y[0], chart->Point(0)->GetY());
    // The bytes after the manual curve are carried along unchanged.
    EXPECT_EQ(chart->GetBlock().Read32(CFanCurveBlock::CURVE_AT[FAN_MODE_MANUAL] + sizeof(kept)), 0U);
    Drag(chart->Point(2), chart->Point(2)->GetX(), 20);
    chart->RevertPoints();
    EXPECT_EQ(chart->Point(2)->GetY(), kept.Y[2]);
    EXPECT_EQ(chart->Point(3)->GetY(), kept.Y[3]);
    EXPECT_FALSE(chart->WasDragged());

    // Fewer than five points: nothing holds the drag, and nothing breaks.
    CFanCurveChart* short_ = MakeChart(3);
    Drag(short_->Point(1), 0, 300);
    EXPECT_EQ(short_->Point(1)->GetX(), 0);
    RunFrameWork(GetEventContext());
}

TEST_F(FanChartTest, TheManualModeDrawsTheKeptCurveUnderTheLiveOne)
{
    constexpr ARGB BACKDROP = 0xFF000000;
    constexpr int32_t WIDTH = 150;
    constexpr int32_t HEIGHT = 110;
    // The kept manual curve is all zeros and runs along the top edge; the live points rise to Y 20,
    // which the last leg holds to the right edge.
    auto build = [&](uint8_t firstPointFlag) {
        CFanCurveChart* chart = CFanCurveChart::Create(Page());
        chart->GetElement()->SetWidth(WIDTH);
        chart->GetElement()->SetHeight(HEIGHT);
        chart->GetElement()->SetBackgroundColour(BACKDROP);
        std::array<uint8_t, FAN_CURVE_BLOCK_SIZE> block{};
        block[CFanCurveBlock::FLAG_AT] = firstPointFlag;
        chart->SetBlock(block.data());
        for (int32_t i = 0; i < 5; ++i) {
            CContainer* point = CContainer::Create(chart->GetContentElement());
            point->GetElement()->SetX(10 + 20 * i);
            point->GetElement()->SetY(100 - 20 * i);
            chart->GetContentElement()->NotifyChildAdded(point->GetElement());
        }
        chart->SetFanMode(FAN_MODE_MANUAL);
        RunFrame();
        return chart;
    };
    const CBitmap& screen = *GetCompositor().GetScreenBitmap();
    CFanCurveChart* plain = build(0);
    EXPECT_EQ(screen.PixelAt(WIDTH / 2, 0), CFanCurveChart::KEPT_CURVE_COLOUR);
    EXPECT_EQ(screen.PixelAt(120, 20), CFanCurveChart::LIVE_CURVE_COLOUR);
    EXPECT_EQ(screen.PixelAt(15, HEIGHT - 1), BACKDROP);
    // With the first-point flag both curves start along the bottom edge below the second point.
    plain->GetElement()->RemoveFromParent();
    build(1);
    EXPECT_EQ(screen.PixelAt(15, HEIGHT - 1), CFanCurveChart::LIVE_CURVE_COLOUR);
}
