// The POST hot keys on the simulated firmware's keyboard: which keys ask for setup or the boot
// menu, and that only the first key of a poll counts.
#include <gtest/gtest.h>

#include "board/post/post_hot_keys.h"
#include "efi_globals.h"
#include "post/boot/boot_flow.h"
#include "tests/simulator/simulated_firmware.h"
#include "vendor/key_code.h"

namespace {

// The console's own key queue, read through the vendor key-code protocol as the board offers it.
EFI_STATUS EFIAPI ReadVendorKey(VENDOR_KEY_CODE_PROTOCOL*, VENDOR_KEY_RECORD* record)
{
    *record = {};
    EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* input = CSimulatedFirmware::Current().Console().InputEx();
    return input->ReadKeyStrokeEx(input, &record->Key);
}
EFI_STATUS EFIAPI ResetVendorKeys(VENDOR_KEY_CODE_PROTOCOL*, BOOLEAN)
{
    return EFI_SUCCESS;
}

VENDOR_KEY_CODE_PROTOCOL gKeyCode = {ResetVendorKeys, ReadVendorKey, nullptr};

class PostHotKeys : public testing::Test {
protected:
    void SetUp() override
    {
        EFI_HANDLE input = mFirmware.Console().InputHandle();
        ASSERT_EQ(
            gBS->InstallProtocolInterface(&input, &VENDOR_KEY_CODE_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &gKeyCode),
            EFI_SUCCESS);
    }

    void Poll()
    {
        gEnterSetupRequested = 0;
        gBootFlow = 0;
        (void)PollPostHotKeys(0, 0);
    }

    CSimulatedFirmware mFirmware;
};

} // namespace

TEST_F(PostHotKeys, SetupAndBootMenuKeys)
{
    struct CASE {
        const char* What;
        SIM_KEY Key;
        UINT8 Setup;
        UINT32 Flow;
    };
    const CASE cases[] = {
        {"Del", ScanKey(SCAN_DELETE), 1, 0}, {"F2", ScanKey(SCAN_F2), 1, 0},
        {"'.'", CharKey(u'.'), 1, 0},        {"Ctrl+Del", ScanKey(SCAN_DELETE, EFI_LEFT_CONTROL_PRESSED), 0, 0},
        {"F8", ScanKey(SCAN_F8), 0, 6},      {"a letter", CharKey(u'x'), 0, 0},
    };
    for (const CASE& c : cases) {
        mFirmware.Console().Press(c.Key);
        Poll();
        EXPECT_EQ(gEnterSetupRequested, c.Setup) << c.What;
        EXPECT_EQ(gBootFlow, c.Flow) << c.What;
    }
}

TEST_F(PostHotKeys, OnlyTheFirstKeyOfAPollCounts)
{
    mFirmware.Console().Press(ScanKey(SCAN_F8));
    mFirmware.Console().Press(ScanKey(SCAN_DELETE));
    Poll();
    EXPECT_EQ(gBootFlow, 6u);
    EXPECT_EQ(gEnterSetupRequested, 0);
    // The dropped key does not come back at the next poll.
    Poll();
    EXPECT_EQ(gEnterSetupRequested, 0);
}
