// The confirm dialog, the message boxes and the save road of the graphical setup, on a 1024 x 768
// screen of the simulated firmware with the engine, the reference board's forms and the driver's
// strings. Keys go through the console and the modal loops, as a user's would.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/forms/formset_loading.h"
#include "engine/input/input_actions.h"
#include "engine/library/nvram.h"
#include "engine/variables/variable_cache.h"
#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/framework/event_loop.h"
#include "gui/framework/font_table.h"
#include "gui/framework/front_end/front_end_start.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/framework/hot_keys.h"
#include "gui/framework/pointer_dispatcher.h"
#include "gui/pages/advanced_pages.h"
#include "gui/pages/advanced_root.h"
#include "gui/pages/dialogs/boot_menu_popup.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "gui/pages/dialogs/date_time_popup.h"
#include "gui/pages/dialogs/dialog_strings.h"
#include "gui/pages/dialogs/dialogs.h"
#include "gui/pages/dialogs/exit_flow.h"
#include "gui/pages/dialogs/password_popup.h"
#include "gui/pages/dialogs/popup_list.h"
#include "gui/pages/dialogs/save_review.h"
#include "gui/pages/dialogs/text_input.h"
#include "gui/pages/extras/favourites.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/leaves/text_item.h"
#include "post/boot/boot_options.h"
#include "post/exit/exit_actions.h"
#include "reference/forms/publish_board_forms.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/stored_variables.h"
#include "tests/gui/framework_fixture.h"
#include "tests/gui/picture_files.h"
#include "tests/pages/page_screen.h"

namespace {

constexpr EFI_GUID SETUP_GUID = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
// The store must reach past the bytes used below: 7 for the ratio, 300 to 315 for the password and
// 456 for the preset.
constexpr size_t SETUP_SIZE = 459;
constexpr size_t TUNING_PRESET = 456;
// A key carries either a scan code or a character. Esc and the function keys come as scan codes,
// while Enter comes as the character '\r' with a null scan code.
constexpr UINT16 SCAN_ESCAPE = 0x17;
constexpr UINT16 SCAN_F12_KEY = 0x16;
const SIM_KEY ENTER = {SCAN_NULL, u'\r', 0};
const SIM_KEY RIGHT = {SCAN_RIGHT, 0, 0};
const SIM_KEY ESCAPE = {SCAN_ESCAPE, 0, 0};
const SIM_KEY F12 = {SCAN_F12_KEY, 0, 0};
const SIM_KEY DOWN = {SCAN_DOWN, 0, 0};

// The page handler as far as these pages need it: activation runs the row's command, Esc on a popup
// root ends the popup, and every other key is offered to the hot keys.
void TestPageHandler(void* data, uint32_t* code, void*)
{
    auto* node = static_cast<GUI_NODE_DATA*>(data);
    if (*code == GUI_EVENT_ACTIVATE) {
        // The class is compared before Handler is used, because the cast alone does not prove that
        // the data belongs to a template row.
        if (TEMPLATE_NODE_DATA* row = reinterpret_cast<TEMPLATE_NODE_DATA*>(node);
            row != nullptr && row->Node.Class == NODE_CLASS_TEMPLATE_ROW && row->Handler.Slot3 != nullptr) {
            row->Handler.Slot3(node, nullptr);
        }
        return;
    }
    constexpr uint32_t ROW_KIND_POPUP_LIST_ROOT = 0x10160;
    constexpr uint32_t ROW_KIND_PASSWORD_ROOT = 0x10140;
    // Three kinds of root count as popups for Esc and for typing. The hot keys below use a
    // narrower choice: a popup list or a password popup does not pass F12 on.
    const bool popup =
        node != nullptr && (node->RowKind == ROW_KIND_POPUP_ROOT || node->RowKind == ROW_KIND_POPUP_LIST_ROOT ||
                            node->RowKind == ROW_KIND_PASSWORD_ROOT);
    // The text input box takes the characters typed on it.
    if (popup && gTextInputPage != nullptr && GetLastShownPage() == gTextInputPage &&
        (*code == ACTION_LETTER || *code == ACTION_DIGIT || *code == ACTION_BACKSPACE)) {
        // The handler receives just an action code, so the typed character is fetched from the
        // event context, which holds the key being handled.
        EditTextInput(GetEventContext().CurrentKey.Key.Key.UnicodeChar, *code);
        return;
    }
    // Esc is not among the codes the text box takes above, so it gets here for a text input box as
    // well and closes it.
    if (*code == ACTION_ESC && popup) {
        OnPopupEscape();
        return;
    }
    // Only a page gets the keys that no widget took; ticks are no keys.
    const bool page =
        node != nullptr && (node->RowKind == ROW_KIND_POPUP_ROOT || node->RowKind == ROW_KIND_ADVANCED_ROOT);
    // The key is read from the event context and not from the call, so a tick let through would
    // offer whatever key is still held there.
    if (page && *code <= ACTION_SPACE && *code != GUI_EVENT_TICK) {
        (void)HotKeyMatch(GetEventContext().CurrentKey);
    }
}

// What the hot key inside a box saw: the box it opened and its answer.
std::vector<std::u16string> gInnerTitles;
// 99 means that no answer has arrived, which keeps a box that never ran apart from one that was
// answered.
uint32_t gInnerAnswer = 99;

// Opens a second box from within a hot key. The call comes back once that box is answered, so the
// key queued after F12 must be the one meant for this notice and not for the box below it.
EFI_STATUS ShowCaptureNotice(UINTN, UINTN, UINTN)
{
    UINT8 answer = 99;
    (void)ShowMessageBoxText(u"Screen Capture Failed", u"No USB flash drive.", MESSAGE_BOX_OK, &answer);
    gInnerAnswer = answer;
    return EFI_SUCCESS;
}

// Builds the whole setup for each test: a stored variable, the engine with the board's forms, the
// screen, the pages and the dialogs. Tests put keys into the simulated console and then either
// call a modal box, which takes its keys itself, or let RunKeys turn the main loop.
class CDialogsTest : public CEngineTest {
protected:
    void SetUp() override
    {
        // The variable is written before the driver is loaded, so the engine starts from zeros.
        // Later expectations depend on this, such as "[Standard]" for the old preset and "[0]" for
        // the old ratio.
        const std::vector<uint8_t> setup(SETUP_SIZE);
        ASSERT_EQ(gRT->SetVariable(u"Setup", &SETUP_GUID, EFI_VARIABLE_NV_BS_RT, setup.size(), setup.data()),
                  EFI_SUCCESS);
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
        EFI_HII_HANDLE board = nullptr;
        ASSERT_EQ(PublishBoardForms(nullptr, &board), EFI_SUCCESS);
        ASSERT_EQ(StartSetupEngine(), EFI_SUCCESS);
        // A null handle makes the firmware create a new one for the protocol.
        EFI_HANDLE handle = nullptr;
        ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                &gTestHardware),
                  EFI_SUCCESS);
        InitEventContext(GetEventContext());
        OpenEventInput(GetEventContext());
        // A fatal failure inside the helper would end just the helper. This macro makes it end the
        // set-up too, before pages are built on a screen that did not open.
        ASSERT_NO_FATAL_FAILURE(m_screen.Open("dialog"));
        SetPageTreeServices({TestPageHandler, nullptr, nullptr, nullptr});

