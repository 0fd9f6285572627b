// The advanced mode as a user meets it on the simulated firmware: the real driver with the reference
// board's forms, entered through the graphical front end, driven by keys. Each change must reach the
// engine's working cache, and the rows that depend on it must follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "efi_globals.h"
#include "engine/health/driver_health.h"
#include "engine/input/input_actions.h"
#include "engine/library/nvram.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/variable_cache.h"
#include "gui/framework/compositor.h"
#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/framework/engine_pages/special_controls.h"
#include "gui/framework/event_context.h"
#include "gui/framework/focus_manager.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/framework/hot_keys.h"
#include "gui/framework/overlays.h"
#include "gui/framework/page_tree/page_tree.h"
#include "gui/framework/widget.h"
#include "gui/pages/advanced_forms.h"
#include "gui/pages/advanced_pages.h"
#include "gui/pages/advanced_root.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "gui/pages/dialogs/date_time_popup.h"
#include "gui/pages/dialogs/faq_panel.h"
#include "gui/pages/dialogs/hover_hints.h"
#include "gui/pages/dialogs/password_popup.h"
#include "gui/pages/dialogs/save_review.h"
#include "gui/pages/dialogs/text_input.h"
#include "gui/pages/flash/flash_page.h"
#include "gui/pages/flash/usb_files.h"
#include "gui/pages/palette.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/leaves/text_item.h"
#include "post/boot/boot_flow.h"
#include "post/boot/boot_options.h"
#include "post/boot/legacy_groups.h"
#include "post/boot/option_deletion.h"
#include "reference/forms/publish_board_forms.h"
#include "reference/gui/image_resource.h"
#include "reference/nvram/factory_settings.h"
#include "tests/engine/engine_fixture.h"
#include "tests/gui/picture_files.h"
#include "tests/pages/front_end_fixture.h"
#include "tests/simulator/scenario.h"
#include "tests/simulator/still_pointer.h"
#include "textui/password/password_data.h"
#include "uefi/protocols/component_name.h"
#include "vendor/pointer.h"

namespace {

// Form ids and "Setup" offsets of the reference board.
constexpr UINT16 SECURITY_FORM = 10017;
constexpr UINTN NUM_LOCK_OFFSET = 1;
constexpr UINTN BOOT_LOGO_OFFSET = 0;
constexpr UINTN CSM_SELECTION_OFFSET = 441;
constexpr UINT8 CSM_ENABLED = 2;

UINT8 SetupByte(UINTN offset)
{
    UINT8 value = 0;
    EXPECT_EQ(ReadCacheValue(VARIABLE_SETUP, offset, sizeof(value), &value, 0), EFI_SUCCESS);
    return value;
}

class CAdvancedFormsTest : public CFrontEndTest {
protected:
    // The confirmation is taken when setup is entered: leave and enter again with one given.
    void EnterAgainWithExitConfirmation(EXIT_CONFIRMATION confirm)
    {
        SetAdvancedExitConfirmation(confirm);
        LeaveSetup();
        EnterSetup();
    }

    // The screen's texts include those of the page shown last: a dialog or a utility's page.
    void ReadShownPage()
    {
        m_scenario->AddTextSource([] { return PageTexts(GetLastShownPage()); });
    }
    // The header's and bottom bar's buttons are the pointer's: a hot key activates one on the driver's
    // side, as a click would, so that a popup it opens runs its loop there.
    void ClickOnTheDriversSide(CContainer* widget)
    {
        static CContainer* clicked;
        clicked = widget;
        SetHotKeyHandler(HOT_KEY_SCREEN_CAPTURE, [](UINTN, UINTN, UINTN) -> EFI_STATUS {
            (void)clicked->OnNavigate(ACTION_ENTER);
            return EFI_SUCCESS;
        });
        Press(SCAN_F12);
        SetHotKeyHandler(HOT_KEY_SCREEN_CAPTURE, nullptr);
    }
    // The first submenu row of the current form page whose prompt starts with the text.
    GUI_NODE* RowNamed(std::u16string_view start)
    {
        GUI_NODE* group = FindControlGroupNode(gCurrentFormPage);
        for (GUI_NODE* row = group != nullptr ? group->FirstChild : nullptr; row != nullptr; row = row->NextSibling) {
            GUI_NODE* prompt = row->FirstChild;
            if (prompt != nullptr && prompt->Widget != nullptr && prompt->Type == NODE_BUTTON &&
                static_cast<CButton*>(prompt->Widget)->GetText().starts_with(start)) {
                return row;
            }
        }
        return nullptr;
    }
    static bool IsFocused(const GUI_NODE* node)
    {
        CElement* element = node->Widget != nullptr ? node->Widget->GetElement() : nullptr;
        for (IKeyReceiver* receiver : GetEventContext().KeyReceivers) {
            CElement* focused = receiver != nullptr ? receiver->GetFocused() : nullptr;
            for (; focused != nullptr && element != nullptr; focused = focused->GetParent()) {
                if (focused == element) {
                    return true;
                }
            }
        }
        return false;
    }
    // Down until the row has the focus, then Enter: as a user opens a row.
    void OpenRow(std::u16string_view start)
    {
        GUI_NODE* row = RowNamed(start);
        ASSERT_NE(row, nullptr) << "no row starts with the text";
        for (int i = 0; i < 20 && !IsFocused(row); ++i) {
            Press(SCAN_DOWN);
        }
        ASSERT_TRUE(IsFocused(row));
        Enter();
    }
};

} // namespace

TEST_F(CAdvancedFormsTest, SetupOpensOnTheStartFormWithItsRowsAndTabs)
{
    EXPECT_EQ(gCurrentFormKey, MAIN_FORM);
    m_scenario->ExpectText(u"System Overview");
    m_scenario->ExpectText(u"Vexa Setup 1.0");
    GUI_NODE* strip = FindNodeById(gAdvancedRootNode, ADVANCED_TAB_STRIP_ID);
    ASSERT_NE(strip, nullptr);
    std::vector<std::u16string> tabs;
    for (GUI_NODE* tab = strip->FirstChild; tab != nullptr; tab = tab->NextSibling) {
        ASSERT_NE(tab->Widget, nullptr);
        tabs.push_back(static_cast<CButton*>(tab->Widget)->GetText());
    }
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), u"Main"), tabs.end());
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), u"Boot"), tabs.end());
    // The chosen tab carries the accent mark under its name.
    RunFrameWork(GetEventContext());
    bool marked = false;
    for (int32_t y = 128; y < 152 && !marked; ++y) {
        for (int32_t x = 24; x < 792 && !marked; ++x) {
            marked = GetCompositor().GetScreenBitmap()->PixelAt(x, y) == PALETTE_ACCENT;
        }
    }
    EXPECT_TRUE(marked);
    // The first focusable row is focused, and the help panel shows its help.
    GUI_NODE* help = FindNodeById(gAdvancedRootNode, ADVANCED_HELP_ID);
    ASSERT_NE(help, nullptr);
    EXPECT_FALSE(static_cast<CTextItem*>(help->Widget)->GetText().empty());
}

TEST_F(CAdvancedFormsTest, EditsOfEachKindReachTheWorkingCache)
{
    OpenTab(BOOT_FORM);
    ASSERT_EQ(SetupByte(BOOT_TIMEOUT_OFFSET), 3);
    // The number: Enter on the untouched box keeps its value; typed over, kept by Enter.
    Enter();
    EXPECT_EQ(SetupByte(BOOT_TIMEOUT_OFFSET), 3);
    m_scenario->Press(static_cast<CHAR16>(u'\b'));
    m_scenario->RunFor(KEY_GAP);
    EXPECT_EQ(SetupByte(BOOT_TIMEOUT_OFFSET), 3);
    Type(u"7");
    Enter();
    EXPECT_EQ(SetupByte(BOOT_TIMEOUT_OFFSET), 7);
    // A number beyond the question's maximum (30) is refused and the old one stays; Ok closes the
    // notice.
    Type(u"45");
    Enter();
    EXPECT_EQ(SetupByte(BOOT_TIMEOUT_OFFSET), 7);
    Enter();

    // The checkbox below it flips.
    const UINT8 numLock = SetupByte(NUM_LOCK_OFFSET);
    Press(SCAN_DOWN);
    Enter();
    EXPECT_EQ(SetupByte(NUM_LOCK_OFFSET), numLock ^ 1);

    // The one-of: Enter opens its drop-down list, Down and Enter choose the next option.
    Press(SCAN_DOWN, 2);
    Enter();
    Press(SCAN_DOWN);
    Enter();
    EXPECT_EQ(SetupByte(BOOT_LOGO_OFFSET), 1);
    SavePicture(*GetCompositor().GetScreenBitmap(), "advanced_boot_edited");
}

