/*
 * Draws into a shared 80 by 25 grid of character cells, flushes it to the simulated console and
 * checks the two separately. The live grid is read through gScreenBuffer, LiveRow and
 * LiveAttribute, the console through ConsoleRow, WrittenCells and CharactersWritten. A test that
 * draws and then calls FlushScreenBuffer marks the rows dirty itself. MarkConsoleUnwritten between
 * two flushes makes the later checks see just what the second one wrote.
 */
#include "tests/textui/driver_screen_fixture.h"
#include "textui/screen/post_text_area.h"
#include "textui/screen/screen_draw.h"
#include "textui/screen/text_measure.h"

#include <cstring>
#include <set>

namespace {

using CScreenTest = CDriverScreenTest;

// Takes ownership of a pool string: the characters are copied before the pool block is freed. A
// null result becomes "<null>", so it fails the comparison instead of crashing the test.
std::u16string Take(CHAR16* text)
{
    std::u16string s = text ? std::u16string(text) : u"<null>";
    (void)FreeAndClear(&text);
    return s;
}

TEST_F(CScreenTest, DrawStringSkipsInvisibleMarksAndGivesWideGlyphsTwoCells)
{
    // The literal is split because a hex escape runs on through every hex digit: "\x4E2D" followed
    // directly by "b" would be read as one longer escape.
    DrawString(2, 1,
               u"a\xFFF0"
               u"\x4E2D"
               u"b",
               0x1F);
    // A cell's index is row * 80 + column. The mark U+FFF0 uses no cell, so the wide glyph lands
    // in column 3, directly after the "a", and the "b" in column 5.
    EXPECT_EQ(gScreenBuffer->Character[1 * 80 + 2], u'a');
    EXPECT_EQ(gScreenBuffer->Character[1 * 80 + 3], u'\x4E2D');
    EXPECT_EQ(gScreenBuffer->Character[1 * 80 + 4], u' '); // the wide glyph's second cell is left
    EXPECT_EQ(gScreenBuffer->Character[1 * 80 + 5], u'b');
    EXPECT_EQ(LiveAttribute(5, 1), 0x1F);

    // A copy of the whole structure lets the memcmp catch a change in any cell. Row 25 is the
    // first one past the screen, whose rows are 0 to 24.
    SCREEN_BUFFER before = *gScreenBuffer;
    DrawString(0, 25, u"below the screen", 0x1F);
    DrawString(0, 3, u"", 0x1F);
    EXPECT_EQ(std::memcmp(&before, gScreenBuffer, sizeof before), 0);
}

TEST_F(CScreenTest, ColourSequencesChangeTheAttributeAndAreNotDrawn)
{
    // The high digit of an attribute is the background and the low one the foreground. In the
    // third case 0x17 keeps its background 1, while bright red replaces 7 with 0xC, red 4 plus
    // intensity 8.
    struct CASE {
        const char16_t* Text;
        UINT8 Caller;
        UINT8 Expected; // attribute of the cell after the sequence
    } cases[] = {
        {u"\x1b[;44;mX", 0x1F, 0x10},  // 44 is no foreground code: black, keeping blue and no intensity
        {u"\x1b[;;41mX", 0x1F, 0x4F},  // background red only
        {u"\x1b[1;31;mX", 0x17, 0x1C}, // bright red on the caller's blue
        {u"\x1b[mX", 0x1F, 0x1F},      // changes nothing
    };
    for (const CASE& c : cases) {
        // Without the clearing, the X left by the case before could satisfy the check.
        ClearScreenBuffer(0);
        DrawString(0, 0, c.Text, c.Caller);
        EXPECT_EQ(gScreenBuffer->Character[0], u'X') << std::string(c.Text, c.Text + 1);
        EXPECT_EQ(LiveAttribute(0, 0), c.Expected);
    }
    // The written six-character form is text for the drawing code.
    ClearScreenBuffer(0);
    // The doubled backslash puts the characters \, x, 1 and b in the string instead of an escape
    // character, so all 11 characters appear as text.
    DrawString(0, 0, u"\\x1b[;44;mX", 0x07);
    EXPECT_EQ(LiveRow(0).substr(0, 11), u"\\x1b[;44;mX");
}

TEST_F(CScreenTest, RectanglesKeepOffTheLastRowAndColumnAndEraseCutWideGlyphs)
{
    // This glyph's second cell is column 10, the first column of the rectangle below. Filling it
    // would leave half a glyph, so the first cell is expected to turn into a space.
    gShadowScreenBuffer->Character[5 * 80 + 9] = u'\x4E2D';
    gScreenBuffer->Character[5 * 80 + 9] = u'\x4E2D';
    FillScreenRect(10, 5, 200, 200, 0x4F);
    EXPECT_EQ(gScreenBuffer->Character[5 * 80 + 9], u' ');
    // The 200 by 200 request is cut at column 78 and row 23; the two checks after this one look
    // just beyond each edge.
    EXPECT_EQ(LiveAttribute(78, 23), 0x4F);
    EXPECT_EQ(LiveAttribute(79, 23), ATTRIBUTE_DEFAULT);
    EXPECT_EQ(LiveAttribute(10, 24), ATTRIBUTE_DEFAULT);

    // A box and a character far outside the screen are clipped, not written past it.
    DrawBox(70, 20, 40, 40);
    DrawChar(u'Z', 99999);
    // The corner is there although the box would reach column 109, so a box that is too large is
    // clipped, not refused.
    EXPECT_EQ(gScreenBuffer->Character[20 * 80 + 70], BOX_DOWN_RIGHT);
}

TEST_F(CScreenTest, AlignedStringsCentreRightOrCut)
{
    // The first two arguments are the left column and the column after the last one. Centring
    // gives (20 - 4) / 2 = 8 and right alignment 20 - 4 = 16; from 5 to 8 there is room for three
    // characters, so "abcdef" becomes "abc".
    DrawStringAligned(0, 20, 0, ALIGN_CENTRE, u"abcd", 0);
    EXPECT_EQ(LiveRow(0).substr(8, 4), u"abcd");
    DrawStringAligned(0, 20, 1, ALIGN_RIGHT, u"abcd", 0);
    EXPECT_EQ(LiveRow(1).substr(16, 4), u"abcd");
    DrawStringAligned(5, 8, 2, ALIGN_CENTRE, u"abcdef", 0);
    EXPECT_EQ(LiveRow(2).substr(5, 4), u"abc ");
}

TEST_F(CScreenTest, FlushWritesOnlyTheChangedPartOfLongRuns)
{
    FlushAll();
    struct CASE {
        UINTN RunLength;
        UINTN ChangedCell;
        UINTN FirstWritten;
        UINTN CellsWritten;
    } cases[] = {
        {20, 14, 14, 6}, // a change 15 cells in: the head is skipped
        {30, 1, 0, 2},   // a change in the 2nd cell: the long tail is skipped
    };
    UINT64 row = 3;
    for (const CASE& c : cases) {
        // A run of its own attribute, already on the console.
        FillScreenRect(0, row, c.RunLength, 1, 0x1E);
        MarkRowsDirty(row, row);
        FlushScreenBuffer();
        // Forgets the first flush, so that WrittenCells reports just the cells the changed
        // character caused.
        MarkConsoleUnwritten();
        gScreenBuffer->Character[row * COLUMNS + c.ChangedCell] = u'#';
        MarkRowsDirty(row, row);
        FlushScreenBuffer();
        const auto written = WrittenCells();
        // Must be an ASSERT: front() below is undefined on an empty list. In the first case cells
        // 14 to 19 are written, in the second cells 0 and 1.
        ASSERT_EQ(written.size(), c.CellsWritten) << "run " << c.RunLength;
        EXPECT_EQ(written.front().first, c.FirstWritten);
        EXPECT_EQ(ConsoleRow(row)[c.ChangedCell], u'#');
        // Each case gets a fresh row, so the run of one cannot affect the next.
        ++row;
    }
}

TEST_F(CScreenTest, FlushOfUnchangedRowsWritesNothingAndNeverTheBottomRightCell)
{
    FlushAll();
    MarkConsoleUnwritten();
    FlushAll();
    EXPECT_EQ(CharactersWritten(), 0u);
    EXPECT_EQ(gDirtyFirstRow, DIRTY_NONE);

    // The ten characters fill columns 70 to 79, so the last one falls on the bottom-right cell and
    // nine reach the console.
    DrawString(70, 24, u"0123456789", 0x2F);
    MarkRowsDirty(24, 24);
    FlushScreenBuffer();
    // The bottom-right cell is never written: the console would scroll.
    EXPECT_EQ(CharactersWritten(), 9u);
    // Row 0 was not marked dirty, so the flush left it alone.
    EXPECT_EQ(ConsoleRow(0)[0], UNWRITTEN);
    EXPECT_EQ(ConsoleRow(24).substr(70, 9), u"012345678");
}

TEST_F(CScreenTest, RestoringASavedScreenRewritesEveryRow)
{
    DrawString(0, 0, u"saved", 0x07);
    FlushAll();
    SAVED_SCREEN* saved = SaveScreenBuffer();
    ASSERT_NE(saved, nullptr);
    DrawString(0, 0, u"other", 0x07);
    // From here on, whatever is on the console was put there by a restore; "other" is in the live
    // buffer but was not flushed.
    MarkConsoleUnwritten();

    SAVED_SCREEN bogus = *saved;
    bogus.Signature = SCREEN_SIGNATURE_LIVE;
    RestoreScreenBuffer(&bogus); // not stamped as saved: ignored
    EXPECT_EQ(LiveRow(0).substr(0, 5), u"other");

    RestoreScreenBuffer(saved);
    EXPECT_EQ(ConsoleRow(0).substr(0, 5), u"saved");
    // The set reduces the written cells to distinct rows. All 25 must appear, although just one
    // row differs from the saved screen.
    std::set<UINTN> rows;
    for (auto cell : WrittenCells()) {
        rows.insert(cell.second);
    }
    EXPECT_EQ(rows.size(), 25u);
}

TEST_F(CScreenTest, WrapTextBreaksAtSpacesOrHardAndCarriesColours)
{
    // "one two" is exactly 7 wide, so it fits in 7 columns and breaks in 6. The colour sequence
    // counts towards the width: its 7 characters and the 9 of "red words" make 16. It is repeated
    // at the start of the next line. CR LF, CR and LF each make one break.
    struct CASE {
        const char16_t* Text;
        UINT64 Columns;
        const char16_t* Expected;
        UINT64 Lines;
    } cases[] = {
        {u"one two three", 7, u"one two\nthree\n", 2},
        {u"abcdefghij", 4, u"abcd\nefgh\nij\n", 3},
        {u"a\r\nb\rc\nd", 10, u"a\nb\nc\nd\n", 4},
        {u"\x1b[;;41mred words here", 16, u"\x1b[;;41mred words\n\x1b[;;41mhere\n", 2},
        {u"one two three", 6, u"one\ntwo\nthree\n", 3},
        {u"\x4E2D\x4E2D", 1, u"\x4E2D\n\x4E2D\n", 2}, // a glyph wider than the line still moves on
    };
    for (const CASE& c : cases) {
        UINT64 lines = 0;
        EXPECT_EQ(Take(WrapText(c.Text, c.Columns, &lines)), c.Expected);
        EXPECT_EQ(lines, c.Lines);
    }
    // Far more lines than the screen has rows.
    std::u16string many;
    for (int i = 0; i < 500; ++i) {
        many += u"x\n";
    }
    UINT64 lines = 0;
    // 500 lines of "x" and a line feed make 1000 characters; the final line feed adds no empty
    // line.
    EXPECT_EQ(Take(WrapText(many.c_str(), 10, &lines)).size(), 1000u);
    EXPECT_EQ(lines, 500u);
}

TEST_F(CScreenTest, StripAnsiEscapesRemovesBothForms)
{
    // An unfinished sequence is dropped up to the end of the text. Empty text must give an empty
    // string, not null, which Take would turn into "<null>".
    struct CASE {
        const char16_t* Text;
        const char16_t* Expected;
    } cases[] = {
        {u"\x1b[;44;mA\x1b[1mB", u"AB"},
        {u"\\x1b[;44;mWARNING", u"WARNING"},
        {u"\x1b[;44;m\x1b[1;33;mX", u"X"},
        {u"keep\x1b[;44", u"keep"},
        {u"", u""},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(Take(StripAnsiEscapes(c.Text)), c.Expected);
    }
}

TEST_F(CScreenTest, PostMessagesPrintLineByLineAndScrollAtTheBottom)
{
    InitPostTextArea();
    gPostTextArea.BottomLimitRow = 3;
    SetPostTextArea(0);
    PrintPostMessage(u"first\r\nsecond", 1);
    EXPECT_EQ(ConsoleRow(0).substr(0, 5), u"first");
    EXPECT_EQ(ConsoleRow(1).substr(0, 6), u"second");
    EXPECT_EQ(gPostTextArea.CursorRow, 2u);
    PrintPostMessage(u"third", 1);
    PrintPostMessage(u"fourth", 1);
    PrintPostMessage(u"fifth", 1);
    // "fourth" filled row 3, the limit, so "fifth" already scrolled the area by one row. The
    // cursor therefore stays at 4, one below the limit.
    EXPECT_EQ(gPostTextArea.CursorRow, 4u);
    PrintPostMessage(u"sixth", 1); // below the bottom limit: the area scrolls
    EXPECT_EQ(LiveRow(0).substr(0, 6), u"third ");
    EXPECT_EQ(LiveRow(2).substr(0, 5), u"fifth");
    EXPECT_EQ(LiveRow(3).substr(0, 6), u"sixth ");
}

TEST_F(CScreenTest, ScreenBuffersFailCleanlyWithoutMemory)
{
    const uint64_t mark = mFirmware.Memory().Mark();
    // The first allocation succeeds and the second fails, so the first block must be released
    // again and the global pointer left null.
    mFirmware.Faults().FailNth(FAULT_KIND::Allocation, 2, EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(AllocScreenBuffers(), EFI_OUT_OF_RESOURCES);
    EXPECT_TRUE(mFirmware.Memory().LiveBlocksSince(mark).empty());
    EXPECT_EQ(gScreenBuffer, nullptr);
    // With no buffer these calls must simply return; the test passes if none of them touches the
    // null pointer.
    DrawString(0, 0, u"nothing to draw on", 0x07);
    FillScreenRect(0, 0, 5, 5, 0x07);
    FlushScreenBuffer();
}

} // namespace