        ASSERT_EQ(BuildAdvancedPages(false), EFI_SUCCESS);
        ASSERT_EQ(StartDialogs(), EFI_SUCCESS);
        SetHotKeyHandler(HOT_KEY_SCREEN_CAPTURE, ShowCaptureNotice);
        ShowAdvancedRoot();
        // A closed dialog goes back to this page, which is why so many tests expect the root as
        // the last shown page.
        gReturnPageNode = gAdvancedRootNode;
        gReturnFocus = nullptr;
        gInnerTitles.clear();
        gInnerAnswer = 99;
    }

    void TearDown() override
    {
        // Tests install handlers of their own for this key, so it is released here before the
        // dialogs those handlers look into are ended. The rest is then taken down roughly in the
        // reverse order of SetUp.
        SetHotKeyHandler(HOT_KEY_SCREEN_CAPTURE, nullptr);
        EndDialogs();
        EndAdvancedPages();
        SetPageTreeServices({});
        ResetShownPage();
        m_screen.Close();
        gReturnPageNode = nullptr;
        (void)EndSetupEntry(EFI_SUCCESS);
    }

    // Puts keys into the console without handling them. A modal box called next will take them in
    // this order, so keys meant for a box have to be queued before the call that opens it.
    void Queue(std::initializer_list<SIM_KEY> keys)
    {
        for (const SIM_KEY& key : keys) {
            mFirmware.Console().Press(key);
        }
    }

    // Runs main-loop passes until every queued key was taken (the modal loops inside take theirs).
    void RunKeys(std::initializer_list<SIM_KEY> keys)
    {
        Queue(keys);
        GUI_EVENT_CONTEXT& context = GetEventContext();
        // An earlier exit may have left this set. After clearing it, a true value at the end of
        // the call was caused by the keys handled here.
        context.Quit = false;
        // A key that opens a modal box starts a loop inside this one, and that loop takes keys
        // from the same console. The condition therefore asks the console again on each pass
        // instead of counting the keys passed in.
        while (mFirmware.Console().PendingKeys() > 0) {
            RunFrameWork(context);
            (void)PollKeyboard(context);
        }
        // The last key may have left events behind, so a few passes follow it. RunKeys({})
        // consists of just these passes and lets a page that was opened directly settle before it
        // is read.
        for (int pass = 0; pass < 3; ++pass) {
            RunFrameWork(context);
        }
    }

    // Reads a button of the confirm dialog. A missing node or widget gives an empty text, so the
    // comparison in the test fails instead of the test crashing. The id has to belong to a button,
    // as the cast is not checked.
    static std::u16string ButtonText(uint32_t id)
    {
        GUI_NODE* node = FindNodeById(gConfirmDialogPage, id);
        return node != nullptr && node->Widget != nullptr ? static_cast<CButton*>(node->Widget)->GetText() : u"";
    }
    static bool ButtonShown(uint32_t id)
    {
        GUI_NODE* node = FindNodeById(gConfirmDialogPage, id);
        return node != nullptr && node->Widget != nullptr && node->Widget->GetElement()->IsVisible();
    }
    static int32_t ButtonX(uint32_t id)
    {
        GUI_NODE* node = FindNodeById(gConfirmDialogPage, id);
        // -1 stands for a missing button, a place that no expected value uses.
        return node != nullptr && node->Widget != nullptr ? node->Widget->GetElement()->GetX() : -1;
    }
    // Used with 0x1003 for the title and 0x1004 for the message. It reads the widgets as they are
    // at that moment, so it has to run while the box in question is showing its own texts.
    static std::u16string DialogText(uint32_t id)
    {
        GUI_NODE* node = FindNodeById(gConfirmDialogPage, id);
        return node != nullptr && node->Widget != nullptr ? static_cast<CTextItem*>(node->Widget)->GetText() : u"";
    }

    // Collects the texts under the review's list node in sibling order. No list, or an empty one,
    // gives an empty vector, and a line without a widget is left out.
    static std::vector<std::u16string> ReviewLines()
    {
        std::vector<std::u16string> lines;
        GUI_NODE* list = FindNodeById(gSaveReviewPage, 0xA011);
        for (GUI_NODE* line = list != nullptr ? list->FirstChild : nullptr; line != nullptr; line = line->NextSibling) {
            if (line->Widget != nullptr) {
                lines.push_back(static_cast<CTextItem*>(line->Widget)->GetText());
            }
        }
        return lines;
    }

    // Changes one byte in the working cache and leaves the stored variable alone. That difference
    // is what the review lists, what a save writes and what "Load Previous Values" undoes.
    void ChangeTuningPreset(UINT8 value)
    {
        ASSERT_EQ(WriteCacheValue(VARIABLE_SETUP, TUNING_PRESET, 1, &value), EFI_SUCCESS);
    }

    CPageScreen m_screen;
};

} // namespace

TEST_F(CDialogsTest, MessageBoxKindsShowTheirButtonsAndAnswer)
{
    struct CASE {
        uint8_t Kind;
        std::initializer_list<SIM_KEY> Keys;
        std::u16string Ok;
        std::u16string Cancel;
        bool CancelShown;
        int32_t OkX;
        uint32_t Answer;
    };
    // A lone Ok button sits at 480 and one of a pair at 520. Kind 0 acts as Ok and Cancel. Esc
    // answers no, and Enter presses the focused button, which is Ok or Yes until Right moves on.
    const CASE cases[] = {
        {MESSAGE_BOX_OK, {ENTER}, u"Ok", u"Cancel", false, 480, MESSAGE_BOX_YES},
        {MESSAGE_BOX_OK_CANCEL, {RIGHT, ENTER}, u"Ok", u"Cancel", true, 520, MESSAGE_BOX_NO},
        {MESSAGE_BOX_YES_NO, {ESCAPE}, u"Yes", u"No", true, 520, MESSAGE_BOX_NO},
        {0, {ENTER}, u"Ok", u"Cancel", true, 520, MESSAGE_BOX_YES},
    };
    for (const CASE& c : cases) {
        // The look is taken by a hot key inside the box, while it waits for its answer.
        struct SEEN {
            std::u16string Ok, Cancel;
            bool CancelShown = false;
            int32_t OkX = 0;
        };
        // A handler is a plain function pointer, so its lambda can capture nothing. What it sees
        // has to go into a static, which is emptied for each case so that an old look cannot pass
        // for a new one.
        static SEEN seen;
        seen = {};
        SetHotKeyHandler(HOT_KEY_SCREEN_CAPTURE, [](UINTN, UINTN, UINTN) -> EFI_STATUS {
            seen = {ButtonText(CONFIRM_OK_ID), ButtonText(CONFIRM_CANCEL_ID), ButtonShown(CONFIRM_CANCEL_ID),
                    ButtonX(CONFIRM_OK_ID)};
            return EFI_SUCCESS;
        });
        // F12 goes ahead of the answer keys: the look must be taken before the box closes.
        Queue({F12});
        Queue(c.Keys);
        UINT8 answer = 99;
        EXPECT_EQ(ShowMessageBoxIds(32, 33, c.Kind, &answer), EFI_SUCCESS);
        EXPECT_EQ(answer, c.Answer) << "kind " << int(c.Kind);
        EXPECT_EQ(seen.Ok, c.Ok) << "kind " << int(c.Kind);
        // The label of a hidden Cancel button does not matter, so it is compared just when the
        // button shows.
        if (c.CancelShown) {
            EXPECT_EQ(seen.Cancel, c.Cancel) << "kind " << int(c.Kind);
        }
        EXPECT_EQ(seen.CancelShown, c.CancelShown) << "kind " << int(c.Kind);
        EXPECT_EQ(seen.OkX, c.OkX) << "kind " << int(c.Kind);
        EXPECT_FALSE(gPopupActive);
        EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode);
    }
    // After an Ok-only box the next box has both buttons in their places.
    EXPECT_EQ(ButtonX(CONFIRM_OK_ID), 520);
    EXPECT_TRUE(ButtonShown(CONFIRM_CANCEL_ID));
    // The answer pointer may be null when the caller has no use for the result.
    Queue({ENTER});
    EXPECT_EQ(ShowMessageBoxText(u"T", u"M", MESSAGE_BOX_OK, nullptr), EFI_SUCCESS) << "no answer wanted";
}

TEST_F(CDialogsTest, ABoxInsideABoxAnswersOnlyItself)
{
    static std::u16string outerTitleAfterInner;
    SetHotKeyHandler(HOT_KEY_SCREEN_CAPTURE, [](UINTN, UINTN, UINTN) -> EFI_STATUS {
        (void)ShowCaptureNotice(0, 0, 0);
        // At this point the notice has closed while the question still waits, so this reads what
        // the outer box shows after it got the dialog page back.
        outerTitleAfterInner = DialogText(0x1003);
        return EFI_SUCCESS;
    });
    // F12 opens the notice inside the question; its Ok ends the notice only. The question then shows
    // its own texts again and is answered "No".
    Queue({F12, ENTER, RIGHT, ENTER});
    UINT8 answer = 99;
    EXPECT_EQ(ShowMessageBoxText(u"Apply?", u"Apply the profile now?", MESSAGE_BOX_YES_NO, &answer), EFI_SUCCESS);
    // The four keys divide as follows: F12 opens the notice, the first Enter answers it with yes,
    // then Right and the second Enter choose No in the question.
    EXPECT_EQ(gInnerAnswer, MESSAGE_BOX_YES);
    EXPECT_EQ(answer, MESSAGE_BOX_NO);
    EXPECT_EQ(outerTitleAfterInner, u"Apply?");
    EXPECT_FALSE(gPopupActive);
}