// A number beyond its question's maximum (30) is refused with the notice; after Ok the box has the
// focus again and keeps the old value.
TEST_F(CAdvancedFormsTest, ANumberOutOfRangeIsRefusedWithANotice)
{
    ReadShownPage();
    OpenTab(BOOT_FORM);
    Type(u"45");
    Enter();
    m_scenario->ExpectText(u"Invalid Input Range");
    m_scenario->ExpectText(u"ERROR");
    Enter();
    m_scenario->ExpectNoText(u"Invalid Input Range");
    EXPECT_EQ(SetupByte(BOOT_TIMEOUT_OFFSET), 3);
    Type(u"\b9");
    Enter();
    EXPECT_EQ(SetupByte(BOOT_TIMEOUT_OFFSET), 9);
}

TEST_F(CAdvancedFormsTest, ARowUnderAConditionFollowsTheValueItDependsOn)
{
    OpenTab(BOOT_FORM);
    m_scenario->ExpectNoText(u"Network Start");
    // "Compatibility Support" is the fifth focusable row: Auto, Disabled, Enabled.
    Press(SCAN_DOWN, 4);
    Enter();
    Press(SCAN_DOWN, 2);
    Enter();
    EXPECT_EQ(SetupByte(CSM_SELECTION_OFFSET), CSM_ENABLED);
    m_scenario->ExpectText(u"Network Start");
    Enter();
    Press(SCAN_UP, 2);
    Enter();
    m_scenario->ExpectNoText(u"Network Start");
}

TEST_F(CAdvancedFormsTest, ASubmenuOpensItsFormUnderItsPathAndEscGoesBack)
{
    ASSERT_EQ(gCurrentFormKey, MAIN_FORM);
    // The rows of Main: two texts and the date and time, then the first submenu.
    for (int i = 0; i < 8 && gCurrentFormKey == MAIN_FORM; ++i) {
        Enter();
        if (gCurrentFormKey == MAIN_FORM) {
            Press(SCAN_DOWN);
        }
    }
    ASSERT_NE(gCurrentFormKey, MAIN_FORM);
    m_scenario->ExpectText(u"Processor Type");
    // The path leads from the tab's form, without the root above the tabs.
    m_scenario->ExpectText(u"Main\\System Information");
    Press(SCAN_ESC);
    EXPECT_EQ(gCurrentFormKey, MAIN_FORM);
}

TEST_F(CAdvancedFormsTest, TheFocusIsShownInOnePlaceOnly)
{
    // The first focused row of Main is the date; its field is drawn focused until the focus moves on.
    GUI_NODE* date = nullptr;
    GUI_NODE* group = FindControlGroupNode(gCurrentFormPage);
    ASSERT_NE(group, nullptr);
    for (GUI_NODE* row = group->FirstChild; row != nullptr && date == nullptr; row = row->NextSibling) {
        for (GUI_NODE* child = row->FirstChild; child != nullptr; child = child->NextSibling) {
            date = child->Id == NODE_ID_DATE_VALUE ? child : date;
        }
    }
    ASSERT_NE(date, nullptr);
    ASSERT_TRUE(date->Widget->IsFocused());
    CElement* field = date->Widget->GetElement();
    const int32_t x = field->GetScreenX() + field->GetWidth() / 2;
    const int32_t y = field->GetScreenY() + field->GetHeight() / 2 + 6;
    const ARGB focused = GetCompositor().GetScreenBitmap()->PixelAt(x, y);
    SavePicture(*GetCompositor().GetScreenBitmap(), "advanced_main");
    Press(SCAN_DOWN);
    EXPECT_FALSE(date->Widget->IsFocused());
    EXPECT_NE(GetCompositor().GetScreenBitmap()->PixelAt(x, y), focused);
    EXPECT_EQ(GetCompositor().GetScreenBitmap()->PixelAt(x, y), PALETTE_BACKDROP);
}

TEST_F(CAdvancedFormsTest, AQuestionThatAsksForRefreshFollowsItsValue)
{
    // Main's time asks for a refresh every second; the clock moves with the virtual time.
    GUI_NODE* time = nullptr;
    GUI_NODE* group = FindControlGroupNode(gCurrentFormPage);
    ASSERT_NE(group, nullptr);
    for (GUI_NODE* row = group->FirstChild; row != nullptr && time == nullptr; row = row->NextSibling) {
        for (GUI_NODE* child = row->FirstChild; child != nullptr; child = child->NextSibling) {
            time = child->Id == NODE_ID_TIME_VALUE ? child : time;
        }
    }
    ASSERT_NE(time, nullptr);
    ASSERT_NE(time->Data->RefreshCountdown, 0);
    auto seconds = [&] {
        EFI_TIME now{};
        std::memcpy(&now, time->Data->ValueBuffer, std::min<size_t>(time->Data->ValueLength, sizeof(now)));
        return now.Hour * 3600 + now.Minute * 60 + now.Second;
    };
    m_scenario->RunFor(2 * TICKS_PER_SECOND);
    const int before = seconds();
    m_scenario->RunFor(5 * TICKS_PER_SECOND);
    EXPECT_NE(seconds(), before);
}

TEST_F(CAdvancedFormsTest, TheMonitorHasAGroupPerKindWithItsOddLastItemAcross)
{
    GUI_NODE* items = FindNodeById(gAdvancedRootNode, 0x7823);
    ASSERT_NE(items, nullptr);
    // Node ids in order: title rows 0x7824, half items 0x7828, a full last item 0x7829, dividers 0x782E.
    std::vector<uint32_t> ids;
    for (GUI_NODE* row = items->FirstChild; row != nullptr; row = row->NextSibling) {
        ids.push_back(row->Id);
    }
    const std::vector<uint32_t> expected = {
        0x7824,                                         // the panel's own title
        0x7824, 0x7828, 0x7828, 0x7828, 0x7828, 0x7829, // processor: 5 items
        0x782E, 0x7824, 0x7828, 0x7828, 0x7829,         // memory: 3
        0x782E, 0x7824, 0x7828, 0x7828, 0x7829,         // rails: 3
    };
    EXPECT_EQ(ids, expected);
    GUI_NODE* value = FindNodeById(items, 0x782D);
    ASSERT_NE(value, nullptr);
    ASSERT_NE(value->Widget, nullptr);
    EXPECT_EQ(static_cast<CTextItem*>(value->Widget)->GetText(), u"N/A");
}

TEST_F(CAdvancedFormsTest, LeavingAndEnteringAgainBuildsThePagesAfreshAndGivesEverythingBack)
{
    auto leave = [this] {
        GetEventContext().Quit = true;
        ASSERT_TRUE(m_scenario->RunUntil([this] { return m_scenario->Finished(); }, 10 * TICKS_PER_SECOND));
        EXPECT_EQ(gAdvancedRoot, nullptr);
        EXPECT_EQ(gCurrentFormPage, nullptr);
    };
    auto enter = [this] {
        // One scenario at a time drives the firmware.
        m_scenario.reset();
        m_scenario = std::make_unique<CScenario>(mFirmware);
        m_scenario->Start([] { (void)EnterGraphicalSetup(); });
        ASSERT_TRUE(m_scenario->RunUntil([] { return gCurrentFormPage != nullptr; }, 10 * TICKS_PER_SECOND));
        // Each entry opens on the start form again.
        EXPECT_EQ(gCurrentFormKey, MAIN_FORM);
        OpenTab(BOOT_FORM);
    };
    OpenTab(BOOT_FORM);
    leave();
    // The second entry may fill the engine's caches that live for the driver's life; the third
    // holds nothing more when it has ended.
    enter();
    leave();
    CPoolLeakCheck check;
    enter();
    leave();
}

TEST_F(CAdvancedFormsTest, AnOptionIndexBeyondTheListChangesNothing)
{
    OpenTab(BOOT_FORM);
    // The value node of "Start-up Screen", the board's logo question (two options).
    GUI_NODE* group = FindControlGroupNode(gCurrentFormPage);
    ASSERT_NE(group, nullptr);
    GUI_NODE* list = nullptr;
    for (GUI_NODE* row = group->FirstChild; row != nullptr && list == nullptr; row = row->NextSibling) {
        for (GUI_NODE* child = row->FirstChild; child != nullptr; child = child->NextSibling) {
            const CONTROL_RECORD* control = ControlOf(child->Data);
            if (child->Id == NODE_ID_ONE_OF_VALUE && control != nullptr &&
                GetQuestionOffset(*EngineTables(), *control) == BOOT_LOGO_OFFSET) {
                list = child;
            }
        }
    }
    ASSERT_NE(list, nullptr);
    for (UINT32 index : {2U, 0xFFFFFFFFU}) {
        uint32_t code = ACTION_ENTER;
        HandleGuiEvent(list->Data, &code, &index);
        EXPECT_EQ(SetupByte(BOOT_LOGO_OFFSET), 0) << index;
    }
    UINT32 second = 1;
    uint32_t code = ACTION_ENTER;
    HandleGuiEvent(list->Data, &code, &second);
    EXPECT_EQ(SetupByte(BOOT_LOGO_OFFSET), 1);
}

