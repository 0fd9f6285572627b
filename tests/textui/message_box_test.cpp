// The text-mode message boxes on the real driver: buttons and options chosen with the keys, the
// text-only box and its end keys, the box's width, the progress bar, refused arguments, and the
// timed information boxes.
#include "efi_globals.h"
#include "engine/strings/hii_strings.h"
#include "tests/simulator/scenario.h"
#include "tests/textui/driver_screen_fixture.h"
#include "textui/boxes/message_box.h"
#include "vendor/key_code.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr CHAR16 TOP_LEFT = u'\x250C';
constexpr CHAR16 TOP_RIGHT = u'\x2510';
constexpr CHAR16 BAR_CELL = u'\x2588';

class CMessageBoxTest : public CDriverScreenTest {
protected:
    void SetUp() override
    {
        CDriverScreenTest::SetUp();
        InitPlatformLanguages(); // the boxes set their texts in every language of the platform
    }

    // Runs the box as the user sees it: each key pressed once the box has dealt with the one
    // before (a key that arrives while the box drops queued keys is dropped with them).
    EFI_STATUS Run(const std::function<EFI_STATUS()>& box, const std::vector<SIM_KEY>& keys)
    {
        EFI_STATUS status = EFI_NOT_READY;
        CScenario s(mFirmware);
        s.Start([&] { status = box(); });
        for (const SIM_KEY& key : keys) {
            EXPECT_FALSE(s.Finished()) << "the box ended before all keys were pressed";
            s.Press(key);
            s.RunFor(KEY_GAP);
        }
        EXPECT_TRUE(s.Finished()) << s.ScreenDump();
        return status;
    }
    EFI_STRING_ID NewString(const std::u16string& text)
    {
        const EFI_STRING_ID id = SetHiiString(ENGINE_PACKAGE_LIST, 0, u"en-US", text.c_str());
        EXPECT_NE(id, 0xFFFF);
        return id;
    }
    bool OnScreen(std::u16string_view text) { return mFirmware.Console().Contains(text); }

    // Width of the window whose top-left corner is the first one on the screen.
    UINTN BoxWidth()
    {
        for (UINTN r = 0; r < ROWS; ++r) {
            const std::u16string row = ConsoleRow(r);
            const size_t left = row.find(TOP_LEFT);
            if (left != std::u16string::npos) {
                return row.find(TOP_RIGHT, left) - left + 1;
            }
        }
        return 0;
    }
    UINTN CountOnScreen(CHAR16 c)
    {
        UINTN n = 0;
        for (UINTN r = 0; r < ROWS; ++r) {
            const std::u16string row = ConsoleRow(r);
            n += std::count(row.begin(), row.end(), c);
        }
        return n;
    }

    static constexpr VIRTUAL_TIME KEY_GAP = TICKS_PER_SECOND / 100;
};

TEST_F(CMessageBoxTest, ButtonsFollowTheArrowsAndEscSelectsTheSecond)
{
    struct CASE {
        UINT8 Kind;
        std::vector<SIM_KEY> Keys;
        UINT8 Selection;
        const char16_t* Shown;
    } cases[] = {
        {MESSAGE_BOX_YES_NO, {ScanKey(SCAN_RIGHT), CharKey(u'\r')}, 1, u"Yes"},
        {MESSAGE_BOX_YES_NO, {ScanKey(SCAN_RIGHT), ScanKey(SCAN_LEFT), CharKey(u'\r')}, 0, u"No"},
        {MESSAGE_BOX_OK_CANCEL, {ScanKey(SCAN_ESC)}, 1, u"Cancel"},
        {MESSAGE_BOX_OK, {ScanKey(SCAN_RIGHT), CharKey(u'\r')}, 0, u"Ok"}, // arrows do nothing with one button
    };
    for (const CASE& c : cases) {
        UINT8 selection = 99;
        EXPECT_EQ(Run([&] { return ShowTextMessageBox(u"Question", u"Really?", c.Kind, &selection); }, c.Keys),
                  EFI_SUCCESS);
        EXPECT_EQ(selection, c.Selection) << SimUtf8(c.Shown);
        EXPECT_TRUE(OnScreen(c.Shown));
        EXPECT_TRUE(OnScreen(u" Question "));
        EXPECT_TRUE(OnScreen(u"Really?"));
    }
}