TEST_F(CDialogsTest, TextBoxesReuseTheirStrings)
{
    Queue({ENTER});
    ASSERT_EQ(ShowMessageBoxText(u"First", u"One", MESSAGE_BOX_OK, nullptr), EFI_SUCCESS);
    static std::u16string title;
    SetHotKeyHandler(HOT_KEY_SCREEN_CAPTURE, [](UINTN, UINTN, UINTN) -> EFI_STATUS {
        title = DialogText(0x1003) + u"/" + DialogText(0x1004);
        return EFI_SUCCESS;
    });
    Queue({F12, ENTER});
    ASSERT_EQ(ShowMessageBoxText(u"Second", u"Two", MESSAGE_BOX_OK, nullptr), EFI_SUCCESS);
    EXPECT_EQ(title, u"Second/Two");
    // Both boxes used the same two new ids: no third string was made.
    EXPECT_TRUE(mFirmware.Hii().StringOf(gEngineHiiHandle, "en-US", 703).has_value());
    // The two boxes set four texts in all. Had each box made its own strings, the ids would have
    // run on to 704 and beyond.
    EXPECT_FALSE(mFirmware.Hii().StringOf(gEngineHiiHandle, "en-US", 704).has_value());
}

// A message that cannot be read (a one-off allocation failure, or an id with no string) leaves the
// box without a message rather than with the one the box showed last.
TEST_F(CDialogsTest, AMessageThatCannotBeReadLeavesNoOlderMessage)
{
    // 39 "Load Optimized Defaults?": 24 characters and the terminator.
    constexpr size_t MESSAGE_BYTES = 25 * sizeof(CHAR16);
    const struct {
        EFI_STRING_ID Message;
        bool FailRead;
    } cases[] = {{39, true}, {0x7FF0, false}};
    for (const auto& c : cases) {
        Queue({ENTER});
        // An ordinary box comes first to leave a message in the dialog. Without it, a text left
        // over from an earlier box could not be noticed.
        ASSERT_EQ(ShowMessageBoxIds(32, 33, MESSAGE_BOX_OK, nullptr), EFI_SUCCESS);
        static std::u16string message;
        static CFaultInjector* faults;
        faults = &mFirmware.Faults();
        // This start value differs from the empty text expected below, so a hot key that never ran
        // fails the check.
        message = u"(not looked at)";
        SetHotKeyHandler(HOT_KEY_SCREEN_CAPTURE, [](UINTN, UINTN, UINTN) -> EFI_STATUS {
            // The fault has done its work once the box is up. Clearing it here keeps later
            // allocations of the same size, such as those made for closing the box, from failing
            // too.
            faults->Clear(FAULT_KIND::Allocation);
            message = DialogText(0x1004);
            return EFI_SUCCESS;
        });
        if (c.FailRead) {
            // The failure is chosen by size: 25 characters of two bytes make 50 bytes. Allocations
            // of other sizes go through, so the box itself can still open.
            mFirmware.Faults().FailWhen(FAULT_KIND::Allocation,
                                        [](const FAULT_SITE& site) { return site.size == MESSAGE_BYTES; });
        }
        Queue({F12, ENTER});
        ASSERT_EQ(ShowMessageBoxIds(37, c.Message, MESSAGE_BOX_OK, nullptr), EFI_SUCCESS);
        mFirmware.Faults().ClearAll();
        EXPECT_EQ(message, u"") << c.Message;
    }
}

TEST_F(CDialogsTest, ReviewListsTheChangeAndOkSavesLogsAndResets)
{
    RunKeys({});
    ChangeTuningPreset(1);
    // The processor ratio is grayed while the preset is not "Custom"; a grayed control is reviewed.
    const UINT8 ratio = 40;
    // Byte 7 holds the ratio. The review below must list it although its control is grayed.
    ASSERT_EQ(WriteCacheValue(VARIABLE_SETUP, 7, 1, &ratio), EFI_SUCCESS);
    RunKeys({{0x14, 0, 0}}); // F10
    ASSERT_EQ(GetLastShownPage(), gSaveReviewPage);
    SavePicture(*GetCompositor().GetScreenBitmap(), "save_review");
    const std::vector<std::u16string> lines = ReviewLines();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0], u"Tuning Preset [Standard]->[Performance]");
    EXPECT_EQ(lines[1], u"Processor Ratio [0]->[40]");

    // The review opens with Ok focused, so Enter alone confirms the save.
    RunKeys({ENTER});
    EXPECT_TRUE(GetEventContext().Quit);
    EXPECT_EQ(gResetRequired, 1);
    EXPECT_EQ(StoredVariable(u"Setup", SETUP_GUID).at(TUNING_PRESET), 1);
    const std::vector<std::u16string> log = ReadEventLogLines();
    // One stamp and two changes make three lines.
    ASSERT_EQ(log.size(), 3U);
    // The clock decides what the stamp says, so just its length and its opening bracket are
    // compared.
    EXPECT_EQ(log[0].size(), std::u16string(u"[2024/12/31 23:59:58]").size());
    EXPECT_EQ(log[0].front(), u'[');
    EXPECT_EQ(log[1], lines[0]);
}

TEST_F(CDialogsTest, EveryReviewWithChangesAddsItsStampAndLinesToTheNextSave)
{
    RunKeys({});
    ChangeTuningPreset(1);
    // Cancel drops the review page but keeps both the edit and the lines prepared for the log.
    RunKeys({{0x14, 0, 0}, RIGHT, ENTER}); // F10, Cancel
    EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode);
    ChangeTuningPreset(2);
    RunKeys({{0x14, 0, 0}, ENTER}); // F10, Ok
    ASSERT_TRUE(GetEventContext().Quit);
    const std::vector<std::u16string> log = ReadEventLogLines();
    // The cancelled review gave a stamp and a line, and the confirmed one gave two more, so a
    // single save writes four.
    ASSERT_EQ(log.size(), 4U);
    EXPECT_EQ(log[0].front(), u'[');
    EXPECT_EQ(log[1], u"Tuning Preset [Standard]->[Performance]");
    EXPECT_EQ(log[2].front(), u'[');
    // The old value is still "Standard" and not "Performance", because the first edit never
    // reached storage and a review compares with what is stored.
    EXPECT_EQ(log[3], u"Tuning Preset [Standard]->[Quiet]");
}