TEST_F(CAdvancedFormsTest, EscOnATabsFormAsksToLeave)
{
    static std::vector<UINT32> asked;
    asked.clear();
    ASSERT_NO_FATAL_FAILURE(EnterAgainWithExitConfirmation([](UINT32 action) { asked.push_back(action); }));

    Press(SCAN_ESC);
    EXPECT_EQ(asked, std::vector<UINT32>{EXIT_ACTION_LEAVE_WITHOUT_SAVING});
    EXPECT_EQ(gCurrentFormKey, MAIN_FORM);
    SetAdvancedExitConfirmation(nullptr);
}

TEST_F(CAdvancedFormsTest, ADriversRequestToSubmitExitOrResetAsksAsTheExitTabDoes)
{
    static std::vector<UINT32> asked;
    asked.clear();
    ASSERT_NO_FATAL_FAILURE(EnterAgainWithExitConfirmation([](UINT32 action) { asked.push_back(action); }));

    const struct {
        EFI_BROWSER_ACTION_REQUEST Request;
        std::vector<UINT32> Asked;
    } cases[] = {
        {EFI_BROWSER_ACTION_REQUEST_NONE, {}},
        {EFI_BROWSER_ACTION_REQUEST_RESET, {EXIT_ACTION_RESET_WITHOUT_SAVING}},
        {EFI_BROWSER_ACTION_REQUEST_SUBMIT, {EXIT_ACTION_SAVE_AND_EXIT}},
        {EFI_BROWSER_ACTION_REQUEST_EXIT, {EXIT_ACTION_LEAVE_WITHOUT_SAVING}},
        {EFI_BROWSER_ACTION_REQUEST_FORM_APPLY, {}},
    };
    for (const auto& c : cases) {
        asked.clear();
        EXPECT_EQ(ApplyBrowserActionRequest(c.Request), EFI_SUCCESS);
        EXPECT_EQ(asked, c.Asked) << c.Request;
    }
    SetAdvancedExitConfirmation(nullptr);
}

namespace {

int gCaptureKeyCalls = 0;

EFI_STATUS CountCaptureKey(UINTN, UINTN, UINTN)
{
    ++gCaptureKeyCalls;
    return EFI_SUCCESS;
}

} // namespace

TEST_F(CAdvancedFormsTest, OnlyAKeyEventReachesTheHotKeysNeverAWidgetsNotification)
{
    OpenTab(BOOT_FORM);
    const HOT_KEY_HANDLER before = GetHotKeyEntry(HOT_KEY_SCREEN_CAPTURE).Handler;
    SetHotKeyHandler(HOT_KEY_SCREEN_CAPTURE, CountCaptureKey);
    GetEventContext().CurrentKey = {};
    GetEventContext().CurrentKey.Key.Key = GetHotKeyEntry(HOT_KEY_SCREEN_CAPTURE).Key;
    gCaptureKeyCalls = 0;
    // Focus, edit start and text clicks come after the key that the context still holds.
    for (uint32_t notification : {26U, 27U, 31U}) {
        uint32_t code = notification;
        HandleGuiEvent(gAdvancedRootNode->Data, &code, nullptr);
    }
    EXPECT_EQ(gCaptureKeyCalls, 0);
    uint32_t key = ACTION_NONE;
    HandleGuiEvent(gAdvancedRootNode->Data, &key, nullptr);
    EXPECT_EQ(gCaptureKeyCalls, 1);
    SetHotKeyHandler(HOT_KEY_SCREEN_CAPTURE, before);
}

TEST_F(CAdvancedFormsTest, TheToolsItemOfTheSpecialActionOpensTheFlashUtility)
{
    OpenTab(TOOLS_FORM);
    // The two checkboxes, then the item; the hidden question of the special variable takes no row.
    Press(SCAN_DOWN, 2);
    Enter();
    ASSERT_NE(gRynFlash.Page, nullptr);
    EXPECT_EQ(GetLastShownPage(), gRynFlash.Page);
    EXPECT_EQ(gCurrentFormKey, TOOLS_FORM) << "the item opens no page of its own";
}

CElement* FocusedElement()
{
    CElement* focused = nullptr;
    if (IKeyReceiver* receiver = GetEventContext().KeyReceivers[0]) {
        receiver->FindFocusTarget(FOCUS_CURRENT, &focused);
    }
    return focused;
}

// The message boxes of the utility return to its page, and the focus to its drive list, whichever
// page the utility was opened from.
TEST_F(CAdvancedFormsTest, AfterTheFlashUtilitysMessageBoxesTheFocusIsOnItsDriveList)
{
    ReadShownPage();
    CMemoryVolume& stick = mFirmware.Files().AddUsbStick(u"STICK");
    stick.WriteFile(u"\\JUNK.CAP", std::vector<UINT8>(700, 0xA5));
    OpenTab(TOOLS_FORM);
    Press(SCAN_DOWN, 2);
    Enter();
    ASSERT_NE(gRynFlash.Page, nullptr);
    GUI_NODE* drives = FlashPageNode(FLASH_TAG_DRIVE_LIST);
    GUI_NODE* files = FlashPageNode(FLASH_TAG_FILE_LIST);
    ASSERT_TRUE(drives != nullptr && drives->Widget != nullptr && files != nullptr);
    EXPECT_TRUE(drives->Widget->GetElement() == FocusedElement());

    // The stick is the last volume: choosing it moves the focus to its file list, Enter there
    // chooses the capsule, Yes reads it and Ok closes the refusal.
    ASSERT_GE(gUsbVolumes.VolumeCount, 1u);
    Press(SCAN_DOWN, int(gUsbVolumes.VolumeCount - 1));
    Enter();
    ASSERT_EQ(gRynFlash.Path, u"fs" + std::u16string(1, char16_t(u'0' + gUsbVolumes.VolumeCount - 1)) + u":\\");
    ASSERT_TRUE(files->Widget->GetElement() == FocusedElement());
    Enter();
    m_scenario->ExpectText(u"Do you want to read this file?");
    Enter();
    m_scenario->ExpectText(u"Selected file is not a UEFI BIOS!");
    Enter();
    EXPECT_EQ(GetLastShownPage(), gRynFlash.Page);
    EXPECT_TRUE(drives->Widget->GetElement() == FocusedElement());

    // Enter there chooses the stick again and leads on to its file list, whose capsule is offered
    // again; No keeps the page.
    Enter();
    EXPECT_TRUE(files->Widget->GetElement() == FocusedElement());
    Enter();
    m_scenario->ExpectText(u"Do you want to read this file?");
    Press(SCAN_RIGHT);
    Enter();
    EXPECT_EQ(GetLastShownPage(), gRynFlash.Page);
    EXPECT_TRUE(drives->Widget->GetElement() == FocusedElement());

    // No to leaving: the page again, the focus on the drive list.
    Press(SCAN_ESC);
    m_scenario->ExpectText(u"Do you want to leave Ryn Flash 3?");
    Press(SCAN_RIGHT);
    Enter();
    EXPECT_EQ(GetLastShownPage(), gRynFlash.Page);
    EXPECT_TRUE(drives->Widget->GetElement() == FocusedElement());
}

// Showing the review moves the focus, which passes the page tree like the F10 that asked for it.
TEST_F(CAdvancedFormsTest, F10OnATabShowsTheReviewOnce)
{
    Press(SCAN_F10);
    ASSERT_NE(gSaveReviewPage, nullptr);
    EXPECT_EQ(GetLastShownPage(), gSaveReviewPage) << "F10 on a tab showed no review";
}

TEST_F(CAdvancedFormsTest, APasswordRowOpensThePopupAndItsOkStoresThePasswordEncoded)
{
    constexpr UINTN ADMIN_BLOCK = 40;
    const auto adminBlock = [] {
        std::array<UINT8, PASSWORD_BLOCK_SIZE> block{};
        EXPECT_EQ(ReadCacheValue(VARIABLE_ENGINE_SETTINGS, ADMIN_BLOCK, block.size(), block.data(), 0), EFI_SUCCESS);
        return block;
    };
    OpenTab(SECURITY_FORM);
    m_scenario->ExpectText(u"Administrator Password");
    ASSERT_EQ(adminBlock(), decltype(adminBlock()){});

    // Enter on the row opens the popup; without a password only the new and confirmation fields.
    Enter();
    ASSERT_EQ(GetLastShownPage(), gPasswordPopupPage);
    EXPECT_FALSE(gPasswordInstalled);
    Type(u"abc");
    EXPECT_EQ(PasswordFieldLength(PASSWORD_FIELD_NEW), 3U);
    Press(SCAN_DOWN);
    Type(u"abd");
    m_scenario->Press(static_cast<CHAR16>(u'\b'));
    m_scenario->RunFor(KEY_GAP);
    Type(u"c");
    EXPECT_EQ(PasswordFieldLength(PASSWORD_FIELD_CONFIRM), 3U);
    Enter();
    EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode);
    EXPECT_EQ(PasswordFieldLength(PASSWORD_FIELD_NEW), 0U) << "the typed texts are wiped";

    // The setup passwords are kept upper-cased and encoded.
    CHAR16 typed[PASSWORD_MAX_CHARS] = u"ABC";
    CHAR16* encoded = EncodePasswordCopy(typed, PASSWORD_BLOCK_SIZE);
    ASSERT_NE(encoded, nullptr);
    std::array<UINT8, PASSWORD_BLOCK_SIZE> expected{};
    std::memcpy(expected.data(), encoded, expected.size());
    (void)gBS->FreePool(encoded);
    EXPECT_EQ(adminBlock(), expected);

    // Opened again, the popup asks for the current password; a wrong one is refused.
    Enter();
    ASSERT_EQ(GetLastShownPage(), gPasswordPopupPage);
    EXPECT_TRUE(gPasswordInstalled);
    Type(u"xyz");
    Enter();
    EXPECT_EQ(GetLastShownPage(), gConfirmDialogPage) << "Invalid Current Password. Retry?";
    EXPECT_EQ(adminBlock(), expected);
}

