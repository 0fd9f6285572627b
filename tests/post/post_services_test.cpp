// The POST-services table as another driver calls it: cursor, progress bar, state and the
// checks before the display slots do any work.
#include <gtest/gtest.h>

#include "efi_globals.h"
#include "engine/hooks/hooks.h"
#include "engine/setup_data/setup_data.h"
#include "post/boot/boot_flow.h"
#include "post/boot/boot_menu.h"
#include "post/console/post_screen.h"
#include "post/post_control.h"
#include "post/post_services.h"
#include "post/post_state.h"
#include "post/services/progress_bar.h"
#include "tests/simulator/simulated_firmware.h"
#include "textui/screen/screen_buffer.h"

namespace {

class PostServices : public testing::Test {
protected:
    void SetUp() override
    {
        gScreenColumns = 100;
        gScreenRows = 31;
        gPostProgressBar = &mBar;
    }
    void TearDown() override { gPostProgressBar = nullptr; }

    CSimulatedFirmware mFirmware;
    POST_PROGRESS_BAR mBar{};
};

} // namespace

TEST_F(PostServices, TheCursorStaysOnTheScreen)
{
    EXPECT_EQ(gPostServices.SetPostCursor(200, 50), EFI_UNSUPPORTED);
    ASSERT_EQ(gPostServices.SetPostCursor(90, 30), EFI_SUCCESS);
    UINT64 column = 0;
    UINT64 row = 0;
    ASSERT_EQ(gPostServices.GetPostCursor(&column, &row), EFI_SUCCESS);
    EXPECT_EQ(column, 90u);
    EXPECT_EQ(row, 30u);
    // The screen shrank under the stored cursor.
    gScreenColumns = 80;
    gScreenRows = 25;
    ASSERT_EQ(gPostServices.GetPostCursor(&column, &row), EFI_SUCCESS);
    EXPECT_EQ(column, 79u);
    EXPECT_EQ(row, 24u);
    EXPECT_EQ(gPostServices.GetPostCursor(nullptr, &row), EFI_INVALID_PARAMETER);
}

TEST_F(PostServices, TheProgressBarGrowsInWholeSteps)
{
    EXPECT_EQ(gPostServices.DrawPostProgressBar(), EFI_UNSUPPORTED); // not set up yet
    EXPECT_EQ(gPostServices.SetupPostProgressBar(10, 10, 100, 10, 0), EFI_INVALID_PARAMETER);
    ASSERT_EQ(gPostServices.SetupPostProgressBar(10, 10, 100, 10, 3), EFI_SUCCESS);
    EXPECT_EQ(mBar.Width, 99u);
    EXPECT_EQ(mBar.StepWidth, 33u);
    mBar.ScreenReady = 1;
    bool drawn[4] = {};
    for (bool& d : drawn) {
        d = AdvanceProgressBar(mBar);
    }
    EXPECT_TRUE(drawn[0] && drawn[1] && drawn[2]);
    EXPECT_FALSE(drawn[3]); // 132 is past the bar
}

TEST_F(PostServices, DisplaySlotsCheckBeforeTheyWork)
{
    gPostState = POST_STATE_INITIAL;
    UINT16 selection = 0;
    EXPECT_EQ(gPostServices.ShowPostPopupMenu(nullptr, 1, 2, nullptr, 0, &selection), EFI_NOT_READY);
    EXPECT_EQ(gPostServices.ShowPostTextEx(u"text", 0), EFI_UNSUPPORTED);
    EXPECT_EQ(gPostServices.ShowPostTextEx(u"text", 2), EFI_UNSUPPORTED);
    gPostState = POST_STATE_POST_WAIT;
    EXPECT_EQ(gPostServices.QueryPostState(0, 0, 0, 0), POST_STATE_POST_WAIT);
    UINT8 attribute = 0;
    ASSERT_EQ(gPostServices.SetPostTextAttribute(0x1F), EFI_SUCCESS);
    ASSERT_EQ(gPostServices.GetPostTextAttribute(&attribute), EFI_SUCCESS);
    EXPECT_EQ(attribute, 0x1F);
    // Without console output nothing is drawn.
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
    gST->ConOut = nullptr;
    UINT8 button = 0;
    EXPECT_EQ(gPostServices.ShowPostMessageBox(u"t", u"m", 0, &button), EFI_NOT_READY);
    gST->ConOut = out;
}

// The engine's own handlers in the board's hook table: a legacy boot that returns forgets the
// last boot, and a boot from the boot menu leaves its marker before the entry boots.
TEST_F(PostServices, TheBootHooksLeaveTheirMarkers)
{
    UINT8 last = 1;
    ASSERT_EQ(gRT->SetVariable(LAST_BOOT_NAME, &BOOT_MARKER_VARIABLE_GUID, EFI_VARIABLE_NV_BS, sizeof(last), &last),
              EFI_SUCCESS);
    RunHook(HOOK_AFTER_LEGACY_BOOT, EmptyMethod);
    UINTN size = 0;
    EXPECT_EQ(gRT->GetVariable(LAST_BOOT_NAME, &BOOT_MARKER_VARIABLE_GUID, nullptr, &size, nullptr), EFI_NOT_FOUND);
    EXPECT_EQ(ForgetLastBoot(), EFI_NOT_FOUND) << "nothing left to delete";

    gEnterSetupRequested = 1; // the menu's setup entry was chosen: nothing boots
    RunHook(HOOK_BOOT_MENU_SELECTION, BootSelectedMenuEntry);
    gEnterSetupRequested = 0;
    UINT32 marker = 0;
    UINT32 attributes = 0;
    size = sizeof(marker);
    ASSERT_EQ(gRT->GetVariable(BBS_POPUP_CALLED_NAME, &BOOT_MARKER_VARIABLE_GUID, &attributes, &size, &marker),
              EFI_SUCCESS);
    EXPECT_EQ(marker, BBS_POPUP_CALLED_VALUE);
    EXPECT_EQ(attributes, EFI_VARIABLE_BOOTSERVICE_ACCESS);
}

TEST_F(PostServices, TheTextScreenNeverOutgrowsTheConsoleOnEitherAxis)
{
    struct CASE {
        const char* What;
        SIM_TEXT_MODE Console;
        UINT64 Columns;
        UINT64 Rows;
    };
    const CASE cases[] = {
        {"smaller both ways", {80, 25}, 80, 25},
        {"narrower but taller", {80, 50}, 80, 31},
        {"wider but shorter", {128, 25}, 100, 25},
        {"larger both ways", {128, 40}, 100, 31},
    };
    for (const CASE& c : cases) {
        mFirmware.Console().SetModes({c.Console});
        gScreenColumns = 100;
        gScreenRows = 31;
        LimitScreenToConsole();
        EXPECT_EQ(gScreenColumns, c.Columns) << c.What;
        EXPECT_EQ(gScreenRows, c.Rows) << c.What;
    }
}
