// The OC profile with the reference board's callback on the simulated firmware: a profile saved to
// the stick brings the settings back, damaged and foreign files change nothing, an existing file
// survives every failed save, and the settings text lists the board's questions.
#include "gui/pages/extras/oc_profile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/variables/variable_cache.h"
#include "gui/framework/front_end/front_end_start.h"
#include "gui/pages/flash/usb_files.h"
#include "reference/forms/publish_board_forms.h"
#include "reference/profile/oc_profile_file.h"
#include "tests/engine/engine_fixture.h"
#include "vendor/post_services.h"

namespace {

constexpr EFI_GUID SETUP_GUID = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
constexpr size_t SETUP_SIZE = 459;
// Offset of the single byte in the 459-byte Setup variable that the tests change to tell whether a
// profile was loaded.
constexpr size_t TUNING_PRESET = 456;

std::vector<std::u16string> gTexts;

// Answers at once with the first choice, so no test waits for a key. A null message is recorded as
// an empty text, which keeps one entry for each box.
EFI_STATUS EFIAPI RecordingMessageBox(const CHAR16*, const CHAR16* message, UINT8, UINT8* selection)
{
    gTexts.push_back(message != nullptr ? message : u"");
    *selection = 0;
    return EFI_SUCCESS;
}

bool Yes()
{
    return true;
}

bool No()
{
    return false;
}

// The callback for a board that has nothing to give: no buffer, no size and a negative result.
INTN EFIAPI NothingToSave(UINTN, UINTN* size, void** data)
{
    *size = 0;
    *data = nullptr;
    return -1;
}

// Contents, but with a failure: they are no profile to keep.
INTN EFIAPI RefusesWithContents(UINTN, UINTN* size, void** data)
{
    // Static, because the caller uses the buffer after this function has returned.
    static UINT8 contents[] = {'n', 'e', 'w'};
    *size = sizeof(contents);
    *data = contents;
    return -1;
}

// Runs the profile code against a loaded driver with the board's forms and a recording message
// box. Setup is written before the driver loads, and the forms are published before the engine
// starts. SetUp does not start the profile itself: a test first adds its stick, then calls
// StartOcProfile with the callback it wants.
class COcProfileTest : public CEngineTest {
protected:
    void SetUp() override
    {
        gTexts.clear();
        const std::vector<uint8_t> setup(SETUP_SIZE);
        ASSERT_EQ(gRT->SetVariable(u"Setup", &SETUP_GUID, EFI_VARIABLE_NV_BS_RT, setup.size(), setup.data()),
                  EFI_SUCCESS);
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
        EFI_HII_HANDLE board = nullptr;
        ASSERT_EQ(PublishBoardForms(nullptr, &board), EFI_SUCCESS);
        ASSERT_EQ(StartSetupEngine(), EFI_SUCCESS);
        void* services = nullptr;
        ASSERT_EQ(gBS->LocateProtocol(&ZUL_POST_SERVICES_PROTOCOL_GUID, nullptr, &services), EFI_SUCCESS);
        // The function pointer is replaced inside the installed protocol, so code that locates the
        // protocol reaches the recorder without knowing of it.
        static_cast<ZUL_POST_SERVICES_PROTOCOL*>(services)->ShowPostMessageBox = RecordingMessageBox;
    }

    void TearDown() override
    {
        // Also runs after a test that has already ended the profile in its own loop, so ending
        // twice must stay harmless.
        EndOcProfile();
        (void)EndSetupEntry(EFI_SUCCESS);
    }

    // The USB flag is set whatever the given configuration says, so a case only has to vary the
    // other fields.
    CMemoryVolume& Stick(SIM_VOLUME_CONFIG config = {})
    {
        config.usbStick = true;
        return mFirmware.Files().AddVolume(config);
    }

    // Reads the engine's cached copy of Setup, not the stored variable, so a loaded profile shows
    // here without the settings being saved.
    static UINT8 Preset() { return static_cast<const UINT8*>(gVariableCache[VARIABLE_SETUP].Buffer)[TUNING_PRESET]; }
    static void SetPreset(UINT8 value)
    {
        ASSERT_EQ(WriteCacheValue(VARIABLE_SETUP, TUNING_PRESET, 1, &value), EFI_SUCCESS);
    }

    // Gives the index that ChooseOcProfileLine expects. It searches the list as last filled, so a
    // file written since then needs FillOcProfileFileList first.
    static size_t LineOf(const std::u16string& name)
    {
        for (size_t i = 0; i < gOcProfile.FileNames.size(); ++i) {
            if (gOcProfile.FileNames[i] == name) {
                return i;
            }
        }
        ADD_FAILURE() << "no line for the entry";
        return SIZE_MAX;
    }
};

} // namespace

