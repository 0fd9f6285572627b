// Drive security on the real driver, with the reference board's lockable drives: their names,
// the unlock prompt at POST with its user and master attempts, the freeze before a boot, the
// setup page's password questions and the drive-ready notification.
#include "efi_globals.h"
#include "engine/setup_data/records.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/variable_cache.h"
#include "reference/drive_security/lockable_drive.h"
#include "tests/simulator/scenario.h"
#include "tests/textui/driver_screen_fixture.h"
#include "tests/textui/platform_listeners.h"
#include "textui/drive_security/hdd_config.h"
#include "textui/drive_security/hdd_devices.h"
#include "textui/drive_security/hdd_unlock.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each test adds simulated lockable drives, runs a driver pass over them and then checks three
// places: the drive object, the driver's own records in gHddSecurityDevices, and what the
// simulated firmware kept (console, pool, variables). mDrives and mHandles grow together in
// AddDrive, so one index names a drive and its handle. Prompt runs a pass inside a scenario while
// the test plays the user, and the checks on the outcome follow once that pass has ended.
class CDriveSecurityTest : public CDriverScreenTest {
protected:
    void SetUp() override
    {
        CDriverScreenTest::SetUp();
        InitPlatformLanguages(); // as the POST flow does before it looks for drives
    }

    // The drive is powered on with both passwords before it is installed, so the driver meets it
    // already locked. The returned reference stays good when more drives are added, because the
    // vector moves the owning pointers and not the drives. The install is checked with EXPECT,
    // since ASSERT cannot be used in a function that returns a value.
    CLockableDrive& AddDrive(UINT32 busType = HDD_BUS_TYPE_0, bool masterUsable = true)
    {
        mDrives.push_back(std::make_unique<CLockableDrive>(u"LOCKABLE DISK", busType, 2, masterUsable));
        CLockableDrive& drive = *mDrives.back();
        drive.PowerOn("USERPW", "MASTERPW");
        EFI_HANDLE handle = nullptr;
        EXPECT_EQ(drive.Install(&handle), EFI_SUCCESS);
        mHandles.push_back(handle);
        return drive;
    }

    // Runs the POST unlock pass; `answer` is the user at the keyboard while it waits.
    void Prompt(const std::function<void(CScenario&)>& answer, const std::function<void()>& pass = PromptHddPasswords)
    {
        CScenario s(mFirmware);
        s.Start(pass);
        s.RunFor(SETTLE_TIME); // past the hot-key poll, which would take a key typed now
        answer(s);
        // The answer must supply each key the pass waits for. A pass still waiting one simulated
        // second later fails the test with a dump of the screen.
        EXPECT_TRUE(s.RunUntil([&s] { return s.Finished(); }, TICKS_PER_SECOND)) << s.ScreenDump();
    }
    // One entry at a prompt, and the Enter that acknowledges the error line a wrong one brings.
    static void Answer(CScenario& s, std::u16string_view text, bool acknowledge)
    {
        s.Type(text);
        s.Press(u'\r');
        // Pass false for a right password, and also for the last wrong one, where the caller
        // checks the closing line itself before pressing Enter.
        if (acknowledge) {
            s.ExpectText(u"Invalid Password");
            s.Press(u'\r');
        }
    }

    // Searches the console's whole transcript and not the present screen, so a false result means
    // the text was never shown, even briefly.
    bool Showed(std::u16string_view text)
    {
        return mFirmware.Console().Transcript().find(text) != std::u16string::npos;
    }
    std::u16string EngineText(EFI_STRING_ID id)
    {
        CHAR16* text = GetHiiString(ENGINE_PACKAGE_LIST, id, u"en-US");
        // The text is copied before its pool buffer is freed; a missing string becomes an empty
        // one.
        std::u16string result = text ? std::u16string(text) : u"";
        (void)FreeAndClear(&text);
        return result;
    }
    // The drive count that setup's drive page reads; -1 when the variable is missing or damaged.
    int IdeSecDevCount()
    {
        HDD_SECURITY_CONFIG config{};
        UINTN size = sizeof config;
        if (EFI_ERROR(gRT->GetVariable(u"IDESecDev", &IDE_SEC_DEV_GUID, nullptr, &size, &config)) ||
            size != sizeof config) {
            return -1;
        }
        return config.DriveCount;
    }

