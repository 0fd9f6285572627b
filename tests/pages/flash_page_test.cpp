// The flash utility's page on the simulated firmware: a stick with capsules, the capsule's own
// flash driver (a fake image) and the board's verifier, and message boxes answered by script.
#include "gui/pages/flash/flash_page.h"

#include <gtest/gtest.h>

#include <deque>

#include "engine/library/lookups.h"
#include "gui/framework/event_loop.h"
#include "gui/framework/font_table.h"
#include "gui/framework/front_end/blank_page.h"
#include "gui/framework/pointer_dispatcher.h"
#include "gui/pages/flash/usb_files.h"
#include "gui/pages/palette.h"
#include "gui/widgets/leaves/level_bar.h"
#include "gui/widgets/widget_catalogue.h"
#include "tests/engine/engine_fixture.h"
#include "tests/gui/framework_fixture.h"
#include "tests/gui/picture_files.h"
#include "tests/update/flash_rig.h"
#include "update/flash/flash_update.h"
#include "vendor/post_services.h"

namespace {

constexpr int32_t SCREEN_WIDTH = 1024;
constexpr int32_t SCREEN_HEIGHT = 768;
constexpr UINT8 YES = 0;
constexpr UINT8 NO = 1;

struct BOX {
    std::u16string Title;
    std::u16string Text;
};
std::vector<BOX> gBoxes;
std::deque<UINT8> gAnswers;

EFI_STATUS EFIAPI ScriptedMessageBox(const CHAR16* title, const CHAR16* message, UINT8, UINT8* selection)
{
    gBoxes.push_back({title != nullptr ? title : u"", message != nullptr ? message : u""});
    *selection = gAnswers.empty() ? YES : gAnswers.front();
    if (!gAnswers.empty()) {
        gAnswers.pop_front();
    }
    return EFI_SUCCESS;
}

class CFlashPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gBoxes.clear();
        gAnswers.clear();
        m_driver = m_firmware.Images().LoadDriver(EngineDriver(), DriverEntry);
        EFI_HANDLE handle = nullptr;
        ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                &gTestHardware),
                  EFI_SUCCESS);
        void* services = nullptr;
        ASSERT_EQ(gBS->LocateProtocol(&ZUL_POST_SERVICES_PROTOCOL_GUID, nullptr, &services), EFI_SUCCESS);
        static_cast<ZUL_POST_SERVICES_PROTOCOL*>(services)->ShowPostMessageBox = ScriptedMessageBox;
        InitEventContext(GetEventContext());
        OpenEventInput(GetEventContext());
        ASSERT_TRUE(GetCompositor().Start(SCREEN_WIDTH, SCREEN_HEIGHT));
        m_root = CRootWidget::Create(SCREEN_WIDTH, SCREEN_HEIGHT);
        ASSERT_NE(m_root, nullptr);
        GetCompositor().SetScreenElement(m_root->GetScreenElement());
        GetCompositor().SetCurrentPageElement(m_root->GetPageElement());
        m_dispatcher = std::make_unique<CPointerDispatcher>();
        m_dispatcher->PushRoot(m_root->GetScreenElement());
        SetPageLayer(m_root->GetPageElement());
        static constexpr uint8_t KEY[FONT_KEY_SIZE] = {'f', 'l', 'a', 's', 'h'};
        ASSERT_TRUE(GetFontTable().Add(KEY, ReadWholeFile(VEXA_TEST_FONT)));
        RegisterWidgetClasses();
        m_rig.InstallVerifier();
        m_rig.RegisterDriver();
    }

    void TearDown() override
    {
        EndRynFlash();
        FreeUsbFileSystemList();
        ResetShownPage();
        SetPageLayer(nullptr);
        m_dispatcher->Focus().Reset();
        m_root->Destroy();
        m_dispatcher.reset();
        GetCompositor().Stop();
        GetFontTable().Clear();
    }

    CMemoryVolume& Stick() { return m_firmware.Files().AddUsbStick(u"STICK"); }

    INT32 RowOf(const std::u16string& name)
    {
        for (size_t i = 0; i < gRynFlash.FileNames.size(); ++i) {
            if (gRynFlash.FileNames[i] == name) {
                return INT32(i);
            }
        }
        ADD_FAILURE() << "no row for the entry";
        return -3;
    }

    void Choose(const std::u16string& name)
    {
        INT32 index = RowOf(name);
        OnFileListSelect(nullptr, &index);
    }

    bool Asked(const std::u16string& text)
    {
        for (const BOX& box : gBoxes) {
            if (box.Text.find(text) != std::u16string::npos || box.Title.find(text) != std::u16string::npos) {
                return true;
            }
        }
        return false;
    }

    CSimulatedFirmware m_firmware;
    SIM_LOADED_DRIVER m_driver;
    std::unique_ptr<CPointerDispatcher> m_dispatcher;
    CRootWidget* m_root = nullptr;
    CFlashRig m_rig;
};

} // namespace

