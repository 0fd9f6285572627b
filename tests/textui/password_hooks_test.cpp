// The password handlers of the POST and setup-entry hooks, raised through the build's hook table
// on the real driver: when POST asks, what setup entry asks, the lock-up after a refusal, and
// the drive-security registration.
#include "board/password/password_hooks.h"
#include "engine/hooks/hooks.h"
#include "reference/console/key_code_protocol.h"
#include "tests/engine/engine_fixture.h"
#include "tests/simulator/scenario.h"
#include "textui/drive_security/hdd_config.h"
#include "textui/drive_security/hdd_unlock.h"
#include "textui/password/password_encoding.h"
#include "textui/password/password_prompt.h"
#include "vendor/hdd_security.h"

#include <cstring>
#include <string>

namespace {

constexpr EFI_GUID ENGINE_SETTINGS_GUID = {
    0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};
constexpr UINT32 BS_ONLY = EFI_VARIABLE_BOOTSERVICE_ACCESS;

std::vector<UINT8> StoredBlock(std::u16string_view text)
{
    std::vector<UINT8> block(PASSWORD_BLOCK_SIZE, 0);
    if (!text.empty()) {
        std::memcpy(block.data(), text.data(), text.size() * sizeof(CHAR16));
        EncodePassword(block.data(), block.size());
    }
    return block;
}

class PasswordHooks : public CEngineTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
        ASSERT_EQ(InstallKeyCodeProtocol(), EFI_SUCCESS);
        gPasswordType = PASSWORD_LEVEL_NONE;
        gPasswordPolicy = nullptr;
    }

    // The engine settings with these passwords, in NVRAM and in the engine's caches alike.
    void InstallPasswords(std::u16string_view user, std::u16string_view admin)
    {
        std::vector<UINT8> data = StoredBlock(user);
        const std::vector<UINT8> adminBlock = StoredBlock(admin);
        data.insert(data.end(), adminBlock.begin(), adminBlock.end());
        data.push_back(0);
        ASSERT_EQ(
            gRT->SetVariable(u"ZULVEYSetup", &ENGINE_SETTINGS_GUID, EFI_VARIABLE_NV_BS_RT, data.size(), data.data()),
            EFI_SUCCESS);
    }

    void InstallPolicy(UINT8 checkEnabled, UINT8 alwaysAsk)
    {
        mPolicy = {};
        mPolicy.CheckEnabled = checkEnabled;
        mPolicy.AlwaysAsk = alwaysAsk;
        ASSERT_EQ(gBS->InstallProtocolInterface(&mPolicyHandle, &PASSWORD_CHECK_POLICY_PROTOCOL_GUID,
                                                EFI_NATIVE_INTERFACE, &mPolicy),
                  EFI_SUCCESS);
    }
    void RemovePolicy()
    {
        if (mPolicyHandle != nullptr) {
            ASSERT_EQ(gBS->UninstallProtocolInterface(mPolicyHandle, &PASSWORD_CHECK_POLICY_PROTOCOL_GUID, &mPolicy),
                      EFI_SUCCESS);
            mPolicyHandle = nullptr;
        }
        gPasswordPolicy = nullptr;
    }

    int SystemAccess()
    {
        UINT8 value = 0;
        UINTN size = sizeof(value);
        return EFI_ERROR(gRT->GetVariable(u"SystemAccess", &SYSTEM_ACCESS_GUID, nullptr, &size, &value)) ? -1 : value;
    }

    bool VariableExists(const CHAR16* name, const EFI_GUID& guid)
    {
        UINTN size = 0;
        return gRT->GetVariable(name, &guid, nullptr, &size, nullptr) == EFI_BUFFER_TOO_SMALL;
    }

    PASSWORD_CHECK_POLICY mPolicy{};
    EFI_HANDLE mPolicyHandle = nullptr;
};

} // namespace

