#include "tests/textui/text_screen_fixture.h"
#include "textui/boxes/message_box.h"

#include <algorithm>

namespace {

class CMessageBoxTest : public CTextScreenTest {
protected:
    // Width of the window whose top-left corner is the first one on the screen.
    UINTN BoxWidth() const
    {
        for (UINTN r = 0; r < mFirmware->Rows; ++r) {
            std::u16string row = mFirmware->Row(r);
            size_t left = row.find(u'\x250C');
            if (left != std::u16string::npos) {
                return row.find(u'\x2510', left) - left + 1;
            }
        }
        return 0;
    }
    UINTN CountOnScreen(CHAR16 c) const
    {
        UINTN n = 0;
        for (UINTN r = 0; r < mFirmware->Rows; ++r) {
            std::u16string row = mFirmware->Row(r);
            n += std::count(row.begin(), row.end(), c);
        }
        return n;
    }
};

TEST_F(CMessageBoxTest, ButtonsFollowTheArrowsAndEscSelectsTheSecond)
{
    struct CASE {
        UINT8 Kind;
        std::vector<UINT16> Keys; // scan codes; 0 is Enter
        UINT8 Selection;
        const char16_t* Shown;
    } cases[] = {
        {MESSAGE_BOX_YES_NO, {SCAN_RIGHT, 0}, 1, u"Yes"},
        {MESSAGE_BOX_YES_NO, {SCAN_RIGHT, SCAN_LEFT, 0}, 0, u"No"},
        {MESSAGE_BOX_OK_CANCEL, {SCAN_ESC}, 1, u"Cancel"},
        {MESSAGE_BOX_OK, {SCAN_RIGHT, 0}, 0, u"Ok"}, // arrows do nothing with one button
    };
    for (const CASE& c : cases) {
        StartScreen(80, 25);
        for (UINT16 scan : c.Keys) {
            mFirmware->PressKey(scan, scan ? 0 : u'\r');
        }
        UINT8 selection = 99;
        EXPECT_EQ(ShowTextMessageBox(u"Question", u"Really?", c.Kind, &selection), EFI_SUCCESS);
        EXPECT_EQ(selection, c.Selection);
        EXPECT_TRUE(mFirmware->ScreenContains(c.Shown));
        EXPECT_TRUE(mFirmware->ScreenContains(u" Question "));
    }
}

TEST_F(CMessageBoxTest, OptionBoxesMoveWithinTheirOptionsAndEscStillGivesOne)
{
    gFakeEngine.Strings[300] = u"First";
    gFakeEngine.Strings[301] = u"Second";
    gFakeEngine.Strings[302] = u"Third";
    const EFI_STRING_ID options[] = {300, 301, 302};
    mFirmware->PressKey(SCAN_RIGHT, 0);
    mFirmware->PressKey(SCAN_RIGHT, 0);
    mFirmware->PressKey(SCAN_RIGHT, 0);
    mFirmware->PressKey(0, u'\r');
    UINT8 selection = 0;
    EXPECT_EQ(ShowTextMessageBoxEx(u"Pick", u"One of three", nullptr, 0, MESSAGE_BOX_OPTIONS, options, 3, nullptr, 0,
                                   &selection, nullptr),
              EFI_SUCCESS);
    EXPECT_EQ(selection, 2);
    EXPECT_TRUE(mFirmware->ScreenContains(u"Third"));

    mFirmware->PressKey(SCAN_ESC, 0);
    EXPECT_EQ(ShowTextMessageBoxEx(u"Pick", u"One of three", nullptr, 0, MESSAGE_BOX_OPTIONS, options, 3, nullptr, 0,
                                   &selection, nullptr),
              EFI_SUCCESS);
    EXPECT_EQ(selection, 1);
}

TEST_F(CMessageBoxTest, ATextOnlyBoxEndsAtAKeyOrAtOneOfItsEndKeys)
{
    UINT8 selection = 7;
    mFirmware->PressKey(0, u'q');
    EXPECT_EQ(ShowTextMessageBoxEx(u"Note", u"Press a key", nullptr, 0, MESSAGE_BOX_TEXT_ONLY, nullptr, 0, nullptr, 0,
                                   &selection, nullptr),
              EFI_SUCCESS);
    EXPECT_EQ(selection, 7); // no selection is written

    const ZUL_END_KEY endKeys[] = {{SCAN_F10, 0, 0}, {0, u'y', 0}};
    ZUL_END_KEY ended{};
    mFirmware->PressKey(0, u'q');
    mFirmware->PressKey(0, u'x');
    mFirmware->PressKey(SCAN_F10, 0);
    EXPECT_EQ(ShowTextMessageBoxEx(u"Note", u"F10 or y", u"legend", 0, MESSAGE_BOX_TEXT_ONLY, nullptr, 0, endKeys, 2,
                                   &selection, &ended),
              EFI_SUCCESS);
    EXPECT_EQ(ended.ScanCode, SCAN_F10);
    EXPECT_TRUE(!mFirmware->KeysPending());
    EXPECT_TRUE(mFirmware->ScreenContains(u" legend "));
}

TEST_F(CMessageBoxTest, WideTextsMakeAFortyFiveColumnBoxThatWraps)
{
    std::u16string text;
    for (int i = 0; i < 12; ++i) {
        text += u"word ";
    }
    mFirmware->PressKey(0, u'\r');
    EXPECT_EQ(ShowTextMessageBox(u"T", text.c_str(), MESSAGE_BOX_OK, nullptr), EFI_SUCCESS);
    EXPECT_EQ(BoxWidth(), 45u);

    // A text of more lines than the screen has rows still gives a box on the screen.
    std::u16string tall;
    for (int i = 0; i < 60; ++i) {
        tall += u"line\r\n";
    }
    mFirmware->PressKey(0, u'\r');
    EXPECT_EQ(ShowTextMessageBox(u"T", tall.c_str(), MESSAGE_BOX_OK, nullptr), EFI_SUCCESS);
    EXPECT_TRUE(mFirmware->ScreenContains(u"Ok"));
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
    ZUL_END_KEY key{};
    mFirmware->PressKey(SCAN_ESC, 0);
    EXPECT_EQ(ShowTextProgressBox(POST_PROGRESS_UPDATE, nullptr, nullptr, nullptr, 37, &box, &key), EFI_SUCCESS);
    EXPECT_EQ(CountOnScreen(u'\x2588'), 10u);
    EXPECT_TRUE(mFirmware->ScreenContains(u"37%"));
    EXPECT_EQ(key.ScanCode, SCAN_ESC);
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
    mFirmware->SystemTable.ConOut = nullptr;
    EXPECT_EQ(ShowTextMessageBox(u"t", u"x", MESSAGE_BOX_OK, &selection), EFI_NOT_READY);
}

TEST_F(CMessageBoxTest, EachInformationBoxIsClosedByItsOwnTimer)
{
    EFI_EVENT first = nullptr;
    EFI_EVENT second = nullptr;
    UINTN openBefore = mFirmware->OpenEventCount();
    EXPECT_EQ(ShowTextInfoBox(u"Info", u"first box", 1, &first), EFI_SUCCESS);
    EXPECT_EQ(ShowTextInfoBox(u"Info", u"second box", 3, &second), EFI_SUCCESS);
    EXPECT_TRUE(mFirmware->ScreenContains(u"second box"));
    mFirmware->AdvanceTime(20000000);
    EXPECT_EQ(mFirmware->OpenEventCount(), openBefore + 1);
    mFirmware->AdvanceTime(20000000);
    EXPECT_EQ(mFirmware->OpenEventCount(), openBefore);
}

} // namespace