TEST_F(CMessageBoxTest, OptionBoxesMoveWithinTheirOptionsAndEscStillGivesOne)
{
    const EFI_STRING_ID options[] = {NewString(u"First"), NewString(u"Second"), NewString(u"Third")};
    auto box = [&](UINT8& selection) {
        return ShowTextMessageBoxEx(u"Pick", u"One of three", nullptr, 0, MESSAGE_BOX_OPTIONS, options, 3, nullptr, 0,
                                    &selection, nullptr);
    };
    struct CASE {
        std::vector<SIM_KEY> Keys;
        UINT8 Selection;
    } cases[] = {
        {{ScanKey(SCAN_RIGHT), ScanKey(SCAN_RIGHT), ScanKey(SCAN_RIGHT), CharKey(u'\r')}, 2}, // stops at the last
        {{ScanKey(SCAN_RIGHT), ScanKey(SCAN_LEFT), ScanKey(SCAN_LEFT), CharKey(u'\r')}, 0},   // and at the first
        {{ScanKey(SCAN_ESC)}, 1},
    };
    for (const CASE& c : cases) {
        UINT8 selection = 99;
        EXPECT_EQ(Run([&] { return box(selection); }, c.Keys), EFI_SUCCESS);
        EXPECT_EQ(selection, c.Selection);
        EXPECT_TRUE(OnScreen(u"Third"));
    }
}

TEST_F(CMessageBoxTest, ATextOnlyBoxEndsAtAKeyOrAtOneOfItsEndKeys)
{
    UINT8 selection = 7;
    ZUL_END_KEY ended{};
    auto textOnly = [&](const CHAR16* legend, const ZUL_END_KEY* endKeys, UINT16 endKeyCount) {
        return [&, legend, endKeys, endKeyCount] {
            return ShowTextMessageBoxEx(u"Note", u"Press a key", legend, 0, MESSAGE_BOX_TEXT_ONLY, nullptr, 0, endKeys,
                                        endKeyCount, &selection, &ended);
        };
    };
    EXPECT_EQ(Run(textOnly(nullptr, nullptr, 0), {CharKey(u'q')}), EFI_SUCCESS);
    EXPECT_EQ(selection, 7); // no selection is written

    const ZUL_END_KEY endKeys[] = {{SCAN_F10, 0, 0}, {0, u'y', 0}};
    EXPECT_EQ(Run(textOnly(u"legend", endKeys, 2), {CharKey(u'q'), CharKey(u'x'), ScanKey(SCAN_F10)}), EFI_SUCCESS);
    EXPECT_EQ(ended.ScanCode, SCAN_F10);
    EXPECT_EQ(mFirmware.Console().PendingKeys(), 0u);
    EXPECT_TRUE(OnScreen(u" legend "));
    EXPECT_EQ(selection, 7);

    ended = {};
    EXPECT_EQ(Run(textOnly(nullptr, endKeys, 2), {CharKey(u'q'), CharKey(u'y')}), EFI_SUCCESS);
    EXPECT_EQ(ended.UnicodeChar, u'y');
}

TEST_F(CMessageBoxTest, WideTextsMakeAFortyFiveColumnBoxThatWraps)
{
    std::u16string text;
    for (int i = 0; i < 12; ++i) {
        text += u"word ";
    }
    EXPECT_EQ(Run([&] { return ShowTextMessageBox(u"T", text.c_str(), MESSAGE_BOX_OK, nullptr); }, {CharKey(u'\r')}),
              EFI_SUCCESS);
    EXPECT_EQ(BoxWidth(), 45u);

    // A text of more lines than the screen has rows still gives a box on the screen.
    std::u16string tall;
    for (int i = 0; i < 60; ++i) {
        tall += u"line\r\n";
    }
    EXPECT_EQ(Run([&] { return ShowTextMessageBox(u"T", tall.c_str(), MESSAGE_BOX_OK, nullptr); }, {CharKey(u'\r')}),
              EFI_SUCCESS);
    EXPECT_TRUE(OnScreen(u"Ok"));
    EXPECT_TRUE(OnScreen(std::u16string(1, TOP_LEFT)));
}

TEST_F(CMessageBoxTest, ProgressBarFillsOneCellPerStep)
{
    // Title and text give a box of 30 columns: a bar of 25 cells, one per 4 %.
    std::u16string text(26, u'x');
    void* box = nullptr;
    ASSERT_EQ(ShowTextProgressBox(POST_PROGRESS_CREATE, u"Flash", text.c_str(), nullptr, 0, &box, nullptr),
              EFI_SUCCESS);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(BoxWidth(), 30u);
    EXPECT_TRUE(OnScreen(u" Flash "));

    // An update reads the key pressed since the last one, if any.
    ZUL_END_KEY key{};
    mFirmware.Console().Press(ScanKey(SCAN_ESC));
    EXPECT_EQ(ShowTextProgressBox(POST_PROGRESS_UPDATE, nullptr, nullptr, nullptr, 37, &box, &key), EFI_SUCCESS);
    EXPECT_EQ(CountOnScreen(BAR_CELL), 10u);
    EXPECT_TRUE(OnScreen(u"37%"));
    EXPECT_EQ(key.ScanCode, SCAN_ESC);
    key = {};
    EXPECT_EQ(ShowTextProgressBox(POST_PROGRESS_UPDATE, nullptr, nullptr, nullptr, 100, &box, &key), EFI_SUCCESS);
    // Full, the bar runs on to the cell before the frame's right side; the frame stays whole.
    EXPECT_EQ(CountOnScreen(BAR_CELL), 27u);
    EXPECT_TRUE(OnScreen(u"\x2502" + std::u16string(27, BAR_CELL) + u" \x2502"));
    EXPECT_EQ(key.ScanCode, SCAN_NULL);

    EXPECT_EQ(ShowTextProgressBox(POST_PROGRESS_CLOSE, nullptr, nullptr, nullptr, 0, &box, nullptr), EFI_SUCCESS);
    EXPECT_EQ(box, nullptr);
    EXPECT_EQ(ShowTextProgressBox(POST_PROGRESS_UPDATE, nullptr, nullptr, nullptr, 50, &box, nullptr), EFI_UNSUPPORTED);
}

