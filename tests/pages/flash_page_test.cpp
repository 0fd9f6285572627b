// The flash utility's page on the simulated firmware: a stick with capsules, the capsule's own
// flash driver (a fake image) and the board's verifier, and message boxes answered by script.
#include "gui/pages/flash/flash_page.h"

#include <gtest/gtest.h>

#include <deque>

#include "engine/library/lookups.h"
#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/framework/event_loop.h"
#include "gui/framework/font_table.h"
#include "gui/framework/front_end/blank_page.h"
#include "gui/framework/pointer_dispatcher.h"
#include "gui/pages/flash/usb_files.h"
#include "gui/pages/online_update/online_update_page.h"
#include "gui/pages/palette.h"
#include "gui/widgets/controls/list_box.h"
#include "gui/widgets/leaves/level_bar.h"
#include "gui/widgets/widget_catalogue.h"
#include "tests/engine/engine_fixture.h"
#include "tests/gui/framework_fixture.h"
#include "tests/gui/picture_files.h"
#include "tests/pages/page_screen.h"
#include "tests/pages/scripted_message_box.h"
#include "tests/update/flash_rig.h"
#include "update/flash/flash_update.h"
#include "vendor/post_services.h"

namespace {

// Drives the flash utility's page from opening to reset on simulated firmware, with message boxes
// answered from a queue instead of by a user. A test prepares a stick or a handed-over capsule,
// opens the page with RunRynFlash and then picks rows or presses buttons through the page's own
// handlers. What happened is read from gRynFlash, from the boxes gathered in gBoxes and from the
// rig that stands behind the flash driver. A system reset arrives as a thrown SIM_RESET, so a test
// can catch it and go on checking.
constexpr UINT8 YES = 0;
// Answers are queued in gAnswers in the order of the questions: {YES, NO} accepts the first box
// and refuses the second. With nothing queued the flash goes ahead, as the first test shows.
constexpr UINT8 NO = 1;

class CFlashPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Boxes and answers are globals that outlive a test, so leftovers would answer or satisfy
        // the next one.
        gBoxes.clear();
        gAnswers.clear();
        m_driver = m_firmware.Images().LoadDriver(EngineDriver(), DriverEntry);
        EFI_HANDLE handle = nullptr;
        ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                &gTestHardware),
                  EFI_SUCCESS);
        void* services = nullptr;
        ASSERT_EQ(gBS->LocateProtocol(&ZUL_POST_SERVICES_PROTOCOL_GUID, nullptr, &services), EFI_SUCCESS);
        // The services structure is changed in place, so code that locates this protocol
        // afterwards gets the scripted box without knowing it.
        static_cast<ZUL_POST_SERVICES_PROTOCOL*>(services)->ShowPostMessageBox = ScriptedMessageBox;
        InitEventContext(GetEventContext());
        OpenEventInput(GetEventContext());
        // A fatal failure inside Open would only leave Open itself; the wrapper ends SetUp too, so
        // nothing goes on with a half-open screen.
        ASSERT_NO_FATAL_FAILURE(m_screen.Open("flash"));
        RegisterWidgetClasses();
        m_rig.InstallVerifier();
        m_rig.RegisterDriver();
    }

    void TearDown() override
    {
        // The page is ended and the shown page reset before the screen closes. This also runs
        // after a test whose flash ended in SIM_RESET, where the page was never left in the usual
        // way.
        EndRynFlash();
        FreeUsbFileSystemList();
        ResetShownPage();
        m_screen.Close();
    }

    CMemoryVolume& Stick() { return m_firmware.Files().AddUsbStick(u"STICK"); }

    // Finds the row by name because the list's order isn't fixed by the tests. FileNames and
    // FileRows share their indices, so the result fits both. A missing name fails the test without
    // stopping it and gives a negative number that is no row's index.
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

    // Hands the page's handler a pointer to the row index, as the list's command would. The row is
    // looked up on each call because entering a folder refills the list.
    void Choose(const std::u16string& name)
    {
        INT32 index = RowOf(name);
        OnFileListSelect(nullptr, &index);
    }

    // Searches title and text of each box shown since gBoxes was last cleared, so part of a
    // message is enough for a match.
    bool Asked(const std::u16string& text)
    {
        for (const BOX& box : gBoxes) {
            if (box.Text.find(text) != std::u16string::npos || box.Title.find(text) != std::u16string::npos) {
                return true;
            }
        }
        return false;
    }

    // Members are built in this order and destroyed in reverse, so the simulated firmware exists
    // before the driver, screen and rig and outlasts them.
    CSimulatedFirmware m_firmware;
    SIM_LOADED_DRIVER m_driver;
    CPageScreen m_screen;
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
    // notes.txt is on the stick too, but only folders and capsules get a row.
    ASSERT_EQ(gRynFlash.FileNames.size(), 2u) << "the folder and the capsule";
    EXPECT_NE(gRynFlash.FileRows[size_t(RowOf(u"OLD"))].find(u"<DIR>"), std::u16string::npos);

    // Esc during the write would ask to leave; it must do nothing.
    m_rig.onBlock = [this] { m_firmware.Console().Press(ScanKey(SCAN_ESC)); };
    // Emptied first, so that an Esc found here after the flash can only have come from a key
    // pressed during it.
    GetEventContext().CurrentKey = {};
    // A successful flash doesn't return to the caller: it ends in the reset, which is thrown
    // through the handler.
    EXPECT_THROW(Choose(u"M900K.CAP"), SIM_RESET);
    EXPECT_EQ(m_rig.flashed, capsule);
    // Ignoring a key means reading it and throwing it away. A key left in the queue would be acted
    // on later.
    EXPECT_EQ(m_firmware.Console().PendingKeys(), 0u) << "the keys were read";
    EXPECT_NE(GetEventContext().CurrentKey.Key.Key.ScanCode, SCAN_ESC) << "a key during the write was dispatched";
    // The rig saw progress once for each block, so the page is updated throughout the write and
    // not just at its end.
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
    // Half a capsule stands for a broken copy. It must be refused like a bad signature, before its
    // driver is started.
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
        // Cleared for each file, so that the last box belongs to this refusal and not to the one
        // before.
        gBoxes.clear();
        Choose(refusal.file);
        ASSERT_FALSE(gBoxes.empty());
        EXPECT_EQ(gBoxes.back().Text, refusal.message);
    }
    // Counts starts of the capsule's own driver. All four files must be turned away before that
    // code gets to run.
    EXPECT_EQ(m_rig.entryCalls, 0) << "code of a refused file ran";

    gBoxes.clear();
    // Here the capsule is well formed and signed but its validation says no, which gives a
    // different message from a file that is no BIOS at all.
    m_rig.validateAccepts = false;
    Choose(u"GOOD.CAP");
    EXPECT_EQ(gBoxes.back().Text, u"Selected file is not a proper BIOS!");

    gBoxes.clear();
    m_rig.validateAccepts = true;
    m_rig.flashFails = true;
    Choose(u"GOOD.CAP");
    EXPECT_EQ(gBoxes.back().Title, u"BIOS update failed!");
    // The text comes from the failing flash step and is passed on to the user under the page's own
    // title.
    EXPECT_EQ(gBoxes.back().Text, u"Erase of block 2 failed");
    EXPECT_TRUE(m_rig.flashed.empty());

    m_rig.flashFails = false;
    // The same file that failed twice now flashes, so a refusal or a failed erase leaves nothing
    // behind that blocks another try.
    EXPECT_THROW(Choose(u"GOOD.CAP"), SIM_RESET);
    EXPECT_EQ(m_rig.flashed, good);
}