TEST_F(CAdvancedFormsTest, TheHeaderClockOpensTheDateAndTimePopupWhoseFieldsStep)
{
    // The clock in the header is activated as a click or Enter would.
    constexpr uint32_t HEADER_CLOCK_ID = 0x7809;
    GUI_NODE* clock = FindNodeById(gAdvancedRootNode, HEADER_CLOCK_ID);
    ASSERT_TRUE(clock != nullptr && clock->Widget != nullptr);
    EXPECT_TRUE(clock->Widget->OnNavigate(ACTION_ENTER));
    m_scenario->RunFor(KEY_GAP);
    ASSERT_EQ(GetLastShownPage(), gDateTimePage);
    EXPECT_TRUE(gDateTimeLive);
    const EFI_TIME shown = gDateTime;
    // The first field is the month: + steps it round its range and stops the clock.
    m_scenario->Press(static_cast<CHAR16>(u'+'));
    m_scenario->RunFor(KEY_GAP);
    EXPECT_FALSE(gDateTimeLive);
    EXPECT_EQ(gDateTime.Month, shown.Month % 12 + 1);
    // Digits typed on it make its value; one past its two starts it again.
    Type(u"03");
    EXPECT_EQ(gDateTime.Month, 3);
    Type(u"1");
    EXPECT_EQ(gDateTime.Month, 1);
    Type(u"1");
    EXPECT_EQ(gDateTime.Month, 11);
    // Esc leaves the clock as it was.
    Press(SCAN_ESC);
    EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode);
    EFI_TIME now{};
    ASSERT_EQ(gRT->GetTime(&now, nullptr), EFI_SUCCESS);
    EXPECT_EQ(now.Month, shown.Month);
}

TEST_F(CAdvancedFormsTest, TheDateRowIsEditedInItsPickerAndSetsTheClock)
{
    EXPECT_EQ(gCurrentFormKey, MAIN_FORM);
    EFI_TIME before{};
    ASSERT_EQ(gRT->GetTime(&before, nullptr), EFI_SUCCESS);
    ASSERT_LT(before.Day, 28) << "the next day is in the same month";
    // Back on the start form from the next tab, the focus is on its first row that takes it, the
    // date: Enter opens its picker on the day, Up steps it and Enter sets the date.
    Press(SCAN_RIGHT);
    Press(SCAN_LEFT);
    ASSERT_EQ(gCurrentFormKey, MAIN_FORM);
    Enter();
    Press(SCAN_UP);
    Enter();
    EFI_TIME after{};
    ASSERT_EQ(gRT->GetTime(&after, nullptr), EFI_SUCCESS);
    EXPECT_EQ(after.Day, before.Day + 1);
    EXPECT_EQ(after.Month, before.Month);
    EXPECT_EQ(after.Year, before.Year);
}

TEST_F(CAdvancedFormsTest, ALongReviewCanBeReadLineByLineAndItsOkStillSaves)
{
    // Enough changes to fill more than the review's list: switches flipped, lists moved.
    constexpr UINTN SWITCHES[] = {1, 2, 5, 6, 12, 13, 14, 16, 42, 457};
    constexpr UINTN LISTS[] = {0, 8, 11, 17, 18, 441, 456};
    for (UINTN offset : SWITCHES) {
        const UINT8 flipped = SetupByte(offset) ^ 1;
        ASSERT_EQ(WriteCacheValue(VARIABLE_SETUP, offset, sizeof(flipped), &flipped), EFI_SUCCESS);
    }
    for (UINTN offset : LISTS) {
        const UINT8 next = SetupByte(offset) == 0 ? 1 : 0;
        ASSERT_EQ(WriteCacheValue(VARIABLE_SETUP, offset, sizeof(next), &next), EFI_SUCCESS);
    }
    // A checkbox reads as its own words on both sides.
    const std::vector<std::u16string> lines = ListChangedSettings();
    EXPECT_NE(std::find(lines.begin(), lines.end(), u"Num Lock at Start [Enabled]->[Disabled]"), lines.end());
    Press(SCAN_F10);
    ASSERT_EQ(GetLastShownPage(), gSaveReviewPage);
    GUI_NODE* list = FindNodeById(gSaveReviewPage, 0xA011);
    ASSERT_TRUE(list != nullptr && list->Widget != nullptr && list->FirstChild != nullptr);
    const CElement* view = list->Widget->GetElement();
    const GUI_NODE* first = list->FirstChild;
    const GUI_NODE* last = first;
    while (last->NextSibling != nullptr) {
        last = last->NextSibling;
    }
    ASSERT_TRUE(first->Widget != nullptr && last->Widget != nullptr);
    const CElement* firstLine = first->Widget->GetElement();
    const CElement* lastLine = last->Widget->GetElement();
    const auto bottom = [](const CElement* e) { return e->GetScreenY() + e->GetHeight(); };
    const auto inView = [&](const CElement* e) {
        return e->GetScreenY() >= view->GetScreenY() && bottom(e) <= bottom(view);
    };
    const auto settle = [&] {
        m_scenario->RunFor(TICKS_PER_SECOND);
        RunFrameWork(GetEventContext());
    };
    settle();
    ASSERT_GT(bottom(lastLine), bottom(view)) << "the changes fill more than the list";
    EXPECT_TRUE(inView(firstLine));

    // Up from Ok reaches the last line and brings it into view; Home goes back to the first.
    Press(SCAN_UP);
    settle();
    EXPECT_TRUE(last->Widget->IsFocused());
    EXPECT_TRUE(inView(lastLine));
    SavePicture(*GetCompositor().GetScreenBitmap(), "save_review_scrolled");
    Press(SCAN_HOME);
    settle();
    EXPECT_TRUE(first->Widget->IsFocused());
    EXPECT_TRUE(inView(firstLine));
    // Tab leaves the list for the buttons; Enter on Ok saves and resets.
    m_scenario->Press(static_cast<CHAR16>(u'\t'));
    settle();
    GUI_NODE* ok = FindNodeById(gSaveReviewPage, 0xA012);
    ASSERT_TRUE(ok != nullptr && ok->Widget != nullptr);
    EXPECT_TRUE(ok->Widget->IsFocused());
    Enter();
    EXPECT_TRUE(m_scenario->ResetRequested().has_value());
}

namespace {

// A load option of one description, with a path to nowhere.
std::vector<UINT8> NamedLoadOption(std::u16string_view name)
{
    std::vector<UINT8> bytes(sizeof(UINT32));
    const UINT32 attributes = LOAD_OPTION_ACTIVE;
    std::memcpy(bytes.data(), &attributes, sizeof(attributes));
    const std::vector<UINT8> path = {0x04, 0x04, 0x08, 0x00, 'X', 0, 0, 0, 0x7F, 0xFF, 0x04, 0x00};
    bytes.push_back(UINT8(path.size()));
    bytes.push_back(0);
    for (char16_t c : name) {
        bytes.push_back(UINT8(c));
        bytes.push_back(UINT8(c >> 8));
    }
    bytes.insert(bytes.end(), {0, 0});
    bytes.insert(bytes.end(), path.begin(), path.end());
    return bytes;
}

std::vector<UINT16> WorkingBootOrder()
{
    UINTN size = 0;
    auto* copy = static_cast<UINT16*>(CopyWorkingCacheEntry(VARIABLE_BOOT_ORDER, &size));
    std::vector<UINT16> order(copy, copy + (copy != nullptr ? size / sizeof(UINT16) : 0));
    (void)gBS->FreePool(copy);
    return order;
}

// The boot page with three boot options: its templates become one priority row and one boot-now row
// per option.
class CAdvancedBootRowsTest : public CAdvancedFormsTest {
protected:
    void BeforeEntry() override
    {
        const char16_t* names[] = {u"Alpha", u"Beta", u"Gamma"};
        for (UINT16 n = 1; n <= 3; ++n) {
            const std::u16string name = u"Boot000" + std::u16string(1, char16_t(u'0' + n));
            const std::vector<UINT8> option = NamedLoadOption(names[n - 1]);
            ASSERT_EQ(gRT->SetVariable(const_cast<CHAR16*>(reinterpret_cast<const CHAR16*>(name.c_str())),
                                       &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, option.size(),
                                       const_cast<UINT8*>(option.data())),
                      EFI_SUCCESS);
        }
        UINT16 order[] = {1, 2, 3};
        ASSERT_EQ(gRT->SetVariable(const_cast<CHAR16*>(u"BootOrder"), &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT,
                                   sizeof(order), order),
                  EFI_SUCCESS);
        ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);
        InitPlatformLanguages();
    }