TEST_F(CMessageBoxTest, BadArgumentsAreRefused)
{
    const EFI_STRING_ID five[] = {56, 57, 58, 59, 56};
    UINT8 selection = 0;
    EXPECT_EQ(
        ShowTextMessageBoxEx(u"t", u"x", nullptr, 0, MESSAGE_BOX_OPTIONS, nullptr, 0, nullptr, 0, &selection, nullptr),
        EFI_INVALID_PARAMETER);
    EXPECT_EQ(
        ShowTextMessageBoxEx(u"t", u"x", nullptr, 0, MESSAGE_BOX_OPTIONS, five, 5, nullptr, 0, &selection, nullptr),
        EFI_UNSUPPORTED);
    EXPECT_EQ(
        ShowTextMessageBoxEx(nullptr, u"x", nullptr, 0, MESSAGE_BOX_OK, nullptr, 0, nullptr, 0, &selection, nullptr),
        EFI_INVALID_PARAMETER);
    EXPECT_EQ(ShowTextMessageBox(u"t", nullptr, MESSAGE_BOX_OK, &selection), EFI_INVALID_PARAMETER);
    selection = 7;
    EXPECT_EQ(ShowTextMessageBox(u"t", u"x", MESSAGE_BOX_OPTIONS, &selection), EFI_INVALID_PARAMETER) << "no options";
    EXPECT_EQ(selection, 7);
    EXPECT_EQ(ShowTextInfoBox(nullptr, u"x", 1, nullptr), EFI_INVALID_PARAMETER);

    // Before the consoles exist there is nothing to show a box on.
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
    gST->ConOut = nullptr;
    const EFI_STATUS plain = ShowTextMessageBox(u"t", u"x", MESSAGE_BOX_OK, &selection);
    const EFI_STATUS info = ShowTextInfoBox(u"t", u"x", 1, nullptr);
    gST->ConOut = out;
    EXPECT_EQ(plain, EFI_NOT_READY);
    EXPECT_EQ(info, EFI_NOT_READY);
}

TEST_F(CMessageBoxTest, ABoxThatNoKeyCanAnswerFailsWithItsOwnStatus)
{
    for (const EFI_GUID* input : {&VENDOR_KEY_CODE_PROTOCOL_GUID, &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID}) {
        void* interface = nullptr;
        if (gBS->HandleProtocol(gST->ConsoleInHandle, input, &interface) == EFI_SUCCESS) {
            ASSERT_EQ(gBS->UninstallProtocolInterface(gST->ConsoleInHandle, input, interface), EFI_SUCCESS);
        }
    }
    UINT8 selection = 7;
    EFI_STATUS status = EFI_NOT_STARTED;
    CScenario s(mFirmware);
    s.Start([&] { status = ShowTextMessageBox(u"t", u"x", MESSAGE_BOX_YES_NO, &selection); });
    s.RunFor(TICKS_PER_SECOND);
    ASSERT_TRUE(s.Finished()) << "the box waits for a key that cannot come";
    EXPECT_EQ(status, EFI_NOT_FOUND);
    EXPECT_EQ(selection, 7);
}

TEST_F(CMessageBoxTest, EachInformationBoxIsClosedByItsOwnTimer)
{
    (void)GetStringDisplayWidth(u"x"); // the engine's glyph-width cache lives on
    CPoolLeakCheck leaks;
    EFI_EVENT first = nullptr;
    EFI_EVENT second = nullptr;
    const size_t openBefore = mFirmware.Events().EventCount();
    EXPECT_EQ(ShowTextInfoBox(u"Info", u"first box", 1, &first), EFI_SUCCESS);
    EXPECT_EQ(ShowTextInfoBox(u"Info", u"second box", 3, &second), EFI_SUCCESS);
    EXPECT_NE(first, second);
    EXPECT_TRUE(OnScreen(u"second box"));
    EXPECT_EQ(mFirmware.Events().EventCount(), openBefore + 2);
    mFirmware.Advance(2 * TICKS_PER_SECOND);
    EXPECT_FALSE(mFirmware.Events().IsEvent(first));
    EXPECT_TRUE(mFirmware.Events().IsEvent(second));
    mFirmware.Advance(2 * TICKS_PER_SECOND);
    EXPECT_EQ(mFirmware.Events().EventCount(), openBefore);
}

} // namespace
