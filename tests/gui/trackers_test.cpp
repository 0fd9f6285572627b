// Drag, resize and fling: what the trackers do with the pointer moves they receive.
#include <gtest/gtest.h>

#include "gui/framework/trackers.h"
#include "tests/gui/framework_fixture.h"

namespace {

class CTrackerTest : public CFrameworkTest {
protected:
    void SetUp() override
    {
        CFrameworkTest::SetUp();
        m_box = AddBox(Page(), 10, 10, 20, 20, 0xFF00FF00);
    }

    void PressAt(int32_t x, int32_t y)
    {
        GetEventContext().PointerX = x;
        GetEventContext().PointerY = y;
    }

    // Moves the pointer as the event loop would, with some counter time between the moves.
    void MoveTo(IPointerReceiver& receiver, int32_t x, int32_t y)
    {
        gTestCounter += 1000;
        PressAt(x, y);
        receiver.OnPointerMove(x, y, 0);
    }

    CElement* m_box = nullptr;
};

} // namespace

TEST_F(CTrackerTest, DragFollowsThePointerWithinItsLimitsAndMeasuresOnlyRealFlicks)
{
    CDragTracker drag;
    drag.Element = m_box;
    drag.MaximumX = 50;
    PressAt(15, 15);
    drag.Press();
    EXPECT_TRUE(drag.IsActive());
    MoveTo(drag, 25, 20);
    EXPECT_EQ(m_box->GetX(), 20);
    EXPECT_EQ(m_box->GetY(), 15);
    MoveTo(drag, 95, 20);
    EXPECT_EQ(m_box->GetX(), 50);
    // Four moves are too few for a velocity.
    MoveTo(drag, 100, 20);
    drag.Release();
    EXPECT_FALSE(drag.IsActive());
    EXPECT_EQ(drag.ReleaseVelocityX(), 0);

    // However fast, a drag that ends near its press is a tap.
    PressAt(15, 15);
    drag.Press();
    for (int32_t x : {60, 100, 60, 30, 20, 18}) {
        MoveTo(drag, x, 15);
    }
    drag.Release();
    EXPECT_EQ(drag.ReleaseVelocityX(), 0);

    PressAt(15, 15);
    drag.Press();
    for (int32_t x : {20, 30, 40, 50, 60, 70}) {
        MoveTo(drag, x, 15);
    }
    drag.Release();
    EXPECT_GT(drag.ReleaseVelocityX(), 0);
    EXPECT_EQ(drag.ReleaseVelocityY(), 0);
}

TEST_F(CTrackerTest, ResizeChangesTheSizeOnItsAxesOnly)
{
    CResizeTracker resize;
    resize.Element = m_box;
    resize.Mode = TRACK_HORIZONTAL;
    resize.MinimumWidth = 8;
    PressAt(30, 30);
    resize.Press();
    MoveTo(resize, 45, 50);
    EXPECT_EQ(m_box->GetWidth(), 35);
    EXPECT_EQ(m_box->GetHeight(), 20);
    MoveTo(resize, 0, 50);
    EXPECT_EQ(m_box->GetWidth(), 8);
    resize.Release();
    MoveTo(resize, 60, 50);
    EXPECT_EQ(m_box->GetWidth(), 8);
}

TEST_F(CTrackerTest, FlingComesToRestWhereTheDecelerationStopsItOnTheGrid)
{
    CKineticScroller scroller(TRACK_HORIZONTAL);
    scroller.SetElement(m_box);
    struct CASE {
        double Velocity;
        int32_t Start;
        int32_t Grid;
        int32_t End;
        uint32_t Duration;
    };
    const CASE cases[] = {
        {1400, 0, 0, 700, 1000},      // one second to rest, 700 pixels on
        {280, 0, 0, 28, 500},         // a slow flick still glides for half a second
        {1400, -451, 100, 200, 1000}, // 249 snaps down
        {1400, -450, 100, 300, 1000}, // 250 snaps up
        {-1400, 0, 100, -700, 1000},
    };
    for (const CASE& c : cases) {
        scroller.SnapGridX = c.Grid;
        scroller.PlanFling(c.Velocity, 0, c.Start, 0);
        EXPECT_EQ(scroller.FlingEndX(), c.End) << c.Velocity << " from " << c.Start;
        EXPECT_EQ(scroller.FlingDuration(), c.Duration);
    }
    scroller.MaximumX = 100;
    scroller.SnapGridX = 0;
    scroller.PlanFling(1400, 0, 0, 0);
    scroller.OnAnimationProgress(0, 0.5);
    EXPECT_EQ(m_box->GetX(), 100);
    EXPECT_EQ(m_box->GetY(), 10);
}
