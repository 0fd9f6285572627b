// The profile page's own keys on the whole driver: Control+F2, which no hot key takes, saves the
// settings as text under the name typed, and Esc asks before the page closes.
#include <gtest/gtest.h>

#include "gui/framework/hot_keys.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "gui/pages/extras/oc_profile_page.h"
#include "tests/bench/front_end_host.h"
#include "tests/system/profile_item.h"

namespace {

constexpr VIRTUAL_TIME PAGE_TIMEOUT = 2 * TICKS_PER_SECOND;

bool DialogShown()
{
    return gConfirmDialogPage != nullptr && GetLastShownPage() == gConfirmDialogPage;
}

} // namespace

// One host per process: the driver's globals outlive a simulated firmware.
TEST(ProfileKeys, ControlF2SavesTheSettingsAsTextAndEscAsksBeforeLeaving)
{
    bench::CFrontEndHost host;
    CMemoryVolume& stick = host.Firmware().Files().AddUsbStick();
    ASSERT_TRUE(host.Start());
    ASSERT_TRUE(host.Enter());
    SetHotKeyHandler(HOT_KEY_FAN_PAGE, ChooseProfileItem);
    host.Press(SCAN_F6);
    ASSERT_TRUE(host.Scenario().RunUntil([] { return GetLastShownPage() == OcProfilePage(); }, PAGE_TIMEOUT));

    host.Press(ScanKey(SCAN_F2, EFI_LEFT_CONTROL_PRESSED));
    host.Scenario().Type(u"LIST");
    host.Press(CharKey(u'\r'));
    ASSERT_TRUE(host.Scenario().RunUntil(DialogShown, PAGE_TIMEOUT)) << "the save is reported";
    EXPECT_TRUE(stick.Exists(u"\\LIST_setting.txt"));
    host.Press(CharKey(u'\r'));
    ASSERT_EQ(GetLastShownPage(), OcProfilePage());

    // Esc asks; No stays on the page, Yes leaves it.
    host.Press(SCAN_ESC);
    ASSERT_TRUE(DialogShown());
    host.Press(SCAN_RIGHT);
    host.Press(CharKey(u'\r'));
    ASSERT_EQ(GetLastShownPage(), OcProfilePage());
    host.Press(SCAN_ESC);
    ASSERT_TRUE(DialogShown());
    host.Press(CharKey(u'\r'));
    EXPECT_EQ(OcProfilePage(), nullptr);
    EXPECT_TRUE(host.Leave());
}