TEST_F(COcProfileTest, ASavedProfileBringsTheSettingsBack)
{
    CMemoryVolume& stick = Stick();
    ASSERT_TRUE(StartOcProfile(BoardOcProfileCallback));
    SetPreset(2);
    ASSERT_EQ(SaveOcProfileAs(u"A"), OC_PROFILE_RESULT::SAVED);
    ASSERT_TRUE(stick.Exists(u"\\A.CMO"));
    EXPECT_FALSE(stick.Exists(u"\\A.CMO.NEW"));

    SetPreset(0);
    // A.CMO was created after StartOcProfile, so the list is filled again before its line is
    // looked up.
    FillOcProfileFileList();
    EXPECT_EQ(ChooseOcProfileLine(LineOf(u"A.CMO"), No), OC_PROFILE_RESULT::DECLINED);
    EXPECT_EQ(Preset(), 0) << "No leaves the settings alone";
    EXPECT_EQ(ChooseOcProfileLine(LineOf(u"A.CMO"), Yes), OC_PROFILE_RESULT::LOADED);
    EXPECT_EQ(Preset(), 2);
    TellOcProfileResult(OC_PROFILE_RESULT::LOADED, {});
    EXPECT_EQ(gTexts.back(), u"BIOS settings loaded successfully!");
}

TEST_F(COcProfileTest, DamagedForeignAndUnreadableProfilesChangeNothing)
{
    CMemoryVolume& stick = Stick();
    ASSERT_TRUE(StartOcProfile(BoardOcProfileCallback));
    SetPreset(1);
    ASSERT_EQ(SaveOcProfileAs(u"GOOD"), OC_PROFILE_RESULT::SAVED);
    const std::vector<uint8_t> good = stick.ReadFile(u"\\GOOD.CMO").value();
    std::vector<uint8_t> flipped = good;
    // One bit changes and the length stays the same, so the damage can only be noticed from the
    // contents.
    flipped.back() ^= 0x01;
    std::vector<uint8_t> foreign = good;
    // This changes the bytes too, yet the expected result is OTHER_PLATFORM, so a foreign board
    // must be told apart from mere damage.
    foreign[8] = 'X'; // the board's name
    std::vector<uint8_t> cut(good.begin(), good.begin() + 20);
    stick.WriteFile(u"\\FLIP.CMO", flipped);
    stick.WriteFile(u"\\OTHER.CMO", foreign);
    stick.WriteFile(u"\\CUT.CMO", cut);
    stick.WriteFile(u"\\EMPTY.CMO", {});
    // The files were made from a profile holding 1, so a preset that is still 3 after each attempt
    // shows that nothing was loaded, not even in part.
    SetPreset(3);
    FillOcProfileFileList();
    const struct {
        const char16_t* File;
        OC_PROFILE_RESULT Result;
        const char16_t* Text;
    } cases[] = {
        {u"FLIP.CMO", OC_PROFILE_RESULT::DAMAGED, u"(File has been damaged)"},
        {u"CUT.CMO", OC_PROFILE_RESULT::DAMAGED, u"(File has been damaged)"},
        {u"OTHER.CMO", OC_PROFILE_RESULT::OTHER_PLATFORM, u"(File is not for this platform)"},
        {u"EMPTY.CMO", OC_PROFILE_RESULT::READ_FAILED, u"failed to read the profile."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.File, c.File + std::char_traits<char16_t>::length(c.File)));
        gTexts.clear();
        const OC_PROFILE_RESULT result = ChooseOcProfileLine(LineOf(c.File), Yes);
        EXPECT_EQ(result, c.Result);
        EXPECT_EQ(Preset(), 3);
        TellOcProfileResult(result, {});
        // Exactly one box is expected for each result, so a failure is neither silent nor reported
        // twice.
        ASSERT_EQ(gTexts.size(), 1U);
        EXPECT_NE(gTexts[0].find(c.Text), std::u16string::npos);
    }
}