    // A question of the drive page whose value sits at the user password's offset of the record.
    CONTROL_RECORD UserPasswordQuestion()
    {
        mOpcode[0] = 0x08;
        mOpcode[1] = sizeof mOpcode;
        // The bytes follow the IFR question layout: byte 1 is the opcode's length and byte 10 the
        // low byte of the value's offset. Byte 11 stays zero, so the offset has to be below 256.
        mOpcode[10] = HDD_USER_PASSWORD_OFFSET;
        CONTROL_RECORD user{};
        user.VariableIndex = VARIABLE_HDD_SECURITY;
        // The record holds only the address of mOpcode. That is why the bytes are a member: they
        // outlive this call, and copies of the record share them.
        user.Opcode = reinterpret_cast<UINT64>(mOpcode);
        return user;
    }

    static constexpr VIRTUAL_TIME SETTLE_TIME = TICKS_PER_SECOND / 100;
    std::vector<std::unique_ptr<CLockableDrive>> mDrives;
    std::vector<EFI_HANDLE> mHandles;
    UINT8 mOpcode[16] = {};
};

TEST_F(CDriveSecurityTest, DrivesAreNamedByTheirBusAndLoseTheirModelPadding)
{
    AddDrive(HDD_BUS_TYPE_0);
    AddDrive(HDD_BUS_TYPE_IDE);
    ASSERT_EQ(CollectHddSecurityDevices(), 2);
    EXPECT_EQ(EngineText(gHddSecurityDevices[0].DisplayNameId), u"HDD0:LOCKABLE DISK");
    EXPECT_EQ(EngineText(gHddSecurityDevices[1].DisplayNameId), u"P2:LOCKABLE DISK");
    EXPECT_EQ(EngineText(gHddSecurityDevices[0].ModelNameId), u"LOCKABLE DISK");
    EXPECT_TRUE(gHddSecurityDevices[0].Locked);
    EXPECT_EQ(gHddSecurityDevices[0].Controller, mHandles[0]);

    // The same drives reported again keep their records and flags.
    gHddSecurityDevices[1].Prompted = 1;
    // The result counts the drives on record, not the new ones, so it is 2 again though nothing
    // was added.
    ASSERT_EQ(CollectHddSecurityDevices(), 2);
    EXPECT_EQ(gHddSecurityDevices[1].Prompted, 1);
}

TEST_F(CDriveSecurityTest, TheRightUserPasswordUnlocksAtOnce)
{
    CLockableDrive& drive = AddDrive();
    // The listener has to exist before the prompt runs, or it would miss the start signal.
    CSignalListener signals{HDD_UNLOCK_PROMPT_START_GUID, HDD_UNLOCK_PROMPT_END_GUID};
    Prompt([](CScenario& s) {
        s.ExpectText(u"Enter User password:");
        s.ExpectText(u"HDD0:LOCKABLE DISK");
        Answer(s, u"userpw", false);
    });
    EXPECT_FALSE(drive.Locked());
    EXPECT_EQ(IdeSecDevCount(), 1);
    // Seven bytes are compared: the six letters and the zero after them. The entry was typed in
    // lower case, so this also shows that it was turned to upper case.
    EXPECT_EQ(std::memcmp(gHddSecurityDevices[0].Password, "USERPW", 7), 0);
    EXPECT_EQ(signals.All(), (std::vector<EFI_GUID>{HDD_UNLOCK_PROMPT_START_GUID, HDD_UNLOCK_PROMPT_END_GUID}));
    // The driver's record still holds the password, so only freed pool is searched: for the text
    // as typed, for its upper-case form, and below for the one-byte form sent to the drive.
    for (const char16_t* typed : {u"userpw", u"USERPW"}) {
        EXPECT_FALSE(mFirmware.Memory().FreedPoolContainsText(typed)) << SimUtf8(typed);
    }
    EXPECT_FALSE(mFirmware.Memory().FreedPoolContainsAscii("USERPW"));
}

