// The POST hot keys on the simulated firmware's keyboard: which keys ask for setup or the boot
// menu, and that only the first key of a poll counts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/post/post_hot_keys.h"
#include "efi_globals.h"
#include "engine/library/nvram.h"
#include "post/boot/boot_flow.h"
#include "post/boot/boot_options.h"
#include "post/boot/hot_keys.h"
#include "tests/post/console_key_code.h"
#include "tests/simulator/simulated_firmware.h"
#include "vendor/key_code.h"

namespace {

VENDOR_KEY_CODE_PROTOCOL gKeyCode = MakeConsoleKeyCode();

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

namespace {

using BYTES = std::vector<UINT8>;

// An active option named after its number, with a path of one file node.
BYTES BootOptionValue(UINT16 number)
{
    BYTES b = {0x01, 0, 0, 0, 0x0C, 0x00, UINT8('0' + number), 0, 0, 0};
    b.insert(b.end(), {0x04, 0x04, 0x08, 0x00, 'X', 0, 0, 0, 0x7F, 0xFF, 0x04, 0x00});
    return b;
}

// A Key#### value of one key for the option, with the CRC of the option's value as it is now
// (or a stale one).
BYTES KeyValue(UINT16 option, UINT32 modifiers, CHAR16 key, bool stale)
{
    BYTES boot = BootOptionValue(option);
    UINT32 crc = 0;
    EXPECT_EQ(gBS->CalculateCrc32(boot.data(), boot.size(), &crc), EFI_SUCCESS);
    if (stale) {
        crc ^= 1;
    }
    const UINT32 keyData = (1u << 30) | modifiers;
    BYTES b(10);
    std::memcpy(b.data(), &keyData, 4);
    std::memcpy(b.data() + 4, &crc, 4);
    std::memcpy(b.data() + 8, &option, 2);
    b.insert(b.end(), {0, 0, UINT8(key), UINT8(key >> 8)});
    return b;
}

void PutGlobal(const CHAR16* name, const BYTES& value)
{
    ASSERT_EQ(gRT->SetVariable(name, &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, value.size(),
                               const_cast<UINT8*>(value.data())),
              EFI_SUCCESS);
}

constexpr UINT32 KEY_DATA_CONTROL = 1u << 9;
constexpr UINT32 KEY_DATA_ALT = 1u << 10;

} // namespace

TEST_F(PostHotKeys, KeyOptionsBootTheirOptionWithTheirModifiers)
{
    for (UINT16 number : {3, 4, 5}) {
        CHAR16 name[] = u"Boot0000";
        name[7] = CHAR16(u'0' + number);
        PutGlobal(name, BootOptionValue(number));
    }
    PutGlobal(u"Key0001", KeyValue(3, 0, u'b', false));
    PutGlobal(u"Key0002", KeyValue(4, KEY_DATA_CONTROL | KEY_DATA_ALT, u'x', false));
    PutGlobal(u"Key0003", KeyValue(5, 0, u'z', true));
    ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);
    ASSERT_EQ(gHotKeyOptions.size(), 2u) << "the key of a changed option is not loaded";
    EXPECT_EQ(gHotKeyOptions[1].ShiftState, 0x8000003Cu);

    struct CASE {
        const char* What;
        SIM_KEY Key;
        UINT32 Flow;
        UINT64 Option;
    };
    const CASE cases[] = {
        {"a plain key", CharKey(u'b'), 10, 3},
        {"its modifiers, either side", CharKey(u'x', EFI_LEFT_CONTROL_PRESSED | EFI_RIGHT_ALT_PRESSED), 10, 4},
        {"without its modifiers", CharKey(u'x'), 0, ~UINT64(0)},
        {"a stale key", CharKey(u'z'), 0, ~UINT64(0)},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.What);
        gHotKeyBootOption = ~UINT64(0);
        mFirmware.Console().Press(c.Key);
        Poll();
        EXPECT_EQ(gBootFlow, c.Flow);
        EXPECT_EQ(gHotKeyBootOption, c.Option);
    }
    gBootFlow = 0;
}

namespace {

// The variable that the board's flow table and the operating system leave for the next POST.
constexpr EFI_GUID BOOT_FLOW_VARIABLE_GUID = {
    0xEF152FB4, 0x7B2F, 0x427D, {0xBD, 0xB4, 0x7E, 0x0A, 0x05, 0x82, 0x6E, 0x64}};
constexpr UINT8 KEYBOARD_BYTE_WAITING = 0x01;
constexpr UINT8 KEYBOARD_INPUT_BUSY = 0x02;
constexpr VIRTUAL_TIME GRACE = 1'000 * TICKS_PER_MILLISECOND;

} // namespace

// The fast flow has no wait, so a key typed before it is given a second, and only then.
TEST_F(PostHotKeys, AKeyTypedBeforeTheFastFlowIsStillSeen)
{
    struct CASE {
        const char* What;
        UINT32 Flow;
        UINT8 Status;
        UINT8 SetupAlready;
        bool Read;
    };
    const CASE cases[] = {
        {"fast flow, a byte waiting", 7, KEYBOARD_BYTE_WAITING | KEYBOARD_INPUT_BUSY, 0, true},
        {"fast flow, nothing waiting", 7, KEYBOARD_INPUT_BUSY, 0, false},
        {"normal flow, a byte waiting", 0, KEYBOARD_BYTE_WAITING, 0, false},
        {"setup already requested", 7, KEYBOARD_BYTE_WAITING, 1, false},
    };
    for (const CASE& c : cases) {
        UINT32 flow = c.Flow;
        ASSERT_EQ(gRT->SetVariable(u"BootFlow", &BOOT_FLOW_VARIABLE_GUID, EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(flow),
                                   &flow),
                  EFI_SUCCESS);
        const UINT8 status = c.Status;
        mFirmware.Hardware().SetPortReader(0x64, [status](UINT16, HARDWARE_ACCESS_WIDTH) { return status; });
        const size_t codes = mFirmware.Hardware().PostCodes().size();
        mFirmware.Console().Press(ScanKey(SCAN_DELETE));
        gEnterSetupRequested = c.SetupAlready;
        gBootFlow = 0;
        const VIRTUAL_TIME before = mFirmware.Now();

        ReadKeyTypedBeforeFastFlow();

        const std::vector<UINT8>& written = mFirmware.Hardware().PostCodes();
        if (c.Read) {
            EXPECT_EQ(gEnterSetupRequested, 1) << c.What;
            ASSERT_EQ(written.size(), codes + 1) << c.What;
            EXPECT_EQ(written.back(), status) << c.What << ": the status goes to the POST-code port";
            EXPECT_GE(mFirmware.Now() - before, GRACE) << c.What;
        } else {
            EXPECT_EQ(gEnterSetupRequested, c.SetupAlready) << c.What;
            EXPECT_EQ(written.size(), codes) << c.What;
            EXPECT_LT(mFirmware.Now() - before, GRACE) << c.What;
        }
        Poll(); // empties the queue for the next case
    }
}