TEST_F(CDialogsTest, ARefusedSaveKeepsTheUserInSetupWithTheEdits)
{
    RunKeys({});
    ChangeTuningPreset(2);
    // Only writes of "Setup" are refused. The event log could still be written, so finding it
    // empty below shows that a failed save does not go on to the log.
    mFirmware.Faults().FailWhen(FAULT_KIND::VariableWrite,
                                [](const FAULT_SITE& site) { return site.name == u"Setup"; });
    static std::u16string notice;
    SetHotKeyHandler(HOT_KEY_SCREEN_CAPTURE, [](UINTN, UINTN, UINTN) -> EFI_STATUS {
        notice = DialogText(0x1004);
        return EFI_SUCCESS;
    });
    // F10, Ok on the review; the failure notice is read by F12 and closed with Enter.
    RunKeys({{0x14, 0, 0}, ENTER, F12, ENTER});
    EXPECT_EQ(notice, u"The settings could not be saved. Your changes are kept.");
    EXPECT_FALSE(GetEventContext().Quit);
    EXPECT_EQ(gResetRequired, 0);
    EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode);
    // The edit is read from the working cache: the failed save must not put it back to the stored
    // 0.
    EXPECT_EQ(static_cast<const UINT8*>(gVariableCache[VARIABLE_SETUP].Buffer)[TUNING_PRESET], 2);
    EXPECT_TRUE(StoredVariable(BIOS_EVENT_LOG_NAME, BIOS_EVENT_LOG_GUID).empty()) << "no log for a save that failed";
    EXPECT_FALSE(PendingLogEntry().empty()) << "the reviewed lines wait for the next save";

    // The exit page's "Save & Exit" takes the same road.
    notice.clear();
    // This opens the question whether to save. The first Enter below confirms it, and F12 and the
    // second Enter then belong to the failure notice.
    ConfirmSaveAndExit();
    RunKeys({ENTER, F12, ENTER});
    EXPECT_EQ(notice, u"The settings could not be saved. Your changes are kept.");
    EXPECT_FALSE(GetEventContext().Quit);
    EXPECT_EQ(static_cast<const UINT8*>(gVariableCache[VARIABLE_SETUP].Buffer)[TUNING_PRESET], 2);
    EXPECT_TRUE(StoredVariable(BIOS_EVENT_LOG_NAME, BIOS_EVENT_LOG_GUID).empty());

    // Once storage takes it again, the same Ok saves and ends setup.
    mFirmware.Faults().ClearAll();
    // The user has typed nothing new since the refusal. The kept edit and the waiting log lines
    // are enough for this second attempt to write both.
    ConfirmSaveAndExit();
    RunKeys({ENTER});
    EXPECT_TRUE(GetEventContext().Quit);
    EXPECT_EQ(StoredVariable(u"Setup", SETUP_GUID).at(TUNING_PRESET), 2);
    EXPECT_FALSE(StoredVariable(BIOS_EVENT_LOG_NAME, BIOS_EVENT_LOG_GUID).empty())
        << "the waiting lines are logged now";
}

TEST_F(CDialogsTest, NoChangeShowsTheNoChangeLineAndCancelGoesBack)
{
    RunKeys({{0x14, 0, 0}});
    ASSERT_EQ(GetLastShownPage(), gSaveReviewPage);
    EXPECT_EQ(ReviewLines(), std::vector<std::u16string>{u"You have not made any changes to the BIOS settings."});
    // A review without changes leaves no stamp behind, so looking at it repeatedly adds nothing to
    // the next log.
    EXPECT_TRUE(PendingLogEntry().empty());
    EXPECT_EQ(m_screen.Dispatcher().Focus().GetFocused(), FindNodeById(gSaveReviewPage, 0xA012)->Widget->GetElement())
        << "Ok has the focus";
    RunKeys({RIGHT});
    EXPECT_EQ(m_screen.Dispatcher().Focus().GetFocused(), FindNodeById(gSaveReviewPage, 0xA013)->Widget->GetElement())
        << "then Cancel";
    // Enter presses the focused button, here Cancel, so setup goes on.
    RunKeys({ENTER});
    EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode);
    EXPECT_FALSE(GetEventContext().Quit);
}

TEST_F(CDialogsTest, LoadPreviousValuesAndExitWithoutSaving)
{
    RunKeys({});
    ChangeTuningPreset(3);
    RunKeys({{0x0C, 0, 0}}); // F2
    EXPECT_EQ(GetLastShownPage(), gConfirmDialogPage);

    EXPECT_EQ(DialogText(0x1004), u"Load Previous Values?");
    SavePicture(*GetCompositor().GetScreenBitmap(), "confirm_dialog");
    RunKeys({ENTER});
    // The preset was 3 in the cache and goes back to 0, the value that SetUp stored.
    EXPECT_EQ(static_cast<const UINT8*>(gVariableCache[VARIABLE_SETUP].Buffer)[TUNING_PRESET], 0);
    EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode);

    // The pages ask their exit questions by action code.
    struct QUESTION {
        UINT32 Action;
        const char16_t* Text;
    };
    for (const QUESTION q : {QUESTION{CONFIRM_EXIT_WITHOUT_SAVING, u"Quit without saving?"},
                             QUESTION{CONFIRM_SAVE_AND_EXIT, u"Save configuration and exit?"},
                             QUESTION{CONFIRM_RESET_WITHOUT_SAVING, u"Reset without saving?"}}) {
        ConfirmExitAction(q.Action);
        EXPECT_EQ(GetLastShownPage(), gConfirmDialogPage);
        EXPECT_EQ(DialogText(0x1004), q.Text);
        // Cancel is chosen for each question, so setup stays open and the next question starts
        // from the root page again.
        RunKeys({RIGHT, ENTER}); // Cancel
        EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode);
        EXPECT_FALSE(GetEventContext().Quit);
    }

    // A save made earlier in this visit keeps its reset through a later exit without saving.
    struct CASE {
        uint8_t SavedDuringSetup;
        uint8_t ResetAfter;
    };
    for (const CASE c : {CASE{1, 1}, CASE{0, 0}}) {
        gSavedDuringSetup = c.SavedDuringSetup;
        // The reset is requested before both exits. With an earlier save it stays 1. Without one,
        // leaving unsaved clears it to 0, since nothing stored needs a restart.
        gResetRequired = 1;
        ConfirmExitAction(CONFIRM_EXIT_WITHOUT_SAVING); // what Esc on the top page asks
        RunKeys({});
        EXPECT_EQ(DialogText(0x1004), u"Quit without saving?");
        RunKeys({ENTER});
        EXPECT_TRUE(GetEventContext().Quit);
        EXPECT_EQ(gResetRequired, c.ResetAfter);
        // The exit left its own page state behind, so the root is shown again for the next case.
        ShowAdvancedRoot();
    }
}

TEST(SaveReviewText, NumbersShowByWidthAndSign)
{
    struct CASE {
        UINT64 Value;
        UINT16 Width;
        UINT8 Flags;
        const char16_t* Text;
    };
    // In these cases 0x20 gives lower-case hexadecimal, 0x10 unsigned decimal and 0 signed
    // decimal. The width in bytes cuts the value first: 0x1234 at width 1 leaves 0x34, which is
    // 52, and 0x8000 at width 2 is negative.
    const CASE cases[] = {
        {0x1F, 1, 0x20, u"1f"},
        {0x80000000, 4, 0x10, u"2147483648"},
        {0xFF, 1, 0x00, u"-1"},
        {0xFF, 1, 0x10, u"255"},
        {0xFFFFFFFFFFFFFFFF, 8, 0x20, u"ffffffffffffffff"},
        {0x1234, 1, 0x10, u"52"},
        {0x8000, 2, 0x00, u"-32768"},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(FormatNumberValue(c.Value, c.Width, c.Flags), c.Text) << std::hex << c.Value;
    }
}

TEST_F(CDialogsTest, TheLogIsReadLineByLineWhateverItsShape)
{
    struct CASE {
        std::vector<uint8_t> Bytes;
        std::vector<std::u16string> Lines;
    };
    // Characters are two bytes with the low byte first, and a zero character ends a line. The
    // reader must not rely on a final terminator, and it drops a last byte that has no partner.
    const CASE cases[] = {
        {{'[', 0, '1', 0, ']', 0, 0, 0, 'a', 0, 0, 0}, {u"[1]", u"a"}},
        {{'a', 0, 'b', 0}, {u"ab"}},   // no terminator
        {{'a', 0, 0, 0, 'b'}, {u"a"}}, // an odd last byte
    };
    for (const CASE& c : cases) {
        ASSERT_EQ(gRT->SetVariable(BIOS_EVENT_LOG_NAME, &BIOS_EVENT_LOG_GUID, FRONT_END_VARIABLE_ATTRIBUTES,
                                   c.Bytes.size(), c.Bytes.data()),
                  EFI_SUCCESS);
        EXPECT_EQ(ReadEventLogLines(), c.Lines);
    }
    // Writing zero bytes deletes the variable, so the page opened next has no log to show and
    // falls back to its single line.
    ASSERT_EQ(gRT->SetVariable(BIOS_EVENT_LOG_NAME, &BIOS_EVENT_LOG_GUID, 0, 0, nullptr), EFI_SUCCESS);
    OnLastModifiedButton();
    RunKeys({});
    GUI_NODE* list = FindNodeById(gEventLogPage, 0xA010);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->FirstChild, nullptr);
    ASSERT_NE(list->FirstChild->Widget, nullptr);
    EXPECT_EQ(static_cast<CTextItem*>(list->FirstChild->Widget)->GetText(),
              u"You have not made any changes to the BIOS settings.");
}