TEST_F(CDriveSecurityTest, ThreeUserFailuresLeaveTwoMasterAttemptsAndThenTheDriveStaysLocked)
{
    CLockableDrive& drive = AddDrive();
    CStatusCodeLog codes;
    Prompt([](CScenario& s) {
        s.ExpectText(u"Enter User password:");
        Answer(s, u"bad1", true);
        Answer(s, u"bad2", true);
        Answer(s, u"bad3", true);
        s.ExpectText(u"Enter Master password:");
        Answer(s, u"bad4", true);
        Answer(s, u"bad5", false);
        s.ExpectText(u"Invalid Password. HDD is Locked");
        EXPECT_FALSE(s.Finished()); // the last line waits for Enter
        s.Press(u'\r');
    });
    EXPECT_TRUE(drive.Locked());
    // Three user and two master attempts: 3 + 2 = 5, so each entry reached the drive.
    EXPECT_EQ(drive.FailedUnlocks(), 5u);
    EXPECT_EQ(mFirmware.Console().PendingKeys(), 0u);
    // One status code stands for the whole failed prompt, not one for each of the five refusals.
    EXPECT_EQ(codes.Codes(), (std::vector<CStatusCodeLog::CODE>{{0x80000002u, STATUS_HDD_PASSWORD_REFUSED}}));
    EXPECT_FALSE(mFirmware.Memory().FreedPoolContainsAscii("BAD"));
    EXPECT_FALSE(mFirmware.Memory().FreedPoolContainsText(u"bad"));
    EXPECT_FALSE(mFirmware.Memory().FreedPoolContainsText(u"BAD"));
}

TEST_F(CDriveSecurityTest, EscAtOnceOpensTheMasterPrompt)
{
    CLockableDrive& drive = AddDrive();
    CStatusCodeLog codes;
    Prompt([](CScenario& s) {
        s.ExpectText(u"Press ESC To Enter Master Password");
        s.Press(SCAN_ESC);
        s.ExpectText(u"Enter Master password:");
        Answer(s, u"masterpw", false);
    });
    EXPECT_FALSE(drive.Locked());
    EXPECT_EQ(gHddSecurityDevices[0].UnlockedWithMaster, 1);
    EXPECT_TRUE(codes.Codes().empty());
}

TEST_F(CDriveSecurityTest, WithoutAUsableMasterPasswordEscEndsThePromptQuietly)
{
    CLockableDrive& drive = AddDrive(HDD_BUS_TYPE_0, false);
    CStatusCodeLog codes;
    Prompt([](CScenario& s) {
        s.ExpectText(u"Enter User password:");
        s.Press(SCAN_ESC);
    });
    EXPECT_TRUE(drive.Locked());
    EXPECT_FALSE(Showed(u"Enter Master password:"));
    EXPECT_FALSE(Showed(u"HDD is Locked"));
    EXPECT_TRUE(codes.Codes().empty());
}

TEST_F(CDriveSecurityTest, AnExpiredCountAsksForAPowerCycleInstead)
{
    CLockableDrive& drive = AddDrive();
    // The failures go straight to the drive's interface, so its count has run out before the
    // prompt pass first looks at it.
    UINT8 wrong[HDD_PASSWORD_BUFFER_SIZE] = {'X'};
    for (UINT32 i = 0; i < CLockableDrive::MAX_FAILED_UNLOCKS; ++i) {
        (void)drive.Interface()->UnlockPassword(drive.Interface(), HDD_CONTROL_USER, wrong);
    }
    Prompt([](CScenario& s) {
        s.ExpectText(u"Power-off the system and then power it on to unlock the drive");
        EXPECT_FALSE(s.Finished()); // until Enter
        s.Press(u'\r');
    });
    EXPECT_FALSE(Showed(u"Enter User password:"));
    EXPECT_EQ(mFirmware.Console().PendingKeys(), 0u);
    EXPECT_TRUE(drive.Locked());
}