TEST_F(CFlashPageTest, NoAnswersLeaveThePageAsItWas)
{
    Stick().WriteFile(u"\\GOOD.CAP", Capsule(CFlashRig::Rom()));
    ASSERT_EQ(RunRynFlash(), EFI_SUCCESS);
    // Refusing the first question stops before the capsule's driver is started, so the entry count
    // stays 0.
    gAnswers = {NO};
    Choose(u"GOOD.CAP");
    EXPECT_EQ(m_rig.entryCalls, 0);
    // The driver is started between the two questions. Refusing the second one therefore leaves
    // one entry call but nothing written.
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
    // The first step goes from NEW to BIOS and the second from BIOS to the root, so the row for
    // going up has to be there again after each refill.
    Choose(u"..");
    Choose(u"..");
    EXPECT_EQ(gRynFlash.Path, u"fs0:\\");

    // An index past the last row must be ignored; the path stays where it was.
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
    // Refusing the question leaves the event loop running; only the second press, answered with
    // yes, sets Quit.
    EXPECT_FALSE(GetEventContext().Quit);
    gAnswers = {YES};
    OnFlashExitButton(nullptr, nullptr);
    EXPECT_TRUE(Asked(u"Do you want to leave Ryn Flash 3?"));
    EXPECT_TRUE(GetEventContext().Quit);
    // The utility is ended here so that the blank page beneath it can be released. TearDown calls
    // EndRynFlash once more, so it has to stand being called twice.
    EndRynFlash();
    ReleaseBlankPage();
}