    // The rows of the current form page whose prompt starts with the text, in page order.
    std::vector<GUI_NODE*> RowsNamed(std::u16string_view start)
    {
        std::vector<GUI_NODE*> rows;
        GUI_NODE* group = FindControlGroupNode(gCurrentFormPage);
        for (GUI_NODE* row = group != nullptr ? group->FirstChild : nullptr; row != nullptr; row = row->NextSibling) {
            GUI_NODE* prompt = row->FirstChild;
            if (prompt == nullptr || prompt->Widget == nullptr) {
                continue;
            }
            const std::u16string text = prompt->Type == NODE_BUTTON
                                            ? static_cast<CButton*>(prompt->Widget)->GetText()
                                            : static_cast<CTextItem*>(prompt->Widget)->GetText();
            if (text.starts_with(start)) {
                rows.push_back(row);
            }
        }
        return rows;
    }

    // The position of the choice that the slot row shows.
    UINT64 ShownChoice(GUI_NODE* row)
    {
        GUI_NODE* value = row->FirstChild->NextSibling;
        const std::vector<uint8_t> bytes = GetNodeValue(value->Data);
        UINT64 number = 0;
        std::memcpy(&number, bytes.data(), std::min(bytes.size(), sizeof(number)));
        return number;
    }

    void Choose(GUI_NODE* row, UINT32 index)
    {
        uint32_t code = ACTION_ENTER;
        HandleGuiEvent(row->FirstChild->NextSibling->Data, &code, &index);
        m_scenario->RunFor(KEY_GAP);
    }
};

} // namespace

TEST_F(CAdvancedBootRowsTest, EachBootOptionGetsAPrioritySlotAndABootNowRow)
{
    OpenTab(BOOT_FORM);
    const std::vector<GUI_NODE*> slots = RowsNamed(u"Boot Option #");
    ASSERT_EQ(slots.size(), 3u);
    for (UINT64 i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(ShownChoice(slots[i]), i) << "slot " << i;
        // Each slot offers the three options and Disabled.
        const auto* options = static_cast<const OPTION_VECTOR*>(slots[i]->FirstChild->NextSibling->Data->OptionVector);
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(options->Entries.size(), 4u);
        EXPECT_EQ(options->Entries.back().Value, gDisabledBootMarker);
    }
    // The boot-now rows are named after the entries; the hidden question of the count makes none.
    EXPECT_EQ(RowsNamed(u"Alpha").size(), 1u);
    EXPECT_EQ(RowsNamed(u"Beta").size(), 1u);
    EXPECT_EQ(RowsNamed(u"Gamma").size(), 1u);
    SavePicture(*GetCompositor().GetScreenBitmap(), "advanced_boot_rows");
}

TEST_F(CAdvancedBootRowsTest, ASlotTakesAnotherOptionByASwapOrLeavesItOutByDisabled)
{
    OpenTab(BOOT_FORM);
    // Slot 1 takes Gamma: Gamma and Alpha change places.
    Choose(RowsNamed(u"Boot Option #")[0], 2);
    EXPECT_EQ(WorkingBootOrder(), (std::vector<UINT16>{3, 2, 1}));
    std::vector<GUI_NODE*> slots = RowsNamed(u"Boot Option #");
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(ShownChoice(slots[0]), 2u);
    EXPECT_EQ(ShownChoice(slots[2]), 0u);
    // Slot 2 set to Disabled: the options behind it move up.
    Choose(slots[1], 3);
    EXPECT_EQ(WorkingBootOrder(), (std::vector<UINT16>{3, 1, gDisabledBootMarker}));
    // Shown again, the page makes its rows anew, and the edits stay marked as the user's.
    ASSERT_EQ(gValuesModified, 1);
    Press(SCAN_LEFT);
    OpenTab(BOOT_FORM);
    EXPECT_EQ(gValuesModified, 1);
    EXPECT_EQ(WorkingBootOrder(), (std::vector<UINT16>{3, 1, gDisabledBootMarker}));
}

TEST_F(CAdvancedBootRowsTest, ShowingThePageAgainMakesTheRowsFromTheOptionsOfNow)
{
    OpenTab(BOOT_FORM);
    const std::vector<GUI_NODE*> before = RowsNamed(u"Boot Option #");
    ASSERT_EQ(before.size(), 3u);
    std::vector<UINT32> offsets;
    for (GUI_NODE* row : before) {
        offsets.push_back(EngineDataOf(row->Data)->ControlOffset);
    }
    // Shown again without a change, the page keeps its copies: no control is made twice.
    Press(SCAN_LEFT);
    OpenTab(BOOT_FORM);
    std::vector<GUI_NODE*> again = RowsNamed(u"Boot Option #");
    ASSERT_EQ(again.size(), 3u);
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(EngineDataOf(again[i]->Data)->ControlOffset, offsets[i]);
    }
    // An option deleted meanwhile leaves one slot and one boot-now row fewer, in their places.
    mFirmware.Console().Press(SIM_KEY{.unicodeChar = u'\r'}); // answers "Boot Option Deleted Successfully"
    DeleteBootOption(2);
    Press(SCAN_LEFT);
    OpenTab(BOOT_FORM);
    EXPECT_EQ(RowsNamed(u"Boot Option #").size(), 2u);
    EXPECT_TRUE(RowsNamed(u"Beta").empty());
    EXPECT_EQ(RowsNamed(u"Alpha").size(), 1u);
}

namespace {

class CAdvancedLanguageRowTest : public CAdvancedFormsTest {
protected:
    void BeforeEntry() override
    {
        char codes[] = "en-US;fr-FR;de-DE";
        ASSERT_EQ(gRT->SetVariable(const_cast<CHAR16*>(u"PlatformLangCodes"), &EFI_GLOBAL_VARIABLE_GUID,
                                   EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, sizeof(codes), codes),
                  EFI_SUCCESS);
        InitPlatformLanguages();
    }
};

} // namespace

TEST_F(CAdvancedLanguageRowTest, TheLanguageRowOffersEveryLanguage)
{
    ASSERT_EQ(gCurrentFormKey, MAIN_FORM);
    m_scenario->ExpectText(u"Language");
    GUI_NODE* group = FindControlGroupNode(gCurrentFormPage);
    GUI_NODE* language = nullptr;
    for (GUI_NODE* row = group->FirstChild; row != nullptr; row = row->NextSibling) {
        const CONTROL_RECORD* control = ControlOf(row->Data);
        if (control != nullptr && control->VariableIndex == VARIABLE_LANGUAGE) {
            language = row;
        }
    }
    ASSERT_NE(language, nullptr);
    const auto* options = static_cast<const OPTION_VECTOR*>(language->FirstChild->NextSibling->Data->OptionVector);
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(gLanguageCount, 3u);
    ASSERT_EQ(options->Entries.size(), 3u);
    for (UINT64 i = 0; i < 3; ++i) {
        EXPECT_EQ(options->Entries[i].Value, i);
    }
    EXPECT_EQ(HiiText(options->HiiHandle, "en-US", options->Entries[1].StringId),
              reinterpret_cast<const char16_t*>(gLanguageList[1].DisplayName));
}

TEST_F(CAdvancedBootRowsTest, ABootNowRowStartsItsEntryUnlessAResetIsPending)
{
    // Every option's path leads to one image, which notes the option it was started for.
    static UINT16 started = 0;
    started = 0;
    SIM_FAKE_IMAGE image;
    image.devicePath = {0x04, 0x04, 0x08, 0x00, 'X', 0, 0, 0, 0x7F, 0xFF, 0x04, 0x00};
    image.entry = [](EFI_HANDLE, EFI_SYSTEM_TABLE*) {
        UINTN size = sizeof(started);
        return gRT->GetVariable(const_cast<CHAR16*>(u"BootCurrent"), &EFI_GLOBAL_VARIABLE_GUID, nullptr, &size,
                                &started);
    };
    mFirmware.Images().RegisterImage(image);
    OpenTab(BOOT_FORM);
    const auto enter = [](GUI_NODE* row) {
        uint32_t code = ACTION_ENTER;
        HandleGuiEvent(row->FirstChild->Data, &code, nullptr);
    };
    ASSERT_EQ(RowsNamed(u"Beta").size(), 1u);
    enter(RowsNamed(u"Beta")[0]);
    EXPECT_EQ(started, 2u);
    EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode) << "the page comes back after the boot";
    EXPECT_EQ(gCurrentFormKey, BOOT_FORM);

    // With a change that needs a reset, the review of the changes comes first and nothing starts.
    started = 0;
    gResetRequired = 1;
    enter(RowsNamed(u"Gamma")[0]);
    EXPECT_EQ(started, 0u);
    EXPECT_EQ(GetLastShownPage(), gSaveReviewPage);
    gResetRequired = 0;

    // While the start-up flow keeps the machine in setup, nothing starts either.
    gStayInSetup = 1;
    enter(RowsNamed(u"Gamma")[0]);
    EXPECT_EQ(started, 0u);
    gStayInSetup = 0;
}