TEST_F(COcProfileTest, AFailedSaveLeavesTheOldFileAsItWas)
{
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    struct CASE {
        const char* Name;
        SIM_VOLUME_CONFIG Config;
        OC_PROFILE_CALLBACK Callback;
        OC_PROFILE_RESULT Result;
    };
    // The first two cases fail in the callback, the third while there is no room for the new file,
    // and the last because the volume takes no writes. The refused case hands over valid contents
    // with a negative result, so the result has to count for more than the buffer.
    const CASE cases[] = {
        {"no contents", {u"S", false, true, 64u * 1024 * 1024}, NothingToSave, OC_PROFILE_RESULT::SAVE_FAILED},
        {"refused", {u"S", false, true, 64u * 1024 * 1024}, RefusesWithContents, OC_PROFILE_RESULT::SAVE_FAILED},
        {"full", {u"S", false, true, 8 * 1024}, BoardOcProfileCallback, OC_PROFILE_RESULT::SAVE_FAILED},
        {"write-protected",
         {u"S", true, true, 64u * 1024 * 1024},
         BoardOcProfileCallback,
         OC_PROFILE_RESULT::NOT_WRITABLE},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.Name);
        CMemoryVolume& stick = Stick(c.Config);
        stick.WriteFile(u"\\A.CMO", old);
        // Fill the small stick so that the new file cannot fit.
        if (c.Config.capacity < 64 * 1024) {
            // With 8192 bytes of capacity the filler takes 8128, which leaves at most 64 for a
            // profile whose settings alone need 459.
            stick.WriteFile(u"\\FILL.BIN", std::vector<uint8_t>(c.Config.capacity - 64));
        }
        ASSERT_TRUE(StartOcProfile(c.Callback));
        EXPECT_EQ(SaveOcProfileAs(u"A"), c.Result);
        EXPECT_EQ(stick.ReadFile(u"\\A.CMO").value(), old);
        EXPECT_FALSE(stick.Exists(u"\\A.CMO.NEW"));
        // Counted before EndOcProfile, so the failed save itself must have closed its files.
        EXPECT_EQ(mFirmware.Files().OpenFileCount(), 0U);
        EndOcProfile();
        // Takes this case's volume out of the firmware, so that the next StartOcProfile finds the
        // next stick and not this one.
        ASSERT_EQ(
            gBS->UninstallProtocolInterface(stick.Handle(), &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, stick.FileSystem()),
            EFI_SUCCESS);
    }
}

TEST_F(COcProfileTest, ASaveReplacesAnExistingFileWhole)
{
    CMemoryVolume& stick = Stick();
    // The old file is longer than the new profile. Writing over it in place would leave a tail of
    // old bytes and a size of 5000.
    stick.WriteFile(u"\\A.CMO", std::vector<uint8_t>(5000, 0xEE));
    ASSERT_TRUE(StartOcProfile(BoardOcProfileCallback));
    ASSERT_EQ(SaveOcProfileAs(u"A"), OC_PROFILE_RESULT::SAVED);
    EXPECT_EQ(stick.ReadFile(u"\\A.CMO").value().size(), sizeof(OC_PROFILE_HEADER) + SETUP_SIZE);
}

TEST_F(COcProfileTest, NamesCarryNoFolderAndTheFoldersStayOnTheStick)
{
    CMemoryVolume& stick = Stick();
    stick.MakeDirectory(u"\\PROFILES");
    stick.MakeDirectory(u"\\PROFILES\\OLD");
    ASSERT_TRUE(StartOcProfile(BoardOcProfileCallback));
    const std::u16string root = gOcProfile.Path;
    // The names are empty, hold a separator or a colon, or are too long: A to U makes 21
    // characters.
    for (const char16_t* name : {u"", u"..\\X", u"A/B", u"fs0:X", u"ABCDEFGHIJKLMNOPQRSTU"}) {
        EXPECT_EQ(SaveOcProfileAs(name), OC_PROFILE_RESULT::BAD_NAME);
    }
    // Choosing a folder loads no profile and so returns DECLINED, but it does move the path and
    // refill the list, which is why OLD can be looked up straight away.
    EXPECT_EQ(ChooseOcProfileLine(LineOf(u"PROFILES"), Yes), OC_PROFILE_RESULT::DECLINED);
    EXPECT_EQ(ChooseOcProfileLine(LineOf(u"OLD"), Yes), OC_PROFILE_RESULT::DECLINED);
    EXPECT_EQ(gOcProfile.Path, root + u"PROFILES\\OLD\\");
    (void)ChooseOcProfileLine(LineOf(u".."), Yes);
    EXPECT_EQ(gOcProfile.Path, root + u"PROFILES\\");
    (void)ChooseOcProfileLine(LineOf(u".."), Yes);
    EXPECT_EQ(gOcProfile.Path, root);
}

TEST_F(COcProfileTest, TheSettingsTextListsTheQuestions)
{
    CMemoryVolume& stick = Stick();
    ASSERT_TRUE(StartOcProfile(BoardOcProfileCallback));
    SetPreset(1);
    ASSERT_EQ(ExportSettingsAs(u"A"), OC_PROFILE_RESULT::SAVED);
    const std::vector<uint8_t> bytes = stick.ReadFile(u"\\A_setting.txt").value();
    ASSERT_GE(bytes.size(), 4U);
    // FF FE is the byte order mark of little-endian UTF-16; the text proper starts at byte 2.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    std::u16string text((bytes.size() - 2) / 2, u'\0');
    std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
    EXPECT_EQ(text.front(), u'[');
    // Only the width of the time stamp is checked, not its value: the bracket, ten characters of
    // date, a blank and eight of time make 20, so the closing bracket is at index 20.
    EXPECT_EQ(text.find(u"]\r\n"), std::u16string(u"[2024/12/31 23:59:58").size());
    // The stored value 1 must appear as the option's text, not as a number.
    EXPECT_NE(text.find(u"Tuning Preset [Performance]\r\n"), std::u16string::npos)
        << std::string(text.begin(), text.end());
    EXPECT_EQ(text.substr(text.size() - 2), u"\r\n");
}