namespace {

// Engine strings as entry texts: 32 "Load Previous Values", 37 "Load Optimized Defaults",
// 48 "Exit Without Saving".
MENU_ITEM Entry(EFI_STRING_ID text, UINT8 kind = 0)
{
    // The braces zero the remaining fields. A kind of 0, the default, makes an entry that the list
    // offers.
    MENU_ITEM item{};
    item.TextId = text;
    item.Kind = kind;
    return item;
}

// ASSERT cannot be used in a function that returns a value, so a failed lookup is recorded and
// null comes back. A caller that wants to stop there has to test the pointer.
ZUL_POST_SERVICES_PROTOCOL* PostServices()
{
    void* interface = nullptr;
    EXPECT_EQ(gBS->LocateProtocol(&ZUL_POST_SERVICES_PROTOCOL_GUID, nullptr, &interface), EFI_SUCCESS);
    return static_cast<ZUL_POST_SERVICES_PROTOCOL*>(interface);
}

} // namespace

TEST_F(CDialogsTest, OtherDriversReachTheGraphicalBoxesThroughThePostServices)
{
    ZUL_POST_SERVICES_PROTOCOL* services = PostServices();
    ASSERT_NE(services, nullptr);
    static std::u16string title;
    SetHotKeyHandler(HOT_KEY_SCREEN_CAPTURE, [](UINTN, UINTN, UINTN) -> EFI_STATUS {
        title = DialogText(0x1003);
        return EFI_SUCCESS;
    });
    Queue({F12, ESCAPE});
    UINT8 answer = 99;
    // The call goes through the protocol as another driver's would. Finding its title in the
    // confirm dialog proves that the graphical box answered it.
    EXPECT_EQ(services->ShowPostMessageBox(u"Driver", u"Continue?", MESSAGE_BOX_YES_NO, &answer), EFI_SUCCESS);
    EXPECT_EQ(title, u"Driver");
    EXPECT_EQ(answer, MESSAGE_BOX_NO);
    EXPECT_EQ(services->SetupPostProgressBar(0, 0, 10, 10, 5), EFI_SUCCESS);
    EXPECT_EQ(services->DrawPostProgressBar(), EFI_SUCCESS);
    // Ending the dialogs has to take the graphical functions out of the protocol again. TearDown
    // ends them once more, so a second call must do no harm.
    EndDialogs();
    EXPECT_NE(PostServices()->ShowPostMessageBox, &ShowMessageBoxText) << "the text box is back";
}

TEST_F(CDialogsTest, PopupListReportsTheChosenEntrysOwnPosition)
{
    struct CASE {
        const char* Name;
        std::initializer_list<SIM_KEY> Keys;
        EFI_STATUS Status;
        UINT16 Selection;
    };
    // Offered: 32 (position 1), 37 (position 3), 32 again (position 5).
    const CASE cases[] = {
        {"first", {ENTER}, EFI_SUCCESS, 1},
        {"second", {DOWN, ENTER}, EFI_SUCCESS, 3},
        {"same text as the first", {DOWN, DOWN, ENTER}, EFI_SUCCESS, 5},
        {"Esc", {ESCAPE}, EFI_ABORTED, 77},
    };
    for (const CASE& c : cases) {
        // The array is rebuilt for each case because the call writes into it: it marks the first
        // entry, which carries the "unchosen" text, as not offered. One Down then leads from
        // position 1 to 3, past the entry at 2 that is not offered.
        MENU_ITEM items[] = {Entry(POPUP_ENTRY_UNCHOSEN_TEXT), Entry(32), Entry(48, POPUP_ENTRY_NOT_OFFERED), Entry(37),
                             Entry(48, POPUP_ENTRY_HIDDEN),    Entry(32)};
        // 77 is no position in the list. It must survive Esc, as an aborted list leaves the
        // caller's selection alone.
        UINT16 selection = 77;
        Queue(c.Keys);
        EXPECT_EQ(PostServices()->ShowPostPopupMenu(nullptr, 26, 0xFFFF, items, 6, &selection), c.Status) << c.Name;
        EXPECT_EQ(selection, c.Selection) << c.Name;
        EXPECT_EQ(items[0].Kind, POPUP_ENTRY_NOT_OFFERED) << c.Name;
        EXPECT_EQ(gPopupActive, 0) << c.Name;
        EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode) << c.Name;
    }
}