TEST_F(PasswordHooks, PostAsksUnlessThePlatformWaivesTheCheck)
{
    struct CASE {
        const char* What;
        bool Policy;
        UINT8 CheckEnabled;
        UINT8 AlwaysAsk;
        UINT8 Request; // "CheckUserPSW"; 0 leaves it missing
        bool Asks;
    };
    const CASE cases[] = {
        {"no policy", false, 0, 0, 0, true},        {"policy waives it", true, 1, 0, 0, false},
        {"policy check off", true, 0, 0, 0, true},  {"policy always asks", true, 1, 1, 0, true},
        {"CheckUserPSW asks", true, 1, 0, 1, true},
    };
    for (const CASE& c : cases) {
        gPasswordType = PASSWORD_LEVEL_NONE;
        if (c.Policy) {
            InstallPolicy(c.CheckEnabled, c.AlwaysAsk);
        }
        if (c.Request != 0) {
            ASSERT_EQ(gRT->SetVariable(u"CheckUserPSW", &CHECK_USER_PASSWORD_GUID, BS_ONLY, 1, &c.Request),
                      EFI_SUCCESS);
        }
        InstallPasswords(u"abc", u"");
        UINT8 result = 0;
        {
            CScenario s(mFirmware);
            s.Start([&result] { result = RunPostPasswordHook(PromptPostPassword); });
            if (c.Asks) {
                s.ExpectText(u"Enter Password");
                s.Type(u"abc\r");
            }
            ASSERT_TRUE(s.RunUntil([&s] { return s.Finished(); }, TICKS_PER_SECOND)) << c.What;
        }
        EXPECT_EQ(result, c.Asks ? 1 : 0) << c.What;
        // With only a user password installed, the user has full access.
        EXPECT_EQ(gPasswordType, c.Asks ? PASSWORD_LEVEL_ADMIN : PASSWORD_LEVEL_NONE) << c.What;
        RemovePolicy();
        (void)gRT->SetVariable(u"CheckUserPSW", &CHECK_USER_PASSWORD_GUID, 0, 0, nullptr);
    }
}

TEST_F(PasswordHooks, ThreeWrongPasswordsAtPostLockTheMachineAndLeaveNoTypedTextInFreedPool)
{
    InstallPasswords(u"abc", u"xyz");
    CScenario s(mFirmware);
    s.Start([] { (void)RunPostPasswordHook(PromptPostPassword); });
    for (const char16_t* wrong : {u"wrong1\r", u"wrong2\r", u"wrong3\r"}) {
        s.ExpectText(u"Enter Password");
        s.Type(wrong);
        s.ExpectText(u"Invalid Password");
        s.Press(u'\r'); // acknowledges the error line; the last one is dropped by the lock-up
    }
    // Locked: keys are read and dropped, nothing ever returns.
    s.Type(u"abc\r");
    s.RunFor(2 * TICKS_PER_SECOND);
    EXPECT_FALSE(s.Finished());
    EXPECT_EQ(mFirmware.Console().PendingKeys(), 0u);
    EXPECT_EQ(gPasswordType, PASSWORD_LEVEL_NONE);
    EXPECT_EQ(SystemAccess(), -1);
    EXPECT_TRUE(s.ShowsText(u"Invalid Password"));
    for (const char16_t* typed : {u"wrong1", u"WRONG1", u"wrong3", u"WRONG3"}) {
        EXPECT_FALSE(mFirmware.Memory().FreedPoolContainsText(typed)) << SimUtf8(typed);
    }
}

TEST_F(PasswordHooks, TheRightPasswordAtPostGoesOnWithItsLevel)
{
    struct CASE {
        const char16_t* Typed;
        UINT32 Level;
        int Access;
    };
    for (const CASE& c : {CASE{u"ABC\r", PASSWORD_LEVEL_USER, 1}, CASE{u"xyz\r", PASSWORD_LEVEL_ADMIN, 0}}) {
        gPasswordType = PASSWORD_LEVEL_NONE;
        InstallPasswords(u"abc", u"xyz");
        UINT8 result = 0;
        {
            CScenario s(mFirmware);
            s.Start([&result] { result = RunPostPasswordHook(PromptPostPassword); });
            s.ExpectText(u"Enter Password");
            s.Type(c.Typed);
            ASSERT_TRUE(s.RunUntil([&s] { return s.Finished(); }, TICKS_PER_SECOND));
        }
        EXPECT_EQ(result, 1);
        EXPECT_EQ(gPasswordType, c.Level);
        EXPECT_EQ(SystemAccess(), c.Access);
        EXPECT_EQ(gPostPasswordChecked, 1);
    }
    // The level decided, a second raise asks nothing.
    CScenario s(mFirmware);
    UINT8 again = 0xFF;
    s.Start([&again] { again = RunPostPasswordHook(PromptPostPassword); });
    ASSERT_TRUE(s.Finished());
    EXPECT_EQ(again, 0);
}

