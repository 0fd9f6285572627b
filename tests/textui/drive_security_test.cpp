#include "engine/setup_data/records.h"
#include "engine/variables/variable_cache.h"
#include "reference/drive_security/lockable_drive.h"
#include "tests/textui/text_screen_fixture.h"
#include "textui/drive_security/hdd_config.h"
#include "textui/drive_security/hdd_unlock.h"

#include <cstring>

namespace {

class CDriveSecurityTest : public CTextScreenTest {
protected:
    CLockableDrive& AddDrive(UINT32 busType = HDD_BUS_TYPE_0, bool masterUsable = true)
    {
        mDrives.push_back(std::make_unique<CLockableDrive>(u"FAKE DISK", busType, 2, masterUsable));
        CLockableDrive& drive = *mDrives.back();
        drive.PowerOn("USERPW", "MASTERPW");
        EFI_HANDLE handle = nullptr;
        EXPECT_EQ(drive.Install(&handle), EFI_SUCCESS);
        return drive;
    }
    // Answers one prompt and acknowledges the error line that a wrong answer brings.
    void Answer(const std::u16string& text, bool acknowledge)
    {
        mFirmware->Type(text + u"\r");
        if (acknowledge) {
            mFirmware->PressKey(0, u'\r');
        }
    }
    UINT16 IdeSecDevCount() const
    {
        auto it = mFirmware->Variables.find({u"IDESecDev", CFakeFirmware::GuidKey(IDE_SEC_DEV_GUID)});
        if (it == mFirmware->Variables.end() || it->second.Data.size() != 146) {
            return 0xFFFF;
        }
        return UINT16(it->second.Data[0] | (it->second.Data[1] << 8));
    }
    std::vector<std::unique_ptr<CLockableDrive>> mDrives;
};

TEST_F(CDriveSecurityTest, DrivesAreNamedByTheirBusAndLoseTheirModelPadding)
{
    AddDrive(HDD_BUS_TYPE_0);
    AddDrive(HDD_BUS_TYPE_IDE);
    ASSERT_EQ(CollectHddSecurityDevices(), 2);
    EXPECT_EQ(gFakeEngine.Strings[gHddSecurityDevices[0].DisplayNameId], u"HDD0:FAKE DISK");
    EXPECT_EQ(gFakeEngine.Strings[gHddSecurityDevices[1].DisplayNameId], u"P2:FAKE DISK");
    EXPECT_EQ(gFakeEngine.Strings[gHddSecurityDevices[0].ModelNameId], u"FAKE DISK");
    EXPECT_TRUE(gHddSecurityDevices[0].Locked);

    // The same drives reported again keep their records and flags.
    gHddSecurityDevices[1].Prompted = 1;
    ASSERT_EQ(CollectHddSecurityDevices(), 2);
    EXPECT_EQ(gHddSecurityDevices[1].Prompted, 1);
}

TEST_F(CDriveSecurityTest, TheRightUserPasswordUnlocksAtOnce)
{
    CLockableDrive& drive = AddDrive();
    Answer(u"userpw", false);
    PromptHddPasswords();
    EXPECT_FALSE(drive.Locked());
    EXPECT_TRUE(mFirmware->Showed(u"HDD0:FAKE DISK"));
    EXPECT_TRUE(mFirmware->Showed(u"Enter User password:"));
    EXPECT_EQ(IdeSecDevCount(), 1);
    EXPECT_EQ(std::memcmp(gHddSecurityDevices[0].Password, "USERPW", 7), 0);
    EXPECT_TRUE(gFakeEngine.WasSignalled(HDD_UNLOCK_PROMPT_END_GUID));
    EXPECT_FALSE(mFirmware->FreedPoolContains(u"userpw"));
    EXPECT_FALSE(mFirmware->FreedPoolContains(u"USERPW"));
}

TEST_F(CDriveSecurityTest, ThreeUserFailuresLeaveTwoMasterAttemptsAndThenTheDriveStaysLocked)
{
    CLockableDrive& drive = AddDrive();
    Answer(u"bad1", true);
    Answer(u"bad2", true);
    Answer(u"bad3", true);
    Answer(u"bad4", true);
    Answer(u"bad5", false);
    mFirmware->PressKey(0, u'\r'); // acknowledges "Invalid Password. HDD is Locked"
    PromptHddPasswords();
    EXPECT_TRUE(drive.Locked());
    EXPECT_EQ(drive.FailedUnlocks(), 5u);
    EXPECT_FALSE(mFirmware->KeysPending());
    EXPECT_TRUE(mFirmware->Showed(u"Enter Master password:"));
    EXPECT_TRUE(mFirmware->Showed(u"Invalid Password. HDD is Locked"));
    ASSERT_FALSE(gFakeEngine.StatusCodes.empty());
    EXPECT_EQ(gFakeEngine.StatusCodes.back(), std::make_pair(0x80000002u, 0x03051004u));
    EXPECT_FALSE(mFirmware->FreedPoolContainsBytes("BAD"));
}

TEST_F(CDriveSecurityTest, EscAtOnceOpensTheMasterPrompt)
{
    CLockableDrive& drive = AddDrive();
    mFirmware->PressKey(SCAN_ESC, 0);
    Answer(u"masterpw", false);
    PromptHddPasswords();
    EXPECT_FALSE(drive.Locked());
    EXPECT_EQ(gHddSecurityDevices[0].UnlockedWithMaster, 1);
    EXPECT_TRUE(gFakeEngine.StatusCodes.empty());
}

TEST_F(CDriveSecurityTest, WithoutAUsableMasterPasswordEscEndsThePromptQuietly)
{
    CLockableDrive& drive = AddDrive(HDD_BUS_TYPE_0, false);
    mFirmware->PressKey(SCAN_ESC, 0);
    PromptHddPasswords();
    EXPECT_TRUE(drive.Locked());
    EXPECT_FALSE(mFirmware->Showed(u"HDD is Locked"));
    EXPECT_TRUE(gFakeEngine.StatusCodes.empty());
}

TEST_F(CDriveSecurityTest, AnExpiredCountAsksForAPowerCycleInstead)
{
    CLockableDrive& drive = AddDrive();
    UINT8 wrong[HDD_PASSWORD_BUFFER_SIZE] = {'X'};
    for (UINT32 i = 0; i < CLockableDrive::MAX_FAILED_UNLOCKS; ++i) {
        (void)drive.Interface()->UnlockPassword(drive.Interface(), HDD_CONTROL_USER, wrong);
    }
    mFirmware->PressKey(0, u'\r');
    PromptHddPasswords();
    EXPECT_TRUE(mFirmware->Showed(u"Power-off the system and then power it on to unlock the drive"));
    EXPECT_FALSE(mFirmware->Showed(u"Enter User password:"));
    EXPECT_FALSE(mFirmware->KeysPending());
}

TEST_F(CDriveSecurityTest, DrivesAreFrozenOnceBeforeABoot)
{
    CLockableDrive& drive = AddDrive();
    NotifyHddSecurityDevices();
    EXPECT_TRUE(drive.Frozen());
    EXPECT_EQ(gHddFrozen, 1);
    drive.PowerOn("USERPW", "MASTERPW"); // a drive that thaws is not frozen again, and not prompted for
    NotifyHddSecurityDevices();
    EXPECT_FALSE(drive.Frozen());
    PromptHddPasswords();
    EXPECT_FALSE(mFirmware->Showed(u"Enter User password:"));
}

TEST_F(CDriveSecurityTest, SetupPasswordsReportARefusingDrive)
{
    CLockableDrive& drive = AddDrive();
    ASSERT_EQ(CollectHddSecurityDevices(), 1);
    // A password question whose value sits at the user password's offset of the drive record.
    UINT8 opcode[16] = {0x08, 16};
    opcode[10] = HDD_USER_PASSWORD_OFFSET;
    CONTROL_RECORD user{};
    user.VariableIndex = VARIABLE_HDD_SECURITY;
    user.Opcode = reinterpret_cast<UINT64>(opcode);
    CHAR16 text[] = u"newpw";
    EXPECT_EQ(SetHddPassword(&user, text), EFI_DEVICE_ERROR); // still locked

    CHAR16 right[] = u"userpw";
    ASSERT_EQ(UnlockHddWithPassword(right, &gHddSecurityDevices[0], true), EFI_SUCCESS);
    CHAR16 empty[] = u"";
    EXPECT_EQ(SetHddPassword(&user, empty), EFI_SUCCESS); // disabled with the password that unlocked it
    UINT16 status = 0;
    (void)drive.Interface()->GetSecurityStatus(drive.Interface(), &status);
    EXPECT_EQ(status & HDD_STATUS_ENABLED, 0);

    CONTROL_RECORD other = user;
    other.VariableIndex = 0;
    EXPECT_EQ(SetHddPassword(&other, text), EFI_UNSUPPORTED);
}

TEST_F(CDriveSecurityTest, TheNotificationPromptsAndMarksItsHandles)
{
    CLockableDrive& drive = AddDrive();
    Answer(u"userpw", false);
    gHddSecurityFirstPass = 1;
    void* registration = nullptr;
    OnHddSecurityProtocol(nullptr, &registration);
    EXPECT_FALSE(drive.Locked());
    EXPECT_EQ(IdeSecDevCount(), 1);
    bool handled = false;
    bool scanEnd = false;
    for (auto& p : mFirmware->Protocols) {
        handled = handled || p.Guid == HDD_SECURITY_HANDLED_GUID;
        scanEnd = scanEnd || p.Guid == HDD_SECURITY_SCAN_END_GUID;
    }
    EXPECT_TRUE(handled);
    EXPECT_TRUE(scanEnd);
}

} // namespace

namespace {

TEST_F(CDriveSecurityTest, TheBoardDriveKeepsItsPasswordsAcrossPowerCycles)
{
    CLockableDrive drive(u"DISK", HDD_BUS_TYPE_0, 0, true);
    drive.KeepPasswordsIn(u"BoardDriveSecurity");
    drive.PowerOnFromMedium();
    EXPECT_FALSE(drive.Locked());
    UINT8 password[HDD_PASSWORD_BUFFER_SIZE] = {'N', 'E', 'W'};
    ASSERT_EQ(drive.Interface()->SetPassword(drive.Interface(), HDD_CONTROL_USER, password, 0), EFI_SUCCESS);
    drive.PowerOnFromMedium();
    EXPECT_TRUE(drive.Locked());
    EXPECT_EQ(drive.Interface()->UnlockPassword(drive.Interface(), HDD_CONTROL_USER, password), EFI_SUCCESS);
}

} // namespace