TEST_F(CDialogsTest, PopupListWithNothingToOfferSaysSo)
{
    MENU_ITEM items[] = {Entry(POPUP_ENTRY_UNCHOSEN_TEXT), Entry(32, POPUP_ENTRY_HIDDEN)};
    UINT16 selection = 9;
    // With nothing to list, the call returns at once and leaves a notice on the confirm dialog, so
    // no keys are queued for it.
    EXPECT_EQ(ShowPopupList(nullptr, 26, 0xFFFF, items, 2, &selection), EFI_ABORTED);
    EXPECT_EQ(selection, 9);
    EXPECT_EQ(items[0].Kind, POPUP_ENTRY_NOT_OFFERED);
    EXPECT_EQ(GetLastShownPage(), gConfirmDialogPage);
    EXPECT_EQ(DialogText(0x1004), u"No Valid File Available in the Selected File System");
    // A null array or a null selection is refused as an invalid parameter, before any question of
    // what to list.
    EXPECT_EQ(ShowPopupList(nullptr, 26, 0xFFFF, nullptr, 2, &selection), EFI_INVALID_PARAMETER);
    EXPECT_EQ(ShowPopupList(nullptr, 26, 0xFFFF, items, 2, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(CDialogsTest, ProgressPaintsAFrameAndReturnsAtOnce)
{
    ZUL_POST_SERVICES_PROTOCOL* services = PostServices();
    // Creating the box fills this pointer, and later calls pass its address to name the box. An
    // update without that address is refused as unsupported.
    void* box = nullptr;
    ASSERT_EQ(services->ShowProgressBox(POST_PROGRESS_CREATE, u"Flash", u"Writing", nullptr, 0, &box, nullptr),
              EFI_SUCCESS);
    // A progress box is not modal: the caller goes on with its own work and paints again with each
    // update.
    EXPECT_EQ(gPopupActive, 0);
    EXPECT_EQ(services->ShowProgressBox(POST_PROGRESS_UPDATE, u"Flash", u"Writing", nullptr, 42, nullptr, nullptr),
              EFI_UNSUPPORTED);
    ASSERT_EQ(services->ShowProgressBox(POST_PROGRESS_UPDATE, u"Flash", u"Writing", nullptr, 42, &box, nullptr),
              EFI_SUCCESS);
    GUI_NODE* line = nullptr;
    // Looks through the direct children of the shown page for the progress line. Had several nodes
    // this id, the last would be taken.
    for (GUI_NODE* node = GetLastShownPage()->FirstChild; node != nullptr; node = node->NextSibling) {
        line = node->Id == 0x1005 ? node : line;
    }
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->Widget, nullptr);
    EXPECT_EQ(static_cast<CTextItem*>(line->Widget)->GetText(), u"Progress: 42%");
    // A mode that is not known is accepted and does nothing, so the box is still there for the
    // close below.
    EXPECT_EQ(services->ShowProgressBox(9, nullptr, nullptr, nullptr, 0, &box, nullptr), EFI_SUCCESS);
    EXPECT_EQ(services->ShowProgressBox(POST_PROGRESS_CLOSE, nullptr, nullptr, nullptr, 0, &box, nullptr), EFI_SUCCESS);
    EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode);
}

TEST(ProgressLine, ShowsAtMost99AndThenDots)
{
    struct CASE {
        UINT64 Value;
        uint32_t Dots;
        const char16_t* Text;
    };
    // Values from 100 upwards are shown as 99, so the line never claims to be finished while the
    // box is still up. 4000000000, too large for a signed 32-bit number, must be cut in the same
    // way and not turn negative.
    const CASE cases[] = {
        {0, 0, u"Progress: 0%"},    {98, 0, u"Progress: 98%"},     {99, 0, u"Progress: 99%"},
        {100, 0, u"Progress: 99%"}, {100, 3, u"Progress: 99%..."}, {4000000000ULL, 1, u"Progress: 99%."},
    };
    for (const CASE& c : cases) {
        CHAR16 line[32] = {};
        FormatProgressLine(c.Value, c.Dots, line, 32);
        EXPECT_EQ(std::u16string(line), c.Text) << c.Value;
    }
}

namespace {

EFI_TIME ClockNow()
{
    EFI_TIME now{};
    EXPECT_EQ(gRT->GetTime(&now, nullptr), EFI_SUCCESS);
    return now;
}

void SetClock(UINT16 year, UINT8 month, UINT8 day, UINT8 hour, UINT8 minute, UINT8 second)
{
    // Starts from the current time so that the fields not set here, such as the time zone, keep
    // values the clock has given itself.
    EFI_TIME time = ClockNow();
    time.Year = year;
    time.Month = month;
    time.Day = day;
    time.Hour = hour;
    time.Minute = minute;
    time.Second = second;
    ASSERT_EQ(gRT->SetTime(&time), EFI_SUCCESS);
}

std::u16string FieldText(uint32_t nodeId)
{
    GUI_NODE* node = FindNodeById(gDateTimePage, nodeId);
    return node != nullptr && node->Widget != nullptr ? static_cast<CButton*>(node->Widget)->GetText() : u"";
}

// Takes the place of the firmware's SetTime. EFIAPI is needed because callers reach it through the
// runtime table with that calling convention.
EFI_STATUS EFIAPI RefuseTime(EFI_TIME*)
{
    return EFI_DEVICE_ERROR;
}

} // namespace

TEST_F(CDialogsTest, DateAndTimeFollowTheClockUntilEditedAndSaveWritesThem)
{
    SetClock(2026, 12, 31, 23, 59, 58);
    ShowDateTimePopup();
    RunKeys({});
    SavePicture(*GetCompositor().GetScreenBitmap(), "date_time_popup");
    EXPECT_EQ(FieldText(0xA02C) + u":" + FieldText(0xA02F) + u":" + FieldText(0xA032), u"23:59:58");
    // Stall moves the simulated clock on. Three seconds after 23:59:58 on 31 December 2026 it is
    // 00:00:01 on 1 January 2027, so day, month and year must all roll over on the next refresh.
    gBS->Stall(3 * 1000 * 1000);
    RefreshDateTimePage(nullptr, nullptr);
    EXPECT_EQ(FieldText(0xA025) + u"/" + FieldText(0xA028) + u"/" + FieldText(0xA022), u"01/01/2027");

    // Editing the minute stops the clock; Save writes it with the fields as they were then.
    ASSERT_TRUE(SetDateTimeField(DATE_TIME_MINUTE, 42));
    gBS->Stall(5 * 1000 * 1000);
    RefreshDateTimePage(nullptr, nullptr);
    EXPECT_EQ(FieldText(0xA02F), u"42");
    // Hours end at 23. A value out of range is refused and reported by the return value.
    EXPECT_FALSE(SetDateTimeField(DATE_TIME_HOUR, 24));
    // The shown fields are copied before the save, to compare the clock with what the user saw at
    // that moment.
    const EFI_TIME shown = gDateTime;
    SaveDateTime(nullptr, nullptr);
    EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode);
    const EFI_TIME now = ClockNow();
    // The year and the day come from the refresh after midnight, not from the time at which the
    // popup was opened.
    EXPECT_EQ(now.Year, 2027);
    EXPECT_EQ(now.Day, 1);
    EXPECT_EQ(now.Minute, 42);
    EXPECT_EQ(now.Hour, shown.Hour);
}

TEST_F(CDialogsTest, AYearChangeKeeps29FebruaryADateAndARefusedClockKeepsThePopup)
{
    SetClock(2024, 2, 29, 12, 0, 0);
    ShowDateTimePopup();
    RunKeys({});
    // 2025 has no 29 February, so the day must come down to 28 together with the change of year.
    // Otherwise the popup would hold a date that does not exist.
    ASSERT_TRUE(SetDateTimeField(DATE_TIME_YEAR, 2025));
    EXPECT_EQ(FieldText(0xA028), u"28");
    EXPECT_FALSE(SetDateTimeField(DATE_TIME_DAY, 29));
    // + and - step round the field's range: the day after the 28th is the 1st in February 2025.
    const GUI_NODE_DATA* day = FindNodeById(gDateTimePage, 0xA028)->Data;
    // Stepping wraps within the month: 28 goes to 01, and back to 28 with minus. The month itself
    // does not move.
    EXPECT_TRUE(StepDateTimeField(day, ACTION_PLUS));
    EXPECT_EQ(FieldText(0xA028), u"01");
    EXPECT_TRUE(StepDateTimeField(day, ACTION_MINUS));
    EXPECT_EQ(FieldText(0xA028), u"28");
    // An action that is neither plus nor minus is not taken, which the return value tells.
    EXPECT_FALSE(StepDateTimeField(day, ACTION_ENTER));

    auto* setTime = gRT->SetTime;
    gRT->SetTime = RefuseTime;
    SaveDateTime(nullptr, nullptr);
    // The real function is put back before anything is checked, so a failed expectation cannot
    // leave the broken clock in place.
    gRT->SetTime = setTime;
    EXPECT_EQ(GetLastShownPage(), gDateTimePage) << "the typed date is still there to save";
    EXPECT_EQ(FieldText(0xA022), u"2025");

    // Nothing is typed again: the second attempt writes the fields that the refused one left in
    // the popup.
    SaveDateTime(nullptr, nullptr);
    EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode);
    const EFI_TIME now = ClockNow();
    EXPECT_EQ(now.Year, 2025);
    EXPECT_EQ(now.Month, 2);
    EXPECT_EQ(now.Day, 28);
}

namespace {

// Builds the bytes of a boot option: four bytes of attributes, two for the length of the path, the
// description with its terminator, then the path.
std::vector<uint8_t> LoadOption(UINT32 attributes, char16_t name)
{
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &attributes, sizeof(attributes));
    const std::vector<uint8_t> path = {0x04, 0x04, 0x08, 0x00, 'X', 0, 0, 0, 0x7F, 0xFF, 0x04, 0x00};
    b.push_back(static_cast<uint8_t>(path.size()));
    // The high byte of the length is fixed at zero, so the path has to stay below 256 bytes. The
    // name likewise keeps just its low byte.
    b.push_back(0);
    b.insert(b.end(), {static_cast<uint8_t>(name), 0, 0, 0});
    b.insert(b.end(), path.begin(), path.end());
    return b;
}

std::vector<std::u16string> BootMenuLines()
{
    std::vector<std::u16string> lines;
    GUI_NODE* list = FindNodeById(gBootMenuPage, 0xA010);
    for (GUI_NODE* n = list != nullptr ? list->FirstChild : nullptr; n != nullptr; n = n->NextSibling) {
        // A line without a widget becomes "?" instead of being skipped, so the remaining lines
        // keep their numbers.
        lines.push_back(n->Widget != nullptr ? static_cast<CButton*>(n->Widget)->GetText() : u"?");
    }
    return lines;
}

} // namespace