TEST_F(CFlashPageTest, TheFlashUpdateBootModeFlashesTheHandedOverCapsuleWithoutAQuestion)
{
    const BYTES capsule = Capsule(CFlashRig::Rom());
    HOB_LIST hobs;
    // The handoff block opens the list and carries the boot mode, and End closes it. The
    // configuration table holds only a pointer, so hobs must stay alive until the utility has run.
    hobs.Handoff(0x12);
    hobs.CapsuleHob(capsule, capsule.size());
    hobs.End();
    ASSERT_EQ(m_firmware.InstallConfigurationTable(&HOB_LIST_GUID, hobs.bytes.data()), EFI_SUCCESS);
    EXPECT_TRUE(FlashUtilityRequested());
    // The flash begins inside RunRynFlash itself, without a row being chosen, so the reset is
    // thrown from this call.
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
    // The bad capsule doesn't make opening fail: the call succeeds, one box reports the problem,
    // and the page is there for choosing another file.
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
    // The list has no capsule this time, so the utility opens normally and waits for the user.
    hobs.Handoff(0x20);
    hobs.End();
    ASSERT_EQ(m_firmware.InstallConfigurationTable(&HOB_LIST_GUID, hobs.bytes.data()), EFI_SUCCESS);
    EXPECT_TRUE(FlashUtilityRequested());
    ASSERT_EQ(RunRynFlash(), EFI_SUCCESS);
    gAnswers = {YES};
    // The same button and answer that set Quit in an ordinary start cause a reset in this boot
    // mode.
    EXPECT_THROW(OnFlashExitButton(nullptr, nullptr), SIM_RESET);
}

TEST_F(CFlashPageTest, OpeningClearsTheOnlineUpdateRequest)
{
    constexpr EFI_GUID ENTER_UPDATE = {0x96569704, 0xFCF8, 0x4D11, {0x99, 0x72, 0x95, 0xC0, 0xE1, 0xFF, 0x65, 0xB7}};
    UINT8 one = 1;
    ASSERT_EQ(gRT->SetVariable(u"EnterRynUpdate", &ENTER_UPDATE, 3, 1, &one), EFI_SUCCESS);
    // The variable alone is enough to ask for the utility. Opening it has to withdraw the request,
    // or the utility would be asked for again the next time.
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
    // The event loop runs a few passes before pixels are read, so that the page has been drawn to
    // the screen bitmap.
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
    // Checks only that the bar's box colour is absent at a point where the bar would be, since no
    // flash has begun.
    EXPECT_NE(screen.PixelAt(500, 650), CLevelBar::BOX_COLOUR) << "the bar is hidden until a flash";
}

TEST_F(CFlashPageTest, InputIsDroppedDuringAFlashFromAnotherRoad)
{
    // The online update runs the flash step itself, with the utility's page shown.
    const BYTES capsule = Capsule(CFlashRig::Rom());
    ASSERT_EQ(RunRynFlash(), EFI_SUCCESS);
    // The capsule's driver must be loaded before FlashCapsuleImage. The page normally does both
    // after its questions; here the test takes its place.
    ASSERT_EQ(LoadFlashDriverFromCapsule(capsule.data(), capsule.size()), EFI_SUCCESS);
    m_rig.onBlock = [this] { m_firmware.Console().Press(ScanKey(SCAN_F10)); };
    GetEventContext().CurrentKey = {};
    CHAR16 message[256] = {};
    // The last argument is the room in the message buffer in characters, not bytes. Unlike
    // choosing a file on the page, this step returns on success and leaves the reset to its
    // caller.
    ASSERT_EQ(FlashCapsuleImage(capsule.data(), message, 256), EFI_SUCCESS);
    EXPECT_EQ(m_firmware.Console().PendingKeys(), 0u);
    EXPECT_NE(GetEventContext().CurrentKey.Key.Key.ScanCode, SCAN_F10);
    EXPECT_EQ(FlashNodeText(FLASH_TAG_STATUS), u"Processing...");
}

