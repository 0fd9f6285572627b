// The OC profile page as the board's launcher runs it: refused without a stick, and with one a
// profile chosen on the page brings the settings back; the page's F2 is its own only while it runs.
#include "gui/pages/extras/oc_profile_page.h"

#include <gtest/gtest.h>

#include "board/extension/setup_extension.h"
#include "engine/variables/variable_cache.h"
#include "gui/framework/event_loop.h"
#include "gui/framework/font_table.h"
#include "gui/framework/front_end/front_end_start.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/framework/hot_keys.h"
#include "gui/framework/pointer_dispatcher.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "gui/pages/extras/oc_profile.h"
#include "gui/widgets/leaves/text_item.h"
#include "gui/widgets/widget_catalogue.h"
#include "reference/forms/publish_board_forms.h"
#include "reference/profile/oc_profile_file.h"
#include "tests/engine/engine_fixture.h"
#include "tests/gui/framework_fixture.h"
#include "tests/gui/picture_files.h"
#include "tests/pages/page_screen.h"
#include "vendor/post_services.h"

namespace {

constexpr EFI_GUID SETUP_GUID = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
constexpr size_t SETUP_SIZE = 459;
constexpr size_t TUNING_PRESET = 456;
const SIM_KEY ESCAPE = {0x17, 0, 0};
const SIM_KEY F12 = {0x16, 0, 0};

std::vector<std::u16string> gBoxes;
// The answers of the next boxes in turn; a box past them is answered with the first choice.
std::vector<UINT8> gAnswers;

EFI_STATUS EFIAPI RecordingMessageBox(const CHAR16* title, const CHAR16* message, UINT8, UINT8* selection)
{
    // A box is where a test's run of failing allocations ends.
    CSimulatedFirmware::Current().Faults().Clear(FAULT_KIND::Allocation);
    gBoxes.push_back(std::u16string(title != nullptr ? title : u"") + u"|" + (message != nullptr ? message : u""));
    *selection = 0;
    if (!gAnswers.empty()) {
        *selection = gAnswers.front();
        gAnswers.erase(gAnswers.begin());
    }
    return EFI_SUCCESS;
}

constexpr char16_t EXIT_QUESTION[] = u"Vexa OC Profile|Do you want to exit O.C. Profile?";

EFI_STATUS ChooseFirstFile(UINTN, UINTN, UINTN)
{
    GUI_NODE* row = FindNodeById(OcProfilePage(), OC_PAGE_FILE_ROW_ID);
    if (row != nullptr) {
        OnOcProfileFileRow(row->Data, nullptr);
    }
    return EFI_SUCCESS;
}

std::u16string gPathSeen;
EFI_STATUS NotePath(UINTN, UINTN, UINTN)
{
    gPathSeen = OcProfilePathLine();
    return ChooseFirstFile(0, 0, 0);
}

class COcProfilePageTest : public CEngineTest {
protected:
    void SetUp() override
    {
        gBoxes.clear();
        gAnswers.clear();
        const std::vector<uint8_t> setup(SETUP_SIZE);
        ASSERT_EQ(gRT->SetVariable(u"Setup", &SETUP_GUID, EFI_VARIABLE_NV_BS_RT, setup.size(), setup.data()),
                  EFI_SUCCESS);
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
        EFI_HII_HANDLE board = nullptr;
        ASSERT_EQ(PublishBoardForms(nullptr, &board), EFI_SUCCESS);
        ASSERT_EQ(StartSetupEngine(), EFI_SUCCESS);
        void* services = nullptr;
        ASSERT_EQ(gBS->LocateProtocol(&ZUL_POST_SERVICES_PROTOCOL_GUID, nullptr, &services), EFI_SUCCESS);
        static_cast<ZUL_POST_SERVICES_PROTOCOL*>(services)->ShowPostMessageBox = RecordingMessageBox;
        EFI_HANDLE handle = nullptr;
        ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                &gTestHardware),
                  EFI_SUCCESS);
        InitEventContext(GetEventContext());
        OpenEventInput(GetEventContext());
        ASSERT_NO_FATAL_FAILURE(m_screen.Open("prof"));
        RegisterWidgetClasses();
        SetPageTreeServices({PopupTestPageHandler, nullptr, nullptr, nullptr});
        StartOcProfilePage();
    }

    void TearDown() override
    {
        EndOcProfilePage();
        SetHotKeyHandler(HOT_KEY_SCREEN_CAPTURE, nullptr);
        SetPageTreeServices({});
        ResetShownPage();
        m_screen.Close();
        (void)EndSetupEntry(EFI_SUCCESS);
    }

    static UINT8 Preset() { return static_cast<const UINT8*>(gVariableCache[VARIABLE_SETUP].Buffer)[TUNING_PRESET]; }
    static void SetPreset(UINT8 value)
    {
        ASSERT_EQ(WriteCacheValue(VARIABLE_SETUP, TUNING_PRESET, 1, &value), EFI_SUCCESS);
    }

    CPageScreen m_screen;
};

} // namespace

