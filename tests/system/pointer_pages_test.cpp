// Pages used with the pointer alone, on the whole front end: what a drag or a click changes must be
// what the matching keys change.
#include <gtest/gtest.h>

#include "gui/pages/board/fan_page.h"
#include "reference/nvram/factory_settings.h"
#include "tests/bench/front_end_host.h"

namespace {

const CElement* ElementOf(GUI_NODE* page, UINT32 id)
{
    GUI_NODE* node = page != nullptr ? FindNodeById(page, id) : nullptr;
    return node != nullptr && node->Widget != nullptr ? node->Widget->GetElement() : nullptr;
}

bool IsActive(GUI_NODE* page, UINT32 id)
{
    GUI_NODE* node = FindNodeById(page, id);
    return node != nullptr && node->Widget != nullptr && node->Widget->GetState() == STATE_ACTIVE;
}

void Click(bench::CFrontEndHost& host, const CElement* e)
{
    host.Click(*e);
    host.Scenario().RunFor(TICKS_PER_SECOND / 2);
}

void Drag(bench::CFrontEndHost& host, const CElement* e, INT32 dx, INT32 dy)
{
    constexpr int STEPS = 6;
    const INT32 x = e->GetScreenX() + e->GetWidth() / 2;
    const INT32 y = e->GetScreenY() + e->GetHeight() / 2;
    host.Point(x, y);
    host.Point(x, y, POINTER_CODE_PRIMARY_HELD);
    for (int step = 1; step <= STEPS; ++step) {
        host.Point(x + dx * step / STEPS, y + dy * step / STEPS, POINTER_CODE_PRIMARY_HELD);
    }
    host.Point(x + dx, y + dy);
    host.Scenario().RunFor(TICKS_PER_SECOND / 2);
}

constexpr UINT32 MANUAL_BUTTON = 0xA815;
constexpr UINT32 UNDO_BUTTON = 0xA819;
constexpr UINT32 APPLY_BUTTON = 0xA848;
constexpr UINT32 MIDDLE_POINT = 0xE003;

} // namespace

// One host per process: the driver's globals outlive a simulated firmware.
TEST(PointerPages, ADraggedFanPointCanBeUndoneOrApplied)
{
    bench::CFrontEndHost host;
    ASSERT_TRUE(host.Start());
    // The board's fan curves, so that the manual curve has points to drag.
    ASSERT_EQ(SeedFactorySettings(), EFI_SUCCESS);
    ASSERT_TRUE(host.Enter());
    host.Press(SCAN_F6);
    ASSERT_EQ(GetLastShownPage(), gFanPage);
    const CElement* manual = ElementOf(gFanPage, MANUAL_BUTTON);
    ASSERT_NE(manual, nullptr);
    Click(host, manual);
    EXPECT_FALSE(IsActive(gFanPage, UNDO_BUTTON));
    const CElement* point = ElementOf(gFanPage, MIDDLE_POINT);
    ASSERT_NE(point, nullptr);
    ASSERT_TRUE(point->IsVisible());
    const INT32 before = point->GetY();
    Drag(host, point, 0, -40);
    ASSERT_NE(point->GetY(), before);
    EXPECT_TRUE(IsActive(gFanPage, UNDO_BUTTON));
    EXPECT_TRUE(IsActive(gFanPage, APPLY_BUTTON));
    Click(host, ElementOf(gFanPage, UNDO_BUTTON));
    EXPECT_EQ(point->GetY(), before);
    EXPECT_FALSE(IsActive(gFanPage, UNDO_BUTTON));
    EXPECT_FALSE(IsActive(gFanPage, APPLY_BUTTON));
    // Opened again in Manual: the fan tab holds the focus, the points show inactive and stay where
    // they are when dragged. Enter on the tab takes the focus to the profile, and then they move.
    host.Press(SCAN_ESC);
    host.Press(SCAN_F6);
    ASSERT_EQ(GetLastShownPage(), gFanPage);
    point = ElementOf(gFanPage, MIDDLE_POINT);
    ASSERT_NE(point, nullptr);
    EXPECT_FALSE(IsActive(gFanPage, MIDDLE_POINT));
    const INT32 resting = point->GetY();
    Drag(host, point, 0, -40);
    EXPECT_EQ(point->GetY(), resting);
    EXPECT_FALSE(IsActive(gFanPage, UNDO_BUTTON));
    host.Press(u'\r');
    EXPECT_TRUE(IsActive(gFanPage, MIDDLE_POINT));
    Drag(host, point, 0, -40);
    EXPECT_NE(point->GetY(), resting);
    EXPECT_TRUE(IsActive(gFanPage, UNDO_BUTTON));
    EXPECT_TRUE(IsActive(gFanPage, APPLY_BUTTON));
    host.Press(SCAN_ESC);
    EXPECT_TRUE(host.Leave());
}