TEST_F(CFlashPageTest, ASignedCapsuleIsConfirmedFlashedWithKeysIgnoredAndResets)
{
    const BYTES capsule = Capsule(CFlashRig::Rom());
    CMemoryVolume& stick = Stick();
    stick.WriteFile(u"\\M900K.CAP", capsule);
    stick.WriteFile(u"\\notes.txt", Ascii("x"));
    stick.MakeDirectory(u"\\OLD");
    ASSERT_EQ(RunRynFlash(), EFI_SUCCESS);
    EXPECT_EQ(FlashNodeText(FLASH_TAG_PATH), u"File Path: fs0:\\");
    ASSERT_EQ(gRynFlash.FileNames.size(), 2u) << "the folder and the capsule";
    EXPECT_NE(gRynFlash.FileRows[size_t(RowOf(u"OLD"))].find(u"<DIR>"), std::u16string::npos);

    // Esc during the write would ask to leave; it must do nothing.
    m_rig.onBlock = [this] { m_firmware.Console().Press(ScanKey(SCAN_ESC)); };
    GetEventContext().CurrentKey = {};
    EXPECT_THROW(Choose(u"M900K.CAP"), SIM_RESET);
    EXPECT_EQ(m_rig.flashed, capsule);
    EXPECT_EQ(m_firmware.Console().PendingKeys(), 0u) << "the keys were read";
    EXPECT_NE(GetEventContext().CurrentKey.Key.Key.ScanCode, SCAN_ESC) << "a key during the write was dispatched";
    EXPECT_EQ(m_rig.progressSeen.size(), size_t(RIG_BLOCKS));
    EXPECT_TRUE(Asked(u"Do you want to read this file?"));
    EXPECT_TRUE(Asked(u"Model: VORNI M900K-L"));
    EXPECT_TRUE(Asked(u"Update successfully! System will be reset!"));
    EXPECT_FALSE(Asked(u"Do you want to leave")) << "a key during the write reached the page";
    EXPECT_EQ(FlashNodeText(FLASH_TAG_FILE_MODEL), u"Model: VORNI M900K-L");
    EXPECT_EQ(FlashNodeText(FLASH_TAG_STATUS), u"Processing...");
}

TEST_F(CFlashPageTest, RefusedFilesAreReportedAndAGoodFileStillFlashesAfterwards)
{
    const BYTES good = Capsule(CFlashRig::Rom());
    BYTES truncated = good;
    truncated.resize(truncated.size() / 2);
    CMemoryVolume& stick = Stick();
    stick.WriteFile(u"\\UNSIGNED.CAP", Capsule(CFlashRig::Rom(CFlashRig::DriverImage(BAD_SIGNATURE))));
    stick.WriteFile(u"\\SHORT.CAP", truncated);
    stick.WriteFile(u"\\JUNK.CAP", BYTES(700, 0xA5));
    stick.WriteFile(u"\\EMPTY.CAP", {});
    stick.WriteFile(u"\\GOOD.CAP", good);
    ASSERT_EQ(RunRynFlash(), EFI_SUCCESS);

    const struct {
        const char16_t* file;
        const char16_t* message;
    } refusals[] = {
        {u"UNSIGNED.CAP", u"Selected file is not a UEFI BIOS!"},
        {u"SHORT.CAP", u"Selected file is not a UEFI BIOS!"},
        {u"JUNK.CAP", u"Selected file is not a UEFI BIOS!"},
        {u"EMPTY.CAP", u"Reading failed!"},
    };
    for (const auto& refusal : refusals) {
        gBoxes.clear();
        Choose(refusal.file);
        ASSERT_FALSE(gBoxes.empty());
        EXPECT_EQ(gBoxes.back().Text, refusal.message);
    }
    EXPECT_EQ(m_rig.entryCalls, 0) << "code of a refused file ran";

    gBoxes.clear();
    m_rig.validateAccepts = false;
    Choose(u"GOOD.CAP");
    EXPECT_EQ(gBoxes.back().Text, u"Selected file is not a proper BIOS!");

    gBoxes.clear();
    m_rig.validateAccepts = true;
    m_rig.flashFails = true;
    Choose(u"GOOD.CAP");
    EXPECT_EQ(gBoxes.back().Title, u"BIOS update failed!");
    EXPECT_EQ(gBoxes.back().Text, u"Erase of block 2 failed");
    EXPECT_TRUE(m_rig.flashed.empty());

    m_rig.flashFails = false;
    EXPECT_THROW(Choose(u"GOOD.CAP"), SIM_RESET);
    EXPECT_EQ(m_rig.flashed, good);
}