namespace {

// A board whose firmware speaks English and French.
class CAdvancedFormsLanguagesTest : public CAdvancedFormsTest {
protected:
    void SetUp() override
    {
        constexpr EFI_GUID GLOBAL = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
        const char codes[] = "en-US;fr-FR";
        ASSERT_EQ(gRT->SetVariable(u"PlatformLangCodes", &GLOBAL, EFI_VARIABLE_NV_BS_RT, sizeof(codes), codes),
                  EFI_SUCCESS);
        CAdvancedFormsTest::SetUp();
    }
};

} // namespace

TEST_F(CAdvancedFormsLanguagesTest, TheLanguageButtonsPopupSwitchesTheWholeSetup)
{
    // The POST reads the firmware's languages before setup opens; this setup opened without one.
    InitPlatformLanguages();
    ASSERT_EQ(gLanguageCount, 2U);
    m_scenario->ExpectText(u"System Overview");
    constexpr uint32_t LANGUAGE_BUTTON_ID = 0x7812;
    GUI_NODE* button = FindNodeById(gAdvancedRootNode, LANGUAGE_BUTTON_ID);
    ASSERT_TRUE(button != nullptr && button->Widget != nullptr);
    ClickOnTheDriversSide(button->Widget);
    ASSERT_NE(GetLastShownPage(), gAdvancedRootNode) << "the language list is shown";
    Press(SCAN_DOWN);
    Enter();
    EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode);
    EXPECT_STREQ(gCurrentLanguage, "fr-FR");
    m_scenario->ExpectNoText(u"System Overview");
}

TEST_F(CAdvancedFormsTest, TheFaqButtonShowsItsNoteOverTheRootWhichKeepsTheInput)
{
    constexpr uint32_t FAQ_BUTTON_ID = 0x7835;
    GUI_NODE* button = FindNodeById(gAdvancedRootNode, FAQ_BUTTON_ID);
    ASSERT_TRUE(button != nullptr && button->Widget != nullptr);
    ClickOnTheDriversSide(button->Widget);
    ASSERT_NE(gAdvancedFaqPanel, nullptr);
    EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode);
    EXPECT_TRUE(button->Widget->IsFocused());
    RunFrameWork(GetEventContext());
    SavePicture(*GetCompositor().GetScreenBitmap(), "advanced_faq_note");
    // The note's panel is drawn over the root's bottom bar.
    EXPECT_EQ(GetCompositor().GetScreenBitmap()->PixelAt(610, 700), PALETTE_PANEL);
    EXPECT_EQ(GetCompositor().GetScreenBitmap()->PixelAt(601, 700), PALETTE_RULE);
    // The root keeps the keys.
    EXPECT_EQ(GetCompositor().GetCurrentPageElement(), gAdvancedRootNode->Widget->GetElement());
}

TEST_F(CAdvancedFormsTest, AHeaderButtonsHintShowsUnderThePointerOnlyWhereItFits)
{
    CCompositor& compositor = GetCompositor();
    CElement* cursor = compositor.GetCursorElement();
    CElement* tooltip = compositor.GetTooltipElement();
    ASSERT_TRUE(cursor != nullptr && tooltip != nullptr);
    struct CASE {
        const char* Name;
        int32_t X, Y;
        bool KeepOnScreen;
        bool Shown;
        int32_t HintX;
    };
    const CASE cases[] = {
        {"room to spare", 500, 60, false, true, 500},
        {"past the right edge", 950, 60, false, false, 0},
        {"past the right edge, moved in", 950, 60, true, true, 1024 - 125},
        {"past the bottom", 500, 730, false, false, 0},
    };
    for (const CASE& c : cases) {
        tooltip->SetX(0);
        tooltip->SetY(0);
        cursor->SetX(c.X);
        cursor->SetY(c.Y);
        ShowHoverHint(0, LANGUAGE_HINT_TEXT, HINT_WIDTH, c.KeepOnScreen);
        EXPECT_EQ(tooltip->GetX() != 0, c.Shown) << c.Name;
        if (c.Shown) {
            EXPECT_EQ(tooltip->GetX(), c.HintX) << c.Name;
            EXPECT_EQ(tooltip->GetY(), c.Y + 32) << c.Name;
            EXPECT_EQ(static_cast<CTooltip*>(tooltip->GetDelegate())->Label()->GetText(), u"Choose a language")
                << c.Name;
        }
        EXPECT_EQ(tooltip->GetParent()->GetLastChild(), tooltip) << c.Name << ": the hint is in front";
        ShowHoverHint(1, LANGUAGE_HINT_TEXT, HINT_WIDTH, c.KeepOnScreen);
        EXPECT_EQ(tooltip->GetParent()->GetFirstChild(), tooltip) << c.Name << ": the hint went to the back";
    }
}

TEST_F(CAdvancedFormsTest, TheTextInputBoxTakesTheTypedKeysThroughThePageHandler)
{
    static CHAR16 text[9] = u"x";
    SetHotKeyHandler(HOT_KEY_SCREEN_CAPTURE, [](UINTN, UINTN, UINTN) -> EFI_STATUS {
        ShowTextInputBox(nullptr, 0, 0, text, 8);
        return EFI_SUCCESS;
    });
    Press(SCAN_F12);
    SetHotKeyHandler(HOT_KEY_SCREEN_CAPTURE, nullptr);
    ASSERT_EQ(GetLastShownPage(), gTextInputPage);
    Type(u"ab");
    m_scenario->Press(static_cast<CHAR16>(u'\b'));
    m_scenario->RunFor(KEY_GAP);
    Type(u"c d");
    EXPECT_EQ(std::u16string(text), u"x") << "the caller's text changes only on Ok";
    Enter();
    EXPECT_EQ(std::u16string(text), u"xac d");
    EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode);
}

// The Tools item's special variable lent the legacy-group kind: its submenu makes the group of its
// index current and gives the device-order page that group's device count, then opens its page.
TEST_F(CAdvancedFormsTest, ALegacyGroupSubmenuSelectsItsGroupAndCountsItsDevices)
{
    const std::vector<UINT8> path = {0x05, 0x01, 0x09, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0x04, 0x00};
    std::vector<UINT8> option(4);
    const UINT32 attributes = LOAD_OPTION_ACTIVE;
    std::memcpy(option.data(), &attributes, sizeof(attributes));
    option.push_back(UINT8(path.size()));
    option.push_back(0);
    option.insert(option.end(), {'L', 0, 0, 0});
    option.insert(option.end(), path.begin(), path.end());
    for (const CHAR16* name : {u"Boot0001", u"Boot0002"}) {
        ASSERT_EQ(gRT->SetVariable(const_cast<CHAR16*>(name), &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT,
                                   option.size(), option.data()),
                  EFI_SUCCESS);
    }
    UINT16 order[] = {1, 2};
    ASSERT_EQ(gRT->SetVariable(const_cast<CHAR16*>(u"BootOrder"), &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT,
                               sizeof(order), order),
              EFI_SUCCESS);
    ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);
    ASSERT_EQ(gBootOptions.size(), 2u);
    gBootOptions[0].GroupDevices = {{3, u"Disk 3"}};
    gBootOptions[1].GroupDevices = {{4, u"Disk 4"}, {6, u"Disk 6"}};

    CFormTables* tables = EngineTables();
    ASSERT_NE(tables, nullptr);
    CONTROL_RECORD* submenu = nullptr;
    CONDITION_TEST test;
    for (UINT16 page = 0; page < tables->PageCount() && submenu == nullptr; ++page) {
        for (UINT32 offset : tables->Page(page)->Controls) {
            CONTROL_RECORD* control = tables->Control(offset);
            test = GetConditionCompareValue(*control);
            if (control->ControlType == CONTROL_TYPE_SUBMENU && test.Value == 0x27) {
                submenu = control;
                break;
            }
        }
    }
    ASSERT_NE(submenu, nullptr);
    VARIABLE_RECORD* variable = tables->Variable(test.VariableIndex);
    const UINT32 kind = variable->VarStoreId;
    variable->VarStoreId = SPECIAL_KIND_LEGACY_GROUP;
    const UINT16 second = 1;
    std::memcpy(reinterpret_cast<UINT8*>(submenu->Condition) + test.ValueOffset, &second, sizeof(second));

    EXPECT_FALSE(HandleSpecialSubmenu(*submenu)) << "the submenu still opens its page";
    EXPECT_EQ(CurrentLegacyGroup(), &gBootOptions[1]);
    UINT16 count = 0;
    ASSERT_EQ(ReadCacheValue(VARIABLE_LEGACY_GROUP_DEVICE_COUNT, 0, sizeof(count), &count, 0), EFI_SUCCESS);
    EXPECT_EQ(count, 2);

    const UINT16 missing = 5; // no such group: the selection and the count stay
    std::memcpy(reinterpret_cast<UINT8*>(submenu->Condition) + test.ValueOffset, &missing, sizeof(missing));
    EXPECT_FALSE(HandleSpecialSubmenu(*submenu));
    EXPECT_EQ(CurrentLegacyGroup(), &gBootOptions[1]);

    const UINT16 action = 0x27;
    std::memcpy(reinterpret_cast<UINT8*>(submenu->Condition) + test.ValueOffset, &action, sizeof(action));
    variable->VarStoreId = kind;
}