TEST_F(CFlashPageTest, PressesOnTheListsAndButtonsReachTheirHandlers)
{
    // The front end's command handler, as the setup pages install it.
    InstallEnginePageTreeServices();
    Stick().WriteFile(u"\\BIOS\\X.CAP", {1});
    ASSERT_EQ(RunRynFlash(), EFI_SUCCESS);
    GUI_NODE* list = FlashPageNode(FLASH_TAG_FILE_LIST);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->Widget, nullptr);
    auto* box = static_cast<CListBox*>(list->Widget);
    ASSERT_EQ(box->GetRowCount(), 1u) << "the list shows the folder";
    ASSERT_NE(box->GetRow(0), nullptr);
    EXPECT_EQ(box->GetRow(0)->GetText(), gRynFlash.FileRows[0]);
    // Enter on the highlighted row goes through the list's command to the page's handler.
    box->OnNavigate(ACTION_ENTER);
    EXPECT_EQ(gRynFlash.Path, u"fs0:\\BIOS\\") << "Enter on a folder row enters it";
    // The refilled list gets a widget of its own.
    box = static_cast<CListBox*>(FlashPageNode(FLASH_TAG_FILE_LIST)->Widget);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetRowCount(), gRynFlash.FileRows.size());
    uint32_t enter = ACTION_ENTER;

    // The Exit button asks before leaving.
    gAnswers = {NO};
    // Sends Enter to the button's data as the event loop would, so the way from event to handler
    // is tested and not just the handler.
    HandleGuiEvent(FlashPageNode(FLASH_TAG_EXIT)->Data, &enter, nullptr);
    EXPECT_TRUE(Asked(u"Do you want to leave"));
}

TEST_F(CFlashPageTest, WithTheOnlineUpdateOfferedTheMethodPageOpensAndOnlyAPressOpensTheNetworkPage)
{
    static constexpr EFI_GUID BOARD_ITEM_CONTROL = {
        0x0024FD50, 0x3BC1, 0x436C, {0xBD, 0xDD, 0x2C, 0x92, 0x51, 0x5C, 0x12, 0x85}};
    UINT8 items[35] = {};
    items[24] = 1;
    ASSERT_EQ(gRT->SetVariable(u"SIBoardItemControl", &BOARD_ITEM_CONTROL, 3, sizeof(items), items), EFI_SUCCESS);
    // The network stack already runs, so the network page asks nothing first.
    static constexpr EFI_GUID NETWORK_STACK = {
        0xD1405D16, 0x7AFC, 0x4695, {0xBB, 0x12, 0x41, 0x45, 0x9D, 0x36, 0x95, 0xA2}};
    static constexpr EFI_GUID SETUP = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
    BYTES setup(459, 0);
    setup[448] = 6;
    BYTES stack(8, 0);
    stack[0] = 1;
    ASSERT_EQ(gRT->SetVariable(u"Setup", &SETUP, 3, setup.size(), setup.data()), EFI_SUCCESS);
    ASSERT_EQ(gRT->SetVariable(u"NetworkStackVar", &NETWORK_STACK, 3, stack.size(), stack.data()), EFI_SUCCESS);
    InstallEnginePageTreeServices();
    ASSERT_EQ(RunRynFlash(), EFI_SUCCESS);
    ASSERT_NE(OnlinePageNode(METHOD_TAG_ROOT), nullptr);
    // The flash page was opened first, yet the method page is the one shown last, so the user
    // meets it first.
    EXPECT_EQ(GetLastShownPage(), OnlinePageNode(METHOD_TAG_ROOT)) << "the method page comes on top";

    GUI_NODE* online = FlashPageNode(FLASH_TAG_ONLINE_BUTTON);
    ASSERT_NE(online, nullptr);
    uint32_t hover = PAGE_EVENT_HOVER_BEGINS;
    uint32_t where = 0;
    // Hover reaches the same node through the same function as Enter, so only the event code keeps
    // it from opening the network page.
    HandleGuiEvent(online->Data, &hover, &where);
    EXPECT_EQ(OnlinePageNode(NETWORK_TAG_ROOT), nullptr) << "the pointer passing over opens nothing";
    uint32_t enter = ACTION_ENTER;
    HandleGuiEvent(online->Data, &enter, nullptr);
    ASSERT_NE(OnlinePageNode(NETWORK_TAG_ROOT), nullptr);
    // After Enter the network page both exists and has become the page on top.
    EXPECT_EQ(GetLastShownPage(), OnlinePageNode(NETWORK_TAG_ROOT));
}