TEST_F(CFlashPageTest, NoAnswersLeaveThePageAsItWas)
{
    Stick().WriteFile(u"\\GOOD.CAP", Capsule(CFlashRig::Rom()));
    ASSERT_EQ(RunRynFlash(), EFI_SUCCESS);
    gAnswers = {NO};
    Choose(u"GOOD.CAP");
    EXPECT_EQ(m_rig.entryCalls, 0);
    gAnswers = {YES, NO};
    Choose(u"GOOD.CAP");
    EXPECT_EQ(m_rig.entryCalls, 1);
    EXPECT_TRUE(m_rig.flashed.empty());
}

TEST_F(CFlashPageTest, FoldersAreEnteredAndLeft)
{
    CMemoryVolume& stick = Stick();
    stick.WriteFile(u"\\BIOS\\NEW\\X.CAP", {1});
    ASSERT_EQ(RunRynFlash(), EFI_SUCCESS);
    Choose(u"BIOS");
    EXPECT_EQ(gRynFlash.Path, u"fs0:\\BIOS\\");
    Choose(u"NEW");
    EXPECT_EQ(FlashNodeText(FLASH_TAG_PATH), u"File Path: fs0:\\BIOS\\NEW\\");
    Choose(u"..");
    Choose(u"..");
    EXPECT_EQ(gRynFlash.Path, u"fs0:\\");

    INT32 beyond = 99;
    OnFileListSelect(nullptr, &beyond);
    EXPECT_EQ(gRynFlash.Path, u"fs0:\\");
}

TEST_F(CFlashPageTest, LeavingWithNoPageBeforeEndsTheFrontEnd)
{
    // As the graphical start leaves it in a flash-update boot: only the blank page shown.
    ASSERT_TRUE(PrepareBlankPage());
    ShowPage(&gBlankPage, nullptr);
    ASSERT_EQ(RunRynFlash(), EFI_SUCCESS);
    EXPECT_TRUE(gRynFlash.FileRows.empty()) << "no volume: no lists";
    gAnswers = {NO};
    OnFlashExitButton(nullptr, nullptr);
    EXPECT_FALSE(GetEventContext().Quit);
    gAnswers = {YES};
    OnFlashExitButton(nullptr, nullptr);
    EXPECT_TRUE(Asked(u"Do you want to leave Ryn Flash 3?"));
    EXPECT_TRUE(GetEventContext().Quit);
    EndRynFlash();
    ReleaseBlankPage();
}

TEST_F(CFlashPageTest, TheFlashUpdateBootModeFlashesTheHandedOverCapsuleWithoutAQuestion)
{
    const BYTES capsule = Capsule(CFlashRig::Rom());
    HOB_LIST hobs;
    hobs.Handoff(0x12);
    hobs.CapsuleHob(capsule, capsule.size());
    hobs.End();
    ASSERT_EQ(m_firmware.InstallConfigurationTable(&HOB_LIST_GUID, hobs.bytes.data()), EFI_SUCCESS);
    EXPECT_TRUE(FlashUtilityRequested());
    EXPECT_THROW((void)RunRynFlash(), SIM_RESET);
    EXPECT_EQ(m_rig.flashed, capsule);
    ASSERT_EQ(gBoxes.size(), 1u) << "only the message after the flash";
    EXPECT_EQ(gBoxes[0].Text, u"Update successfully! System will be reset!");
}