namespace {

constexpr UINT16 DEVICES_FORM = 10010;
constexpr UINT16 DRIVER_HEALTH_FORM = 0x2725;
constexpr UINT16 CONTROLLERS_FORM = 0x2726;

// A driver that reports its health: one controller, named through component names; Repair makes
// it healthy. Its messages are a text of the board's package.
struct FAKE_HEALTH_DRIVER {
    EFI_HANDLE Driver = nullptr;
    EFI_HANDLE Controller = nullptr;
    EFI_DRIVER_HEALTH_STATUS Status = EFI_DRIVER_HEALTH_STATUS_REPAIR_REQUIRED;
    EFI_HII_HANDLE Messages = nullptr;
    int Repairs = 0;
};
FAKE_HEALTH_DRIVER gHealthDriver;

EFI_STATUS EFIAPI FakeHealthStatus(EFI_DRIVER_HEALTH_PROTOCOL*, EFI_HANDLE controller, EFI_HANDLE child,
                                   EFI_DRIVER_HEALTH_STATUS* status, EFI_DRIVER_HEALTH_HII_MESSAGE** messages,
                                   EFI_HII_HANDLE* form)
{
    if (controller != nullptr && (controller != gHealthDriver.Controller || child != nullptr)) {
        return EFI_UNSUPPORTED;
    }
    *status = gHealthDriver.Status;
    if (form != nullptr) {
        *form = nullptr;
    }
    if (messages != nullptr) {
        void* list = nullptr;
        EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, 2 * sizeof(**messages), &list), EFI_SUCCESS);
        auto* entries = static_cast<EFI_DRIVER_HEALTH_HII_MESSAGE*>(list);
        entries[0] = {gHealthDriver.Messages, EFI_STRING_ID(1), 0};
        entries[1] = {};
        *messages = entries;
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeRepair(EFI_DRIVER_HEALTH_PROTOCOL*, EFI_HANDLE, EFI_HANDLE, EFI_DRIVER_HEALTH_REPAIR_NOTIFY)
{
    ++gHealthDriver.Repairs;
    gHealthDriver.Status = EFI_DRIVER_HEALTH_STATUS_HEALTHY;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeDriverName(EFI_COMPONENT_NAME2_PROTOCOL*, const CHAR8*, CHAR16** name)
{
    static CHAR16 text[] = u"Fake RAID";
    *name = text;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeControllerName(EFI_COMPONENT_NAME2_PROTOCOL*, EFI_HANDLE, EFI_HANDLE, const CHAR8*, CHAR16** name)
{
    static CHAR16 text[] = u"Array 0";
    *name = text;
    return EFI_SUCCESS;
}

EFI_DRIVER_HEALTH_PROTOCOL gFakeHealth = {FakeHealthStatus, FakeRepair};
CHAR8 gFakeLanguages[] = "en-US";
EFI_COMPONENT_NAME2_PROTOCOL gFakeNames = {FakeDriverName, FakeControllerName, gFakeLanguages};

class CAdvancedDriverHealthTest : public CAdvancedFormsTest {
protected:
    void BeforeEntry() override
    {
        gHealthDriver = {};
        gHealthDriver.Status = InitialStatus();
        static EFI_GUID controllerProtocol = {
            0x5A1C3E9B, 0x2D47, 0x4F10, {0x9E, 0x63, 0x11, 0x0B, 0x7C, 0x4D, 0x2A, 0x85}};
        ASSERT_EQ(
            gBS->InstallMultipleProtocolInterfaces(&gHealthDriver.Controller, &controllerProtocol, nullptr, nullptr),
            EFI_SUCCESS);
        ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&gHealthDriver.Driver, &EFI_DRIVER_HEALTH_PROTOCOL_GUID,
                                                         &gFakeHealth, &EFI_COMPONENT_NAME2_PROTOCOL_GUID, &gFakeNames,
                                                         nullptr),
                  EFI_SUCCESS);
    }
    virtual EFI_DRIVER_HEALTH_STATUS InitialStatus() const { return EFI_DRIVER_HEALTH_STATUS_REPAIR_REQUIRED; }

    UINT64 StoredControllerCount()
    {
        UINT64 count = 0;
        UINTN size = sizeof(count);
        EXPECT_EQ(gRT->GetVariable(const_cast<CHAR16*>(DRIVER_HEALTH_COUNT_NAME),
                                   const_cast<EFI_GUID*>(&DRIVER_HEALTH_COUNT_GUID), nullptr, &size, &count),
                  EFI_SUCCESS);
        return count;
    }
};

class CAdvancedRebootingDriverTest : public CAdvancedDriverHealthTest {
protected:
    EFI_DRIVER_HEALTH_STATUS InitialStatus() const override { return EFI_DRIVER_HEALTH_STATUS_REBOOT_REQUIRED; }
};

} // namespace

// From the Devices tab a user reaches the drivers that report their health, a driver's controllers,
// and the repair of one, whose messages follow in a box.
TEST_F(CAdvancedDriverHealthTest, TheDevicesTabLeadsToADriversControllersAndTheirRepair)
{
    gHealthDriver.Messages = m_board;
    CHAR16* message = GetHiiString(gHealthDriver.Messages, 1, nullptr);
    ASSERT_NE(message, nullptr);
    const std::u16string messageText = reinterpret_cast<const char16_t*>(message);
    (void)gBS->FreePool(message);

    OpenTab(DEVICES_FORM);
    OpenRow(u"Driver Health");
    ASSERT_EQ(gCurrentFormKey, DRIVER_HEALTH_FORM);
    m_scenario->ExpectText(u"Fake RAID     Repair Required");

    OpenRow(u"Fake RAID");
    ASSERT_EQ(gCurrentFormKey, CONTROLLERS_FORM);
    EXPECT_EQ(StoredControllerCount(), 1u);
    m_scenario->ExpectText(u"Array 0     Repair Required");

    ReadShownPage();
    OpenRow(u"Array 0");
    EXPECT_EQ(gHealthDriver.Repairs, 1);
    m_scenario->ExpectText(u"Driver Health");
    m_scenario->ExpectText(messageText);
    Enter();
    EXPECT_EQ(gCurrentFormKey, CONTROLLERS_FORM) << "the controller row leads to no page of its own";
    EXPECT_FALSE(m_scenario->ResetRequested().has_value());
}

// A driver that needs a reboot asks first: Cancel leaves the machine running and nothing repaired;
// Ok resets it.
TEST_F(CAdvancedRebootingDriverTest, CancelOnTheRebootQuestionKeepsTheMachineRunningAndOkResetsIt)
{
    OpenTab(DEVICES_FORM);
    OpenRow(u"Driver Health");
    OpenRow(u"Fake RAID");
    ASSERT_EQ(gCurrentFormKey, CONTROLLERS_FORM);
    ReadShownPage();
    OpenRow(u"Array 0     Reboot Required");
    m_scenario->ExpectText(u"Proceed with Sytem Reboot");
    Press(SCAN_ESC);
    m_scenario->RunFor(TICKS_PER_SECOND);
    EXPECT_FALSE(m_scenario->ResetRequested().has_value());
    EXPECT_EQ(gHealthDriver.Repairs, 0);
    ASSERT_EQ(gCurrentFormKey, CONTROLLERS_FORM);

    // Asked again, Ok restarts the machine.
    OpenRow(u"Array 0     Reboot Required");
    m_scenario->ExpectText(u"Proceed with Sytem Reboot");
    Enter();
    ASSERT_TRUE(m_scenario->RunUntil([this] { return m_scenario->ResetRequested().has_value(); }, TICKS_PER_SECOND));
    EXPECT_EQ(m_scenario->ResetRequested()->type, EfiResetCold);
}

