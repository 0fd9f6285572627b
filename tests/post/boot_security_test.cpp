// A boot image that the security policy refuses: the user is told in a box, and the boot flow
// goes on once it is answered. A setup that cannot start does not keep the machine from booting.
#include <gtest/gtest.h>

#include <vector>

#include "engine/library/nvram.h"
#include "engine/strings/hii_strings.h"
#include "post/boot/boot_flow.h"
#include "post/boot/boot_options.h"
#include "post/boot/launch.h"
#include "post/post_state.h"
#include "tests/engine/engine_fixture.h"
#include "tests/post/console_key_code.h"
#include "tests/simulator/scenario.h"
#include "textui/screen/screen_buffer.h"
#include "vendor/key_code.h"

namespace {

using BYTES = std::vector<UINT8>;

BYTES FilePathOption(const std::u16string& file)
{
    BYTES path = {0x04, 0x04, UINT8(4 + (file.size() + 1) * 2), 0x00};
    for (CHAR16 c : file) {
        path.push_back(UINT8(c));
        path.push_back(UINT8(c >> 8));
    }
    path.insert(path.end(), {0, 0, 0x7F, 0xFF, 0x04, 0x00});
    BYTES option = {0x01, 0, 0, 0, UINT8(path.size()), 0, 'S', 0, 0, 0};
    option.insert(option.end(), path.begin(), path.end());
    return option;
}

VENDOR_KEY_CODE_PROTOCOL gKeyCode = MakeConsoleKeyCode();

class BootSecurity : public CEngineTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
        InitPlatformLanguages(); // as the POST flow does before it boots
        gScreenColumns = 80;
        gScreenRows = 25;
        ASSERT_EQ(AllocScreenBuffers(), EFI_SUCCESS);
    }

    void AddOption(UINT16 number, const std::u16string& file, EFI_STATUS loadStatus)
    {
        const BYTES option = FilePathOption(file);
        SIM_FAKE_IMAGE image;
        image.devicePath.assign(option.begin() + 10, option.end());
        image.loadStatus = loadStatus;
        mFirmware.Images().RegisterImage(image);
        CHAR16 name[] = u"Boot0000";
        name[7] = CHAR16(u'0' + number);
        ASSERT_EQ(gRT->SetVariable(name, &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, option.size(),
                                   const_cast<UINT8*>(option.data())),
                  EFI_SUCCESS);
    }
};

} // namespace

TEST_F(BootSecurity, ARefusedImageIsToldUntilTheUserAnswers)
{
    AddOption(1, u"\\EFI\\SIGNED.EFI", EFI_SECURITY_VIOLATION);
    AddOption(2, u"\\EFI\\BROKEN.EFI", EFI_LOAD_ERROR);
    ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);
    gPostState = POST_STATE_POST_WAIT;

    EFI_STATUS status = EFI_NOT_STARTED;
    CScenario s(mFirmware);
    s.Start([&] { status = BootOptionByNumber(1); });
    s.ExpectText(u"Secure Boot Violation");
    s.Press(CharKey(u'\r'));
    s.RunFor(TICKS_PER_SECOND / 10);
    ASSERT_TRUE(s.Finished()) << s.ScreenDump();
    // The removable-media fallback finds no file system on the path: the option is not found.
    EXPECT_EQ(status, EFI_NOT_FOUND);
    EXPECT_EQ(gPostState, POST_STATE_POST_WAIT);

    // Any other failure is no business of the user's: nothing is shown, nothing waits.
    CScenario other(mFirmware);
    other.Start([&] { status = BootOptionByNumber(2); });
    other.RunFor(TICKS_PER_SECOND / 10);
    ASSERT_TRUE(other.Finished()) << other.ScreenDump();
    EXPECT_TRUE(EFI_ERROR(status));
}

TEST_F(BootSecurity, ASetupThatCannotStartStillLetsTheMachineBoot)
{
    AddOption(1, u"\\EFI\\LOADER.EFI", EFI_SUCCESS);
    const UINT16 order = 1;
    ASSERT_EQ(gRT->SetVariable(u"BootOrder", &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, sizeof(order),
                               const_cast<UINT16*>(&order)),
              EFI_SUCCESS);

    EFI_HANDLE input = mFirmware.Console().InputHandle();
    ASSERT_EQ(gBS->InstallProtocolInterface(&input, &VENDOR_KEY_CODE_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &gKeyCode),
              EFI_SUCCESS);
    // Del at once, on a machine without the pointer protocol: setup refuses, a key is asked for,
    // and then the option boots.
    mFirmware.Console().Press(ScanKey(SCAN_DELETE));
    CScenario s(mFirmware);
    s.Start([] { (void)RunPostAndBootFlow(); });
    const std::string& log = mFirmware.Hardware().DebugLog();
    ASSERT_TRUE(s.RunUntil([&] { return log.find("post: setup returned") != std::string::npos; }, TICKS_PER_SECOND))
        << log;
    EXPECT_NE(log.find("post: setup returned 800000000000000e"), std::string::npos) << log;
    EXPECT_TRUE(mFirmware.Images().StartedImages().empty());
    s.Press(CharKey(u' '));
    EXPECT_TRUE(s.RunUntil([this] { return !mFirmware.Images().StartedImages().empty(); }, 10 * TICKS_PER_SECOND))
        << log;
}

TEST_F(BootSecurity, ADriverAskingForSetupGetsItOnceWithTheWholeOptionList)
{
    AddOption(1, u"\\EFI\\FIRST.EFI", EFI_SUCCESS);
    AddOption(2, u"\\EFI\\SECOND.EFI", EFI_SUCCESS);
    const UINT16 order[] = {1, 2};
    ASSERT_EQ(gRT->SetVariable(u"BootOrder", &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, sizeof(order),
                               const_cast<UINT16*>(order)),
              EFI_SUCCESS);
    ASSERT_EQ(BuildBootOptionList(true), EFI_SUCCESS);
    ASSERT_EQ(gBootOptions.size(), 1u) << "the fast flow reads the first option only";

    // A driver that runs inside setup asks again: no setup in setup.
    const std::string& log = mFirmware.Hardware().DebugLog();
    gPostNesting = 1;
    gSetupRunning = 1;
    EXPECT_EQ(RunPostAndBootFlow(), EFI_UNSUPPORTED);
    EXPECT_EQ(log.find("post: entering setup"), std::string::npos) << log;

    // Asked during the POST, setup starts with every option listed, so that what it saves is
    // the whole boot order.
    gSetupRunning = 0;
    (void)RunPostAndBootFlow();
    EXPECT_NE(log.find("post: entering setup"), std::string::npos) << log;
    EXPECT_EQ(gBootOptions.size(), 2u);
    EXPECT_EQ(gPostNesting, 1u);
    gPostNesting = 0;
}