TEST_F(COcProfilePageTest, WithoutAStickTheLauncherRefusesWithAMessage)
{
    EXPECT_EQ(SetupExtensionProtocol().LaunchOcProfile(BoardOcProfileCallback), EFI_LOAD_ERROR);
    ASSERT_EQ(gBoxes.size(), 1U);
    EXPECT_EQ(gBoxes[0].substr(0, 30), u"Unable to launch O.C. Profile|");
}

TEST_F(COcProfilePageTest, AProfileChosenOnThePageBringsTheSettingsBack)
{
    CMemoryVolume& stick = mFirmware.Files().AddUsbStick(u"STICK");
    SetPreset(2);
    ASSERT_TRUE(StartOcProfile(BoardOcProfileCallback));
    ASSERT_EQ(SaveOcProfileAs(u"A"), OC_PROFILE_RESULT::SAVED);
    EndOcProfile();
    ASSERT_TRUE(stick.Exists(u"\\A.CMO"));
    SetPreset(0);

    // Inside the page: F12 (a test key) chooses the profile, whose question is answered Yes; Esc leaves.
    SetHotKeyHandler(HOT_KEY_SCREEN_CAPTURE, NotePath);
    const HOT_KEY_HANDLER outerF2 = GetHotKeyEntry(HOT_KEY_LOAD_PREVIOUS_VALUES).Handler;
    mFirmware.Console().Press(F12);
    mFirmware.Console().Press(ESCAPE);
    EXPECT_EQ(SetupExtensionProtocol().LaunchOcProfile(BoardOcProfileCallback), EFI_SUCCESS);
    EXPECT_EQ(Preset(), 2);
    EXPECT_EQ(gPathSeen.substr(0, 11), u"File Path: ");
    EXPECT_EQ(gPathSeen.back(), u'\\');
    ASSERT_GE(gBoxes.size(), 2U);
    EXPECT_NE(gBoxes[0].find(u"Do you want to load the BIOS settings?"), std::u16string::npos);
    EXPECT_NE(gBoxes[1].find(u"BIOS settings loaded successfully!"), std::u16string::npos);
    EXPECT_EQ(OcProfilePage(), nullptr) << "the page is gone once the user left it";
    EXPECT_EQ(GetHotKeyEntry(HOT_KEY_LOAD_PREVIOUS_VALUES).Handler, outerF2);
}

// F2 asks for a name in a text box; when the box cannot be built the user is told that
// nothing was saved, and the page goes on.
TEST_F(COcProfilePageTest, ANameBoxThatCannotBeBuiltIsReported)
{
    CMemoryVolume& stick = mFirmware.Files().AddUsbStick(u"STICK");
    // F12 (a test key) makes the sized allocations fail; the box that reports ends that.
    SetHotKeyHandler(HOT_KEY_SCREEN_CAPTURE, [](UINTN, UINTN, UINTN) -> EFI_STATUS {
        CSimulatedFirmware::Current().Faults().FailWhen(FAULT_KIND::Allocation,
                                                        [](const FAULT_SITE& site) { return site.name == u"new[]"; });
        return EFI_SUCCESS;
    });
    mFirmware.Console().Press(F12);
    mFirmware.Console().Press({0x0C, 0, 0});
    mFirmware.Console().Press(ESCAPE);
    EXPECT_EQ(SetupExtensionProtocol().LaunchOcProfile(BoardOcProfileCallback), EFI_SUCCESS);
    mFirmware.Faults().ClearAll();
    ASSERT_EQ(gBoxes.size(), 2U);
    EXPECT_EQ(gBoxes[0], u"Vexa OC Profile|O.C. Profile failed to save the profile.");
    EXPECT_EQ(gBoxes[1], EXIT_QUESTION);
    EXPECT_TRUE(stick.List(u"\\").empty());
}

// Esc asks before the page closes: No keeps it open, Yes leaves.
TEST_F(COcProfilePageTest, EscAsksBeforeThePageCloses)
{
    (void)mFirmware.Files().AddUsbStick(u"STICK");
    SetHotKeyHandler(HOT_KEY_SCREEN_CAPTURE, [](UINTN, UINTN, UINTN) -> EFI_STATUS {
        EXPECT_NE(OcProfilePage(), nullptr) << "No kept the page open";
        return EFI_SUCCESS;
    });
    gAnswers = {1};
    mFirmware.Console().Press(ESCAPE);
    mFirmware.Console().Press(F12);
    mFirmware.Console().Press(ESCAPE);
    EXPECT_EQ(SetupExtensionProtocol().LaunchOcProfile(BoardOcProfileCallback), EFI_SUCCESS);
    EXPECT_EQ(gBoxes, (std::vector<std::u16string>{EXIT_QUESTION, EXIT_QUESTION}));
    EXPECT_EQ(OcProfilePage(), nullptr);
}