TEST_F(CDriveSecurityTest, DrivesAreFrozenOnceBeforeABoot)
{
    CLockableDrive& drive = AddDrive();
    NotifyHddSecurityDevices();
    EXPECT_TRUE(drive.Frozen());
    EXPECT_EQ(gHddFrozen, 1);
    drive.PowerOn("USERPW", "MASTERPW"); // a drive that thaws is not frozen again, and not prompted for
    // gHddFrozen is still 1 from the first call, so this one leaves the thawed drive as it is.
    NotifyHddSecurityDevices();
    EXPECT_FALSE(drive.Frozen());
    // No key is given: the pass must already have ended within SETTLE_TIME.
    Prompt([](CScenario& s) { EXPECT_TRUE(s.Finished()); });
    EXPECT_FALSE(Showed(u"Enter User password:"));
}

TEST_F(CDriveSecurityTest, SetupPasswordsReportARefusingDrive)
{
    CLockableDrive& drive = AddDrive();
    ASSERT_EQ(CollectHddSecurityDevices(), 1);
    const CONTROL_RECORD user = UserPasswordQuestion();
    CHAR16 text[] = u"newpw";
    EXPECT_EQ(SetHddPassword(&user, text), EFI_DEVICE_ERROR); // still locked

    CHAR16 right[] = u"userpw";
    ASSERT_EQ(UnlockHddWithPassword(right, &gHddSecurityDevices[0], true), EFI_SUCCESS);
    CHAR16 empty[] = u"";
    EXPECT_EQ(SetHddPassword(&user, empty), EFI_SUCCESS); // disabled with the password that unlocked it
    UINT16 status = 0;
    ASSERT_EQ(drive.Interface()->GetSecurityStatus(drive.Interface(), &status), EFI_SUCCESS);
    EXPECT_EQ(status & HDD_STATUS_ENABLED, 0);

    // A new password goes to the drive in the drive's form: upper case, one byte a character.
    CHAR16 fresh[] = u"newpw";
    EXPECT_EQ(SetHddPassword(&user, fresh), EFI_SUCCESS);
    // Six bytes take in the closing zero, so a longer password starting with the same letters
    // would not match.
    EXPECT_EQ(std::memcmp(drive.UserPassword(), "NEWPW", 6), 0);

    // The opcode and its offset are unchanged, so the refusal comes from the variable index alone.
    CONTROL_RECORD other = user;
    other.VariableIndex = 0;
    EXPECT_EQ(SetHddPassword(&other, text), EFI_UNSUPPORTED);
}

TEST_F(CDriveSecurityTest, TheNotificationPromptsAndMarksItsHandles)
{
    CLockableDrive& drive = AddDrive();
    gHddSecurityFirstPass = 1;
    void* registration = nullptr;
    Prompt(
        [](CScenario& s) {
            s.ExpectText(u"Enter User password:");
            Answer(s, u"userpw", false);
        },
        [&registration] { OnHddSecurityProtocol(nullptr, &registration); });
    EXPECT_FALSE(drive.Locked());
    EXPECT_EQ(IdeSecDevCount(), 1);
    void* handled = nullptr;
    EXPECT_EQ(gBS->HandleProtocol(mHandles[0], &HDD_SECURITY_HANDLED_GUID, &handled), EFI_SUCCESS);
    EXPECT_TRUE(Located(HDD_SECURITY_SCAN_END_GUID));
    // The unlocked drive was connected, so its file systems can appear.
    bool connected = false;
    for (const auto& call : mFirmware.Connects()) {
        connected = connected || call.controller == mHandles[0];
    }
    EXPECT_TRUE(connected);
}