TEST_F(PasswordHooks, PostAsksNothingWithoutAUserPassword)
{
    InstallPasswords(u"", u"xyz");
    CScenario s(mFirmware);
    UINT8 result = 0xFF;
    s.Start([&result] { result = RunPostPasswordHook(PromptPostPassword); });
    ASSERT_TRUE(s.Finished());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(gPasswordType, PASSWORD_LEVEL_NONE);
}

TEST_F(PasswordHooks, SetupEntryAsksForTheAdministratorPassword)
{
    // Without one, setup opens with full access and nothing is asked.
    InstallPasswords(u"abc", u"");
    {
        CScenario s(mFirmware);
        s.Start([] { RunHook(HOOK_CHECK_SETUP_PASSWORD, PromptSetupPassword); });
        ASSERT_TRUE(s.Finished());
    }
    EXPECT_EQ(gPasswordType, PASSWORD_LEVEL_ADMIN);
    EXPECT_EQ(SystemAccess(), 0);

    gPasswordType = PASSWORD_LEVEL_NONE;
    InstallPasswords(u"abc", u"xyz");
    {
        CScenario s(mFirmware);
        s.Start([] { RunHook(HOOK_CHECK_SETUP_PASSWORD, PromptSetupPassword); });
        s.ExpectText(u"Enter Password");
        s.Type(u"xyz\r");
        ASSERT_TRUE(s.RunUntil([&s] { return s.Finished(); }, TICKS_PER_SECOND));
    }
    EXPECT_EQ(gPasswordType, PASSWORD_LEVEL_ADMIN);
}

TEST_F(PasswordHooks, SetupEntryLocksUpAfterThreeRefusals)
{
    InstallPasswords(u"abc", u"xyz");
    CScenario s(mFirmware);
    s.Start([] { RunHook(HOOK_CHECK_SETUP_PASSWORD, PromptSetupPassword); });
    for (const char16_t* wrong : {u"a\r", u"b\r", u"c\r"}) {
        s.ExpectText(u"Enter Password");
        s.Type(wrong);
        s.ExpectText(u"Invalid Password");
        s.Press(u'\r');
    }
    s.Type(u"xyz\r");
    s.RunFor(2 * TICKS_PER_SECOND);
    EXPECT_FALSE(s.Finished());
    EXPECT_EQ(gPasswordType, PASSWORD_LEVEL_NONE);
}

TEST_F(PasswordHooks, DrivesThatBecomeReadyAfterThePostCheckAreHandled)
{
    CScenario s(mFirmware);
    s.Start([] { (void)RunPostPasswordHook(PromptPostPassword); });
    ASSERT_TRUE(s.Finished());
    // The first pass ran at once: the drive page's variable exists even with no drive.
    EXPECT_TRUE(VariableExists(u"IDESecDev", IDE_SEC_DEV_GUID));
    EXPECT_EQ(gHddSecurityFirstPass, 0);

    // A drive that turns ready later is taken by the registration and marked as handled.
    EFI_HANDLE drive = nullptr;
    ASSERT_EQ(gBS->InstallProtocolInterface(&drive, &HDD_SECURITY_READY_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, nullptr),
              EFI_SUCCESS);
    void* handled = nullptr;
    EXPECT_EQ(gBS->HandleProtocol(drive, &HDD_SECURITY_HANDLED_GUID, &handled), EFI_SUCCESS);
}