namespace {

constexpr UINT16 LEGACY_ORDER_FORM = 0x2727;

// A legacy hard-disk group with disks 3 and 5, the first boot option; an ordinary option after it.
class CAdvancedLegacyOrderTest : public CAdvancedBootRowsTest {
protected:
    void BeforeEntry() override
    {
        std::vector<UINT8> group(4);
        const UINT32 attributes = LOAD_OPTION_ACTIVE;
        std::memcpy(group.data(), &attributes, sizeof(attributes));
        const std::vector<UINT8> path = {0x05, 0x01, 0x09, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0x04, 0x00};
        group.insert(group.end(), {UINT8(path.size()), 0, 'H', 0, 'D', 0, 0, 0});
        group.insert(group.end(), path.begin(), path.end());
        const std::vector<UINT8> plain = NamedLoadOption(u"Alpha");
        ASSERT_EQ(gRT->SetVariable(const_cast<CHAR16*>(u"Boot0001"), &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT,
                                   group.size(), group.data()),
                  EFI_SUCCESS);
        ASSERT_EQ(gRT->SetVariable(const_cast<CHAR16*>(u"Boot0002"), &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT,
                                   plain.size(), const_cast<UINT8*>(plain.data())),
                  EFI_SUCCESS);
        UINT16 order[] = {1, 2};
        ASSERT_EQ(gRT->SetVariable(const_cast<CHAR16*>(u"BootOrder"), &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT,
                                   sizeof(order), order),
                  EFI_SUCCESS);
        ASSERT_EQ(gRT->SetVariable(const_cast<CHAR16*>(LEGACY_DEV_ORDER_NAME),
                                   const_cast<EFI_GUID*>(&LEGACY_DEV_ORDER_GUID), EFI_VARIABLE_NV_BS_RT,
                                   STORED_ORDER.size(), const_cast<UINT8*>(STORED_ORDER.data())),
                  EFI_SUCCESS);
        ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);
        ASSERT_EQ(gBootOptions.size(), 2u);
        // The platform's BBS table named the group's devices when the groups were rebuilt.
        gBootOptions[0].GroupOffset = 0;
        gBootOptions[0].GroupDevices = {{3, u"Disk 3"}, {5, u"Disk 5"}};
        InitPlatformLanguages();
    }

    // The group's row on the Boot tab, chosen as a user does, opens its device-order page.
    void OpenGroupPage()
    {
        OpenTab(BOOT_FORM);
        std::vector<GUI_NODE*> groups = RowsNamed(u"Hard Drive BBS Priorities");
        ASSERT_EQ(groups.size(), 1u);
        for (int i = 0; i < 30 && !groups[0]->FirstChild->Widget->IsFocused(); ++i) {
            Press(SCAN_DOWN);
        }
        ASSERT_TRUE(groups[0]->FirstChild->Widget->IsFocused());
        Enter();
        ASSERT_EQ(gCurrentFormKey, LEGACY_ORDER_FORM);
    }
    // F10 and Ok on the review.
    void SaveAndReset()
    {
        Press(SCAN_F10);
        ASSERT_EQ(GetLastShownPage(), gSaveReviewPage);
        GUI_NODE* ok = FindNodeById(gSaveReviewPage, 0xA012);
        ASSERT_TRUE(ok != nullptr && ok->Widget != nullptr);
        for (int i = 0; i < 4 && !ok->Widget->IsFocused(); ++i) {
            m_scenario->Press(static_cast<CHAR16>(u'\t'));
            m_scenario->RunFor(KEY_GAP);
        }
        Enter();
        ASSERT_TRUE(
            m_scenario->RunUntil([this] { return m_scenario->ResetRequested().has_value(); }, TICKS_PER_SECOND));
    }
    std::vector<UINT8> StoredOrder()
    {
        std::vector<UINT8> value(64);
        UINTN size = value.size();
        EXPECT_EQ(gRT->GetVariable(const_cast<CHAR16*>(LEGACY_DEV_ORDER_NAME),
                                   const_cast<EFI_GUID*>(&LEGACY_DEV_ORDER_GUID), nullptr, &size, value.data()),
                  EFI_SUCCESS);
        value.resize(size);
        return value;
    }

    // Type 2 (hard disk), length 6, entries 0x0003 and 0x0005.
    static inline const std::vector<UINT8> STORED_ORDER = {2, 0, 0, 0, 6, 0, 3, 0, 5, 0};
};

} // namespace

// The Boot tab has a row per legacy group, named by its kind; its page has a slot per device with
// the group's devices as choices, and a saved change stores the group's new order.
TEST_F(CAdvancedLegacyOrderTest, AGroupsDeviceOrderIsChangedOnItsPageAndSavedInItsGroup)
{
    OpenGroupPage();
    const std::vector<GUI_NODE*> slots = RowsNamed(u"Device #");
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(ShownChoice(slots[0]), 0u) << "Disk 3 first";
    EXPECT_EQ(ShownChoice(slots[1]), 1u) << "then Disk 5";

    Choose(slots[0], 1); // Disk 5 takes the first place; Disk 3 the second
    const std::vector<GUI_NODE*> after = RowsNamed(u"Device #");
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(ShownChoice(after[0]), 1u);
    EXPECT_EQ(ShownChoice(after[1]), 0u);
    SaveAndReset();
    EXPECT_EQ(StoredOrder(), (std::vector<UINT8>{2, 0, 0, 0, 6, 0, 5, 0, 3, 0}));
}

// A slot set to "Disabled" moves its device behind the others; it is stored with the disabled mark.
TEST_F(CAdvancedLegacyOrderTest, ADisabledDeviceIsStoredLastWithItsMark)
{
    OpenGroupPage();
    const std::vector<GUI_NODE*> slots = RowsNamed(u"Device #");
    ASSERT_EQ(slots.size(), 2u);
    Choose(slots[0], 2); // the choice after the two disks
    SaveAndReset();
    EXPECT_EQ(StoredOrder(), (std::vector<UINT8>{2, 0, 0, 0, 6, 0, 5, 0, 3, 0xFF}));
}

namespace {

constexpr UINT16 DELETE_BOOT_OPTION_FORM = 0x2728;

// The texts of a one-of row's choices, in order.
std::vector<std::u16string> ChoiceTexts(GUI_NODE* row)
{
    GUI_NODE_DATA* value = row->FirstChild->NextSibling->Data;
    BuildOptionVector(value);
    std::vector<std::u16string> texts;
    const auto* options = static_cast<const OPTION_VECTOR*>(value->OptionVector);
    for (const OPTION_VECTOR::ENTRY& entry :
         options != nullptr ? options->Entries : std::vector<OPTION_VECTOR::ENTRY>{}) {
        CHAR16* text = GetHiiString(options->HiiHandle, entry.StringId, nullptr);
        texts.push_back(text != nullptr ? reinterpret_cast<const char16_t*>(text) : u"");
        (void)gBS->FreePool(text);
    }
    return texts;
}

} // namespace

// The Boot tab's delete page names every boot option after a choice that names none; choosing one
// deletes it from the working list with a notice, and the page offers the others.
TEST_F(CAdvancedBootRowsTest, TheDeletePageOffersTheBootOptionsAndDeletesTheOneChosen)
{
    OpenTab(BOOT_FORM);
    OpenRow(u"Delete Boot Option");
    ASSERT_EQ(gCurrentFormKey, DELETE_BOOT_OPTION_FORM);
    std::vector<GUI_NODE*> rows = RowsNamed(u"Delete Boot Option");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(ChoiceTexts(rows[0]), (std::vector<std::u16string>{u"Select Boot Option", u"Alpha", u"Beta", u"Gamma"}));
    EXPECT_EQ(ShownChoice(rows[0]), 0u) << "the page opens on the choice that names none";

    static GUI_NODE_DATA* chosen;
    chosen = rows[0]->FirstChild->NextSibling->Data;
    ReadShownPage();
    SetHotKeyHandler(HOT_KEY_SCREEN_CAPTURE, [](UINTN, UINTN, UINTN) -> EFI_STATUS {
        uint32_t code = ACTION_ENTER;
        UINT32 beta = 2;
        HandleGuiEvent(chosen, &code, &beta);
        return EFI_SUCCESS;
    });
    Press(SCAN_F12);
    m_scenario->ExpectText(u"Boot Option Deleted Successfully");
    Enter();
    SetHotKeyHandler(HOT_KEY_SCREEN_CAPTURE, nullptr);
    EXPECT_EQ(WorkingBootOrder(), (std::vector<UINT16>{1, 3}));
    ASSERT_EQ(gCurrentFormKey, DELETE_BOOT_OPTION_FORM);
    rows = RowsNamed(u"Delete Boot Option");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(ChoiceTexts(rows[0]), (std::vector<std::u16string>{u"Select Boot Option", u"Alpha", u"Gamma"}));
}