TEST_F(CDriveSecurityTest, AKnownDriveKeepsItsOwnRecordWhenAnotherArrives)
{
    // The first drive is left out: its path has no PCI node.
    AddDrive();
    void* path = nullptr;
    ASSERT_EQ(gBS->HandleProtocol(mHandles[0], &EFI_DEVICE_PATH_PROTOCOL_GUID, &path), EFI_SUCCESS);
    // Uninstalling needs the very interface pointer that was installed, hence the lookup just
    // before.
    ASSERT_EQ(gBS->UninstallProtocolInterface(mHandles[0], &EFI_DEVICE_PATH_PROTOCOL_GUID, path), EFI_SUCCESS);
    AddDrive();
    ASSERT_EQ(CollectHddSecurityDevices(), 1);
    // Record and handle numbers now differ by one: record 0 belongs to handle 1, and later record
    // 1 to handle 2. A record matched by position instead of by handle would show up here.
    ASSERT_EQ(GetHddSecurityDevice(0)->Controller, mHandles[1]);
    GetHddSecurityDevice(0)->Prompted = 1;

    AddDrive();
    ASSERT_EQ(CollectHddSecurityDevices(), 2);
    EXPECT_EQ(GetHddSecurityDevice(0)->Controller, mHandles[1]);
    EXPECT_EQ(GetHddSecurityDevice(0)->Prompted, 1) << "the record it had";
    EXPECT_EQ(GetHddSecurityDevice(1)->Controller, mHandles[2]);
    EXPECT_EQ(GetHddSecurityDevice(1)->Prompted, 0) << "a record of its own";
}

TEST_F(CDriveSecurityTest, ADriveStatusVariableOfAnotherSizeIsLeftAlone)
{
    AddDrive();
    for (size_t size : {size_t(10), sizeof(HDD_SECURITY_CONFIG) + 54}) {
        std::vector<UINT8> stored(size, 0xAA);
        ASSERT_EQ(gRT->SetVariable(u"IDESecDev", &IDE_SEC_DEV_GUID, EFI_VARIABLE_BOOTSERVICE_ACCESS, stored.size(),
                                   stored.data()),
                  EFI_SUCCESS);
        EXPECT_NE(GetHddDriveNameId(0), 0) << size;
        // The buffer has one spare byte, so a variable that grew by one would be read and compared
        // unequal; one that grew further would fail the read.
        std::vector<UINT8> after(size + 1, 0);
        UINTN afterSize = after.size();
        ASSERT_EQ(gRT->GetVariable(u"IDESecDev", &IDE_SEC_DEV_GUID, nullptr, &afterSize, after.data()), EFI_SUCCESS);
        after.resize(afterSize);
        EXPECT_EQ(after, stored) << size;
    }
}

TEST_F(CDriveSecurityTest, TheBoardDriveKeepsItsPasswordsAcrossPowerCycles)
{
    CLockableDrive drive(u"DISK", HDD_BUS_TYPE_0, 0, true);
    drive.KeepPasswordsIn(u"BoardDriveSecurity");
    // Nothing has been stored under that name yet, so the drive comes up without a password and
    // unlocked.
    drive.PowerOnFromMedium();
    EXPECT_FALSE(drive.Locked());
    UINT8 password[HDD_PASSWORD_BUFFER_SIZE] = {'N', 'E', 'W'};
    ASSERT_EQ(drive.Interface()->SetPassword(drive.Interface(), HDD_CONTROL_USER, password, 0), EFI_SUCCESS);
    drive.PowerOnFromMedium();
    EXPECT_TRUE(drive.Locked());
    // The second power-on locked the drive from what was stored; that the same bytes open it shows
    // the password itself was kept.
    EXPECT_EQ(drive.Interface()->UnlockPassword(drive.Interface(), HDD_CONTROL_USER, password), EFI_SUCCESS);
}

} // namespace