TEST_F(CDialogsTest, BootMenuListsTheEnabledEntriesAndMapsLinesToThem)
{
    struct CASE {
        UINT32 Attributes[3];
        std::vector<std::u16string> Lines;
        uint32_t EntryOfSecondLine;
    };
    // Inactive options are left out of the menu but still count as entries. With B inactive the
    // second line is C, which is entry 2. With A inactive the second line is again C and again
    // entry 2.
    const CASE cases[] = {
        {{LOAD_OPTION_ACTIVE, 0, LOAD_OPTION_ACTIVE}, {u"A", u"C"}, 2},
        {{0, LOAD_OPTION_ACTIVE, LOAD_OPTION_ACTIVE}, {u"B", u"C"}, 2},
    };
    for (const CASE& c : cases) {
        const char16_t names[] = {u'A', u'B', u'C'};
        for (int i = 0; i < 3; ++i) {
            const std::vector<uint8_t> option = LoadOption(c.Attributes[i], names[i]);
            // Makes the names Boot0001 to Boot0003, which match the numbers in BootOrder below.
            const CHAR16 variable[] = {u'B', u'o', u'o', u't', u'0', u'0', u'0', static_cast<CHAR16>(u'1' + i), 0};
            ASSERT_EQ(gRT->SetVariable(variable, &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, option.size(),
                                       option.data()),
                      EFI_SUCCESS);
        }
        const UINT16 order[] = {1, 2, 3};
        ASSERT_EQ(
            gRT->SetVariable(u"BootOrder", &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, sizeof(order), order),
            EFI_SUCCESS);
        // The list is built from the variables just written, so this has to come after them and
        // before the menu opens.
        ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);
        // The menu returns at once and is run by the main loop, unlike a message box. Its keys are
        // therefore sent afterwards with RunKeys.
        EXPECT_EQ(ShowBootMenuPopup(nullptr), 0U);
        RunKeys({});
        ASSERT_EQ(GetLastShownPage(), gBootMenuPage);
        SavePicture(*GetCompositor().GetScreenBitmap(), "boot_menu_popup");
        EXPECT_EQ(BootMenuLines(), c.Lines);
        EXPECT_EQ(BootMenuEntryOfLine(1), c.EntryOfSecondLine);
        RunKeys({ESCAPE});
        EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode) << "Esc goes back without a boot";
    }
}

TEST_F(CDialogsTest, BootMenuWithoutEntriesOnlySaysSo)
{
    gBootOptions.clear();
    static std::u16string message;
    SetHotKeyHandler(HOT_KEY_SCREEN_CAPTURE, [](UINTN, UINTN, UINTN) -> EFI_STATUS {
        message = DialogText(0x1004);
        return EFI_SUCCESS;
    });
    // Without entries a modal box appears instead of the menu, so the keys must already be waiting
    // when the call is made.
    Queue({F12, ENTER});
    EXPECT_EQ(ShowBootMenuPopup(nullptr), 0U);
    EXPECT_EQ(message, u"The system cannot find any bootable devices.");
    // The notice takes the place of the menu: no menu page is built at all.
    EXPECT_EQ(gBootMenuPage, nullptr);
}

namespace {

constexpr UINT16 PASSWORD_OFFSET = 300;
constexpr UINT16 PASSWORD_MAX = 8;

// A password question of 3 to 8 characters stored as typed in bytes 300-315 of "Setup".
struct PASSWORD_QUESTION {
    // The offset is stored low byte first: 300 is 0x012C, so 0x2C and then 0x01. The smallest and
    // largest lengths, 3 and 8, follow as two-byte numbers in the same way.
    UINT8 Opcode[17] = {
        0x08, 17, 0, 0, 0, 0, 0x34, 0x12, 1, 0, PASSWORD_OFFSET & 0xFF, PASSWORD_OFFSET >> 8, 0, 3, 0, PASSWORD_MAX, 0};
    CONTROL_RECORD Control{};

    PASSWORD_QUESTION()
    {
        Control.VariableIndex = VARIABLE_SETUP;
        Control.ControlType = CONTROL_TYPE_PASSWORD;
        // The record keeps the address of this object's own bytes. A copy would still point into
        // the original, so the question is used in place and has to live as long as the popup uses
        // its record.
        Control.Opcode = reinterpret_cast<UINT64>(Opcode);
    }
};

std::u16string StoredPassword()
{
    // Eight characters fill the whole stored field without a terminator. The ninth place is never
    // read into and stays zero, which ends the text.
    CHAR16 text[PASSWORD_MAX + 1] = {};
    EXPECT_EQ(ReadCacheValue(VARIABLE_SETUP, PASSWORD_OFFSET, PASSWORD_MAX * 2, text, 0), EFI_SUCCESS);
    return text;
}

void Type(PASSWORD_FIELD field, std::u16string_view text)
{
    // The characters go straight to the field's edit function, so no popup needs to have the focus
    // for them.
    for (CHAR16 c : text) {
        EditPasswordText(field, c, ACTION_LETTER);
    }
}

} // namespace

TEST_F(CDialogsTest, PasswordIsSetCheckedAndClearedThroughThePopup)
{
    PASSWORD_QUESTION question;
    ShowPasswordPopup(&question.Control);
    RunKeys({});
    EXPECT_FALSE(gPasswordInstalled) << "only the new and confirmation fields";

    struct CASE {
        const char* Name;
        std::u16string Current, New, Confirm;
        PASSWORD_RESULT Result;
        std::u16string StoredAfter;
    };
    // The cases build on one another: each starts with the password that the one before left
    // stored. "set" stores abcd, so the following three must fail against it before "change"
    // replaces it with wxyz.
    const CASE cases[] = {
        {"differing new ones", u"", u"abcd", u"abce", PASSWORD_INVALID, u""},
        {"too short", u"", u"ab", u"ab", PASSWORD_INVALID, u""},
        {"set", u"", u"abcd", u"abcd", PASSWORD_STORED, u"abcd"},
        {"installed, no current", u"", u"wxyz", u"wxyz", PASSWORD_INVALID, u"abcd"},
        {"wrong current", u"abce", u"wxyz", u"wxyz", PASSWORD_WRONG_CURRENT, u"abcd"},
        {"case matters here", u"ABCD", u"wxyz", u"wxyz", PASSWORD_WRONG_CURRENT, u"abcd"},
        {"change", u"abcd", u"wxyz", u"wxyz", PASSWORD_STORED, u"wxyz"},
        {"clear asks first", u"wxyz", u"", u"", PASSWORD_CLEAR_ASKED, u"wxyz"},
    };
    for (const CASE& c : cases) {
        // Applies the question again so that the popup learns whether a password is installed now.
        // After "set" that has changed, and a current password becomes necessary.
        ApplyPasswordControl(gPasswordPopupPage, &question.Control);
        Type(PASSWORD_FIELD_CURRENT, c.Current);
        Type(PASSWORD_FIELD_NEW, c.New);
        Type(PASSWORD_FIELD_CONFIRM, c.Confirm);
        EXPECT_EQ(ValidatePasswordEntry(), c.Result) << c.Name;
        EXPECT_EQ(StoredPassword(), c.StoredAfter) << c.Name;
        // The next case would otherwise type its characters after the old ones.
        ClearPasswordFields();
    }

    // Through the popup: the clear question's Cancel reopens the popup, its Ok clears.
    ShowPasswordPopup(&question.Control);
    EXPECT_TRUE(gPasswordInstalled);
    Type(PASSWORD_FIELD_CURRENT, u"wxyz");
    // The right current password with two empty new fields asks for the password to be cleared.
    // Storage is not touched until the question is answered.
    PasswordPopupOk(reinterpret_cast<GUI_NODE_DATA*>(gPasswordPopupPage->Data), nullptr);
    EXPECT_EQ(PasswordFieldLength(PASSWORD_FIELD_CURRENT), 0U) << "typed texts are wiped on Ok";
    EXPECT_EQ(DialogText(0x1004), u"Clear Old Password. Continue?");
    RunKeys({RIGHT, ENTER});
    EXPECT_EQ(GetLastShownPage(), gPasswordPopupPage);
    SavePicture(*GetCompositor().GetScreenBitmap(), "password_popup");
    // The current password has to be typed again, because Ok wiped the fields before asking.
    Type(PASSWORD_FIELD_CURRENT, u"wxyz");
    PasswordPopupOk(reinterpret_cast<GUI_NODE_DATA*>(gPasswordPopupPage->Data), nullptr);
    RunKeys({ENTER});
    EXPECT_EQ(StoredPassword(), u"");
    EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode);

    // Backspace edits and stops at empty; Cancel wipes.
    ShowPasswordPopup(&question.Control);
    Type(PASSWORD_FIELD_NEW, u"abcdefghij");
    // Ten characters are typed and eight are kept: what goes beyond the maximum is dropped.
    EXPECT_EQ(PasswordFieldLength(PASSWORD_FIELD_NEW), PASSWORD_MAX);
    // Ten steps back on eight characters make sure that the length stops at zero and does not wrap
    // round.
    for (int i = 0; i < 10; ++i) {
        EditPasswordText(PASSWORD_FIELD_NEW, 0, ACTION_BACKSPACE);
    }
    EXPECT_EQ(PasswordFieldLength(PASSWORD_FIELD_NEW), 0U);
    Type(PASSWORD_FIELD_NEW, u"abc");
    PasswordPopupCancel(reinterpret_cast<GUI_NODE_DATA*>(gPasswordPopupPage->Data), nullptr);
    EXPECT_EQ(PasswordFieldLength(PASSWORD_FIELD_NEW), 0U);
    ShowPasswordPopup(&question.Control);
    RunKeys({});
    Type(PASSWORD_FIELD_NEW, u"abc");
    // Here the key takes the path of a user's Esc, through the page handler, and must wipe the
    // field as the Cancel function did.
    RunKeys({ESCAPE});
    EXPECT_EQ(PasswordFieldLength(PASSWORD_FIELD_NEW), 0U) << "and so does Esc";
    EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode);
}