TEST_F(CFlashPageTest, ABadHandedOverCapsuleIsReportedAndTheUtilityStaysOpen)
{
    const BYTES capsule = Capsule(CFlashRig::Rom(CFlashRig::DriverImage(BAD_SIGNATURE)));
    HOB_LIST hobs;
    hobs.Handoff(0x12);
    hobs.CapsuleHob(capsule, capsule.size());
    hobs.End();
    ASSERT_EQ(m_firmware.InstallConfigurationTable(&HOB_LIST_GUID, hobs.bytes.data()), EFI_SUCCESS);
    EXPECT_EQ(RunRynFlash(), EFI_SUCCESS);
    EXPECT_EQ(m_rig.entryCalls, 0);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].Title, u"Update");
    EXPECT_EQ(gBoxes[0].Text, u"Update failed!");
    EXPECT_NE(gRynFlash.Page, nullptr);
}

TEST_F(CFlashPageTest, LeavingInTheRecoveryBootModeResets)
{
    HOB_LIST hobs;
    hobs.Handoff(0x20);
    hobs.End();
    ASSERT_EQ(m_firmware.InstallConfigurationTable(&HOB_LIST_GUID, hobs.bytes.data()), EFI_SUCCESS);
    EXPECT_TRUE(FlashUtilityRequested());
    ASSERT_EQ(RunRynFlash(), EFI_SUCCESS);
    gAnswers = {YES};
    EXPECT_THROW(OnFlashExitButton(nullptr, nullptr), SIM_RESET);
}

TEST_F(CFlashPageTest, OpeningClearsTheOnlineUpdateRequest)
{
    constexpr EFI_GUID ENTER_UPDATE = {0x96569704, 0xFCF8, 0x4D11, {0x99, 0x72, 0x95, 0xC0, 0xE1, 0xFF, 0x65, 0xB7}};
    UINT8 one = 1;
    ASSERT_EQ(gRT->SetVariable(u"EnterRynUpdate", &ENTER_UPDATE, 3, 1, &one), EFI_SUCCESS);
    EXPECT_TRUE(FlashUtilityRequested());
    ASSERT_EQ(RunRynFlash(), EFI_SUCCESS);
    EXPECT_FALSE(FlashUtilityRequested());
}

TEST_F(CFlashPageTest, ThePageShowsTheUtilityWithItsPanelsAndNoBarBeforeAFlash)
{
    Stick().WriteFile(u"\\M900K.CAP", Capsule(CFlashRig::Rom()));
    EFI_HANDLE resident = nullptr;
    ASSERT_EQ(m_firmware.Protocols().InstallInterface(&resident, &FIRMWARE_UPDATE_PROTOCOL_GUID, m_rig.Protocol()),
              EFI_SUCCESS);
    ASSERT_EQ(RunRynFlash(), EFI_SUCCESS);
    for (int pass = 0; pass < 4; ++pass) {
        RunFrameWork(GetEventContext());
    }
    const CBitmap& screen = *GetCompositor().GetScreenBitmap();
    SavePicture(screen, "flash_page");
    EXPECT_EQ(FlashNodeText(FLASH_TAG_RUNNING_MODEL), u"Model: VORNI M900K-L");
    EXPECT_EQ(FlashNodeText(FLASH_TAG_RUNNING_VERSION), u"Version: 5602");
    EXPECT_EQ(screen.PixelAt(40, 300), PALETTE_PANEL) << "the chosen file's panel";
    EXPECT_EQ(screen.PixelAt(1012, 400), PALETTE_BACKDROP);
    EXPECT_EQ(screen.PixelAt(320, 300), PALETTE_PANEL) << "drive list";
    EXPECT_NE(screen.PixelAt(500, 650), CLevelBar::BOX_COLOUR) << "the bar is hidden until a flash";
}

TEST_F(CFlashPageTest, InputIsDroppedDuringAFlashFromAnotherRoad)
{
    // The online update runs the flash step itself, with the utility's page shown.
    const BYTES capsule = Capsule(CFlashRig::Rom());
    ASSERT_EQ(RunRynFlash(), EFI_SUCCESS);
    ASSERT_EQ(LoadFlashDriverFromCapsule(capsule.data(), capsule.size()), EFI_SUCCESS);
    m_rig.onBlock = [this] { m_firmware.Console().Press(ScanKey(SCAN_F10)); };
    GetEventContext().CurrentKey = {};
    CHAR16 message[256] = {};
    ASSERT_EQ(FlashCapsuleImage(capsule.data(), message, 256), EFI_SUCCESS);
    EXPECT_EQ(m_firmware.Console().PendingKeys(), 0u);
    EXPECT_NE(GetEventContext().CurrentKey.Key.Key.ScanCode, SCAN_F10);
    EXPECT_EQ(FlashNodeText(FLASH_TAG_STATUS), u"Processing...");
}
