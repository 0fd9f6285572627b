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
#include "vendor/post_services_override.h"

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

namespace {

// A display override that takes every call and shows nothing of its own.
struct OVERRIDE_LOG {
    int Calls = 0;
    int EngineValues = 0;
};
OVERRIDE_LOG gOverride;
constexpr EFI_STATUS OVERRIDE_ANSWER = EFI_ALREADY_STARTED;

EFI_STATUS Taken()
{
    ++gOverride.Calls;
    return OVERRIDE_ANSWER;
}

EFI_STATUS EFIAPI TakeMessageBox(const CHAR16*, const CHAR16*, UINT8, UINT8*)
{
    return Taken();
}
EFI_STATUS EFIAPI TakeSetupBar(UINT64, UINT64, UINT64, UINT64, UINT64)
{
    return Taken();
}
EFI_STATUS EFIAPI TakeDrawBar()
{
    return Taken();
}
EFI_STATUS EFIAPI TakeInfoBox(const CHAR16*, const CHAR16*, UINT64, EFI_EVENT*)
{
    return Taken();
}
EFI_STATUS EFIAPI TakePopupMenu(EFI_HII_HANDLE, UINT16, UINT16, void*, UINT16, UINT16*)
{
    return Taken();
}
EFI_STATUS EFIAPI TakeMessageBoxEx(const CHAR16*, const CHAR16*, const CHAR16*, UINT32, UINT8, const UINT16*, UINT16,
                                   const void*, UINT16, UINT8*, void*)
{
    return Taken();
}
EFI_STATUS EFIAPI TakeProgressBox(UINT8, const CHAR16*, const CHAR16*, const CHAR16*, UINT64, void**, void*)
{
    return Taken();
}
EFI_STATUS EFIAPI TakeTextEntryBox(EFI_HII_HANDLE, UINT16, void*, UINT16, void*)
{
    return Taken();
}
EFI_STATUS EFIAPI KeepSystemTable(EFI_HANDLE, EFI_SYSTEM_TABLE*)
{
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI KeepEngineValue(UINT64, UINT64, void*, void*)
{
    ++gOverride.EngineValues;
    return EFI_SUCCESS;
}

ZUL_POST_SERVICES_OVERRIDE_PROTOCOL gDisplay = {
    .MessageBox = TakeMessageBox,
    .SetupProgressBar = TakeSetupBar,
    .DrawProgressBar = TakeDrawBar,
    .TimedInfoBox = TakeInfoBox,
    .PopupMenu = TakePopupMenu,
    .MessageBoxEx = TakeMessageBoxEx,
    .ProgressBox = TakeProgressBox,
    .TextEntryBox = TakeTextEntryBox,
    .SetImageAndSystemTable = KeepSystemTable,
    .SetEngineValue = KeepEngineValue,
};

} // namespace

TEST_F(PostServices, WithADisplayOverrideTheBoxesAreItsOwnAndNothingIsDrawn)
{
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &ZUL_POST_SERVICES_OVERRIDE_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                            &gDisplay),
              EFI_SUCCESS);
    gPostState = POST_STATE_POST_WAIT;
    UINT8 button = 0;
    UINT16 item = 0;
    EFI_EVENT event = nullptr;
    void* box = nullptr;
    const EFI_STATUS answers[] = {
        gPostServices.ShowPostMessageBox(u"t", u"m", 0, &button),
        gPostServices.SetupPostProgressBar(0, 0, 100, 10, 4),
        gPostServices.DrawPostProgressBar(),
        gPostServices.ShowTimedInfoBox(u"t", u"m", 1, &event),
        gPostServices.ShowPostPopupMenu(nullptr, 1, 2, nullptr, 0, &item),
        gPostServices.ShowPostMessageBoxEx(u"t", u"m", nullptr, 0, 0, nullptr, 0, nullptr, 0, &button, nullptr),
        gPostServices.ShowProgressBox(0, u"t", u"m", nullptr, 50, &box, nullptr),
        gPostServices.ShowPostTextEntryBox(nullptr, 1, nullptr, 0, nullptr),
    };
    for (size_t i = 0; i < std::size(answers); ++i) {
        EXPECT_EQ(answers[i], OVERRIDE_ANSWER) << "call " << i;
    }
    EXPECT_EQ(gOverride.Calls, int(std::size(answers)));
    EXPECT_GT(gOverride.EngineValues, 0) << "the override learns the engine's values";
    EXPECT_TRUE(mFirmware.Console().Transcript().empty());
    gPostState = POST_STATE_INITIAL;
}