TEST_F(CDialogsTest, ThePasswordPopupFindsItsQuestionAgainAfterTheFormsAreParsedAgain)
{
    // Forms that come or go while the popup is open are parsed again, which frees the records
    // that it was opened for.
    const auto firstPassword = []() -> const CONTROL_RECORD* {
        // Fetches the tables anew on each call and returns the first password control in page
        // order, or null. It can therefore be called again after a parse has replaced the records.
        CFormTables& tables = *GetFormTables();
        for (UINT16 p = 0; p < tables.PageCount(); ++p) {
            for (const UINT32 offset : tables.Page(p)->Controls) {
                const CONTROL_RECORD* control = tables.Control(offset);
                if (control != nullptr && control->ControlType == CONTROL_TYPE_PASSWORD) {
                    return control;
                }
            }
        }
        return nullptr;
    };
    const CONTROL_RECORD* question = firstPassword();
    ASSERT_NE(question, nullptr);
    ShowPasswordPopup(question);
    Type(PASSWORD_FIELD_NEW, u"abcd");
    Type(PASSWORD_FIELD_CONFIRM, u"abcd");
    // From here on the pointer in question is stale and must not be used. The popup has to find
    // its question by other means, and the check below looks it up again.
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    EXPECT_EQ(ValidatePasswordEntry(), PASSWORD_STORED);
    EXPECT_TRUE(IsPasswordInstalled(firstPassword()));
    ClearPasswordFields();
}

TEST_F(CDialogsTest, APasswordThatCannotBeStoredIsReportedInvalid)
{
    PASSWORD_QUESTION question;
    question.Control.VariableIndex = 0xFFFF; // no such variable: the working cache refuses the write
    ShowPasswordPopup(&question.Control);
    Type(PASSWORD_FIELD_NEW, u"abcd");
    Type(PASSWORD_FIELD_CONFIRM, u"abcd");
    // The two texts match and are long enough, so the refused write is what leads to this result.
    // The user gets the same answer as for a bad entry.
    EXPECT_EQ(ValidatePasswordEntry(), PASSWORD_INVALID);
    ClearPasswordFields();
}

TEST_F(CDialogsTest, TheFavouritesAndTheirDeletionMarkAreWrittenWithTheSave)
{
    const FAVOURITE_RECORD stored[] = {{7, 8, 10009}};
    ASSERT_EQ(
        gRT->SetVariable(FAVOURITES_NAME, &BIOS_EVENT_LOG_GUID, FRONT_END_VARIABLE_ATTRIBUTES, sizeof(stored), stored),
        EFI_SUCCESS);
    LoadFavourites();
    // Favourites that were loaded and not changed must come through a save at the same size.
    EXPECT_EQ(StoreFrontEndVariables(), EFI_SUCCESS);
    EXPECT_EQ(StoredVariable(FAVOURITES_NAME, BIOS_EVENT_LOG_GUID).size(), sizeof(stored)) << "the stored ones stand";
    // "Delete All" reaches storage with the save and only then.
    DeleteAllFavourites();
    // Deleting changes the working state alone. Until a save the stored mark stays absent, so
    // leaving setup without saving would keep the favourites.
    EXPECT_TRUE(StoredVariable(FAVOURITES_DELETED_NAME, BIOS_EVENT_LOG_GUID).empty());
    EXPECT_EQ(StoreFrontEndVariables(), EFI_SUCCESS);
    EXPECT_EQ(StoredVariable(FAVOURITES_DELETED_NAME, BIOS_EVENT_LOG_GUID), std::vector<uint8_t>{1});
    ReleaseFavourites();
}

TEST_F(CDialogsTest, StringsAreSetInEveryLanguageAndLongTextsAreCut)
{
    const std::u16string text(1100, u'x');
    ASSERT_EQ(HiiSetStringAllLanguages(gEngineHiiHandle, 56, u"%s", text.c_str()), EFI_SUCCESS);
    for (const char* language : {"en-US", "fr-FR", "ko-KR"}) {
        // 1100 characters go in and 1023 come out, which with the terminator makes 1024. A
        // language without the string gives an empty text and fails the comparison.
        EXPECT_EQ(mFirmware.Hii().StringOf(gEngineHiiHandle, language, 56).value_or(u""), std::u16string(1023, u'x'))
            << language;
    }
}

TEST_F(CDialogsTest, TextInputEditsTheCallersBufferOnlyOnOk)
{
    struct CASE {
        const char* Name;
        std::u16string Typed;
        SIM_KEY End;
        std::u16string After;
    };
    const CASE cases[] = {
        {"Enter keeps the edit", u"BC", ENTER, u"ABC"},
        {"Esc keeps the old text", u"X", ESCAPE, u"A"},
        {"the field holds at most the maximum", u"BCDEFG", ENTER, u"ABCD"},
    };
    for (const CASE& c : cases) {
        // Four characters and a terminator fit, and the call passes 4 as the maximum. The "A"
        // already there counts: of BCDEFG the field takes B, C and D and drops the rest.
        CHAR16 buffer[5] = {u'A', 0, 0, 0, 0};
        for (CHAR16 ch : c.Typed) {
            Queue({{SCAN_NULL, ch, 0}});
        }
        Queue({c.End});
        // The box is modal and returns after Enter or Esc, so the typed keys and the ending key
        // are queued beforehand.
        ShowTextInputBox(nullptr, 0, 0, buffer, 4);
        EXPECT_EQ(std::u16string(buffer), c.After) << c.Name;
        EXPECT_EQ(gPopupActive, 0) << c.Name;
        EXPECT_EQ(GetLastShownPage(), gAdvancedRootNode) << c.Name;
    }
}

TEST_F(CDialogsTest, TheFrontEndsPageHandlerDrivesTheDialogs)
{
    // Replaces the small handler of this fixture with the one the front end uses, to show that the
    // dialogs do not depend on the fixture's version.
    InstallEnginePageTreeServices();
    ENGINE_PAGE_SERVICES services;
    services.EscapeFromPopup = OnPopupEscape;
    SetEnginePageServices(services);
    // Shows the root again now that the other handler is in place, before any box is opened on top
    // of it.
    ShowAdvancedRoot();
    RunKeys({});

    struct CASE {
        SIM_KEY Key;
        UINT8 Answer;
    };
    for (const CASE c : {CASE{ENTER, MESSAGE_BOX_YES}, CASE{ESCAPE, MESSAGE_BOX_NO}}) {
        Queue({c.Key});
        UINT8 answer = 99;
        EXPECT_EQ(ShowMessageBoxText(u"Driver", u"Go on?", MESSAGE_BOX_YES_NO, &answer), EFI_SUCCESS);
        EXPECT_EQ(answer, c.Answer);
    }
    ChangeTuningPreset(1);
    RunKeys({{0x14, 0, 0}});
    ASSERT_EQ(GetLastShownPage(), gSaveReviewPage);
    RunKeys({ENTER});
    EXPECT_TRUE(GetEventContext().Quit);
    EXPECT_EQ(StoredVariable(u"Setup", SETUP_GUID).at(TUNING_PRESET), 1);
    // TearDown resets the page tree services but not these, so they are emptied here for the tests
    // that follow.
    SetEnginePageServices({});
}
