// Text measuring, line breaking, colour escapes and the label widget drawn through the compositor.
#include <gtest/gtest.h>

#include "gui/canvas/typeface.h"
#include "gui/framework/font_table.h"
#include "gui/framework/overlays.h"
#include "gui/framework/text_label.h"
#include "tests/gui/framework_fixture.h"
#include "tests/gui/picture_files.h"

namespace {

constexpr uint8_t FONT_KEY[FONT_KEY_SIZE] = {1};
constexpr ARGB BACKGROUND = 0xFF203050;

class TextLabelTest : public CFrameworkTest {
protected:
    // The font must be in the table before Select can find it. ReadWholeFile gives an empty vector
    // for a file it cannot open, so the first check stops the test there instead of letting it
    // measure without a font.
    void SetUp() override
    {
        const auto bytes = ReadWholeFile(VEXA_TEST_FONT);
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(GetFontTable().Add(FONT_KEY, bytes));
        CFrameworkTest::SetUp();
        m_paint.Typeface = GetFontTable().Select(nullptr);
        m_paint.TextSize = 16;
    }
    // The widgets go first, while their font still exists; then the table and the glyph cache are
    // emptied, so that no glyph of this font is left for the next test.
    void TearDown() override
    {
        CFrameworkTest::TearDown();
        GetFontTable().Clear();
        EmptyGlyphCache();
    }

    int32_t Width(std::u16string_view text) const { return MeasureText(text, m_paint); }

    CTextLabel* AddLabel(int32_t w, int32_t h)
    {
        CTextLabel* label = CTextLabel::Create(Page());
        CElement* e = label->GetElement();
        e->SetWidth(w);
        e->SetHeight(h);
        e->SetTextColour(0xFFFFFFFF);
        // An opaque colour of its own lets CountLit tell the text's pixels from the label's empty
        // area.
        e->SetBackgroundColour(BACKGROUND);
        return label;
    }

    // Counts the pixels that differ from the label's background; right and bottom are exclusive.
    // The rectangle must stay inside the label, because the cleared screen around it differs from
    // BACKGROUND and would count as lit.
    int CountLit(int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        const CBitmap& screen = *GetCompositor().GetScreenBitmap();
        int lit = 0;
        for (int32_t y = top; y < bottom; ++y) {
            for (int32_t x = left; x < right; ++x) {
                lit += screen.Pixels()[y * screen.Width() + x] != BACKGROUND ? 1 : 0;
            }
        }
        return lit;
    }

    // Pixels that anything drew on the cleared screen.
    int CountInk(int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        const CBitmap& screen = *GetCompositor().GetScreenBitmap();
        int ink = 0;
        for (int32_t y = top; y < bottom; ++y) {
            for (int32_t x = left; x < right; ++x) {
                ink += screen.Pixels()[y * screen.Width() + x] != 0 ? 1 : 0;
            }
        }
        return ink;
    }

    // Has the typeface and the size of 16 that the tests give their labels, so that widths
    // measured here can be compared with what a label shows.
    PAINT m_paint;
};

} // namespace

TEST_F(TextLabelTest, SurrogatePairMeasuresAsOneGlyph)
{
    // U+1F600 is outside the font: both halves together are one missing-glyph box, not two.
    EXPECT_EQ(Width(u"\xD83D\xDE00"), Width(u"\xFFFF"));
    // At one pixel wide only the first character is taken, and it must bring both halves of the
    // pair, hence 2. The literal is split because the letters a and b would otherwise be read as
    // further hex digits of the escape.
    EXPECT_EQ(CountFittingChars(u"\xD83D\xDE00"
                                u"ab",
                                m_paint, 1),
              2);
}

TEST_F(TextLabelTest, LinesBreakAtWordsOrInsideWordsTooLong)
{
    const int32_t word = Width(u"word");
    struct CASE {
        std::u16string_view Text;
        int32_t WidthPixels;
        int32_t Expected;
    };
    // Expected is the number of characters the line takes, with the spaces or newline that end it,
    // so it is also where the next line starts. In the first case "word word " makes 10. In the
    // last, two ideographs fit, but the closing mark after them may not start a line, so the
    // second moves down with it and 1 remains.
    const CASE cases[] = {
        {u"word word word", Width(u"word word w"), 10}, // ends before the last word that started
        {u"abcdefghijklmnop", Width(u"abcdef") + 1, 6}, // one long word is cut inside
        {u"abc\ndef", 1000, 4},                         // a newline always ends the line
        {u"word   next", word + 1, 7},                  // spaces at the break stay on the line
        {u"W", 1, 1},                                   // the first character always fits
        // Chinese and Japanese break between any two ideographs or kana, but not before a closing mark.
        {u"F4 \u4E0A\u306E\u4E00\u89A7", Width(u"F4 \u4E0A\u306E") + 1, 5},
        {u"\u4E00\u89A7\u3002\u6B21", Width(u"\u4E00\u89A7") + 1, 1},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(BreakLine(c.Text, m_paint, c.WidthPixels), c.Expected) << std::string(c.Text.begin(), c.Text.end());
    }
}

TEST_F(TextLabelTest, EscapesColourTheFollowingTextAndAreNotDrawn)
{
    // Colours runs parallel to the remaining text, one entry for each character kept: "a" comes
    // before the escape and inherits, while "b" and "c" take the colour of code 32.
    const STYLED_TEXT chosen = StripColourEscapes(u"a\x1b[0;32;1mbc");
    EXPECT_EQ(chosen.Text, u"abc");
    EXPECT_EQ(chosen.Colours, (std::vector<ARGB>{STYLED_TEXT::INHERIT, 0xFF178918, 0xFF178918}));

    // The escape may also be spelled out as a backslash, "x1b" and the rest. Code 99 gives opaque
    // black, and the field after the second ";" may be empty.
    const STYLED_TEXT spelled = StripColourEscapes(u"\\x1b[0;99;m!");
    EXPECT_EQ(spelled.Text, u"!");
    EXPECT_EQ(spelled.Colours, std::vector<ARGB>{0xFF000000});

    // Without a second ";" the colour stays; "m" at once is skipped; no "m" in reach is plain text.
    EXPECT_EQ(StripColourEscapes(u"\x1b[0;32mx").Colours, std::vector<ARGB>{STYLED_TEXT::INHERIT});
    EXPECT_EQ(StripColourEscapes(u"\x1b[mx").Text, u"x");
    EXPECT_EQ(StripColourEscapes(u"\x1b[0;32;1;2;3;4").Text, u"\x1b[0;32;1;2;3;4");
}

TEST_F(TextLabelTest, NewlineGivesTwoLinesOnlyInMultiLineModes)
{
    TEXT_LAYOUT layout;
    layout.Rectangle = {0, 0, 200, 200};
    layout.SetText(u"abc\ndef");
    const float line = layout.LineHeight(m_paint);
    for (const uint8_t mode : {LAYOUT_WRAP_AT_WORDS, LAYOUT_WRAP_AT_CHARS}) {
        layout.Mode = mode;
        EXPECT_EQ(layout.Height(m_paint), 2 * line);
    }
    // Single-line modes draw the first three letters only.
    auto bitmap = CBitmap::Create(200, 60);
    CCanvas canvas(*bitmap);
    layout.Mode = LAYOUT_LINE_AT_WORDS;
    layout.Draw(canvas, m_paint);
    ASSERT_EQ(layout.Lines.size(), 1U);
    // End lies past the newline: "abc" takes 0 to 2, the newline is 3, and 4 is where "def" would
    // begin.
    EXPECT_EQ(layout.Lines[0].End, 4);
}

TEST_F(TextLabelTest, LabelDrawsCentredTextAndLeavesTheCallersTextAlone)
{
    CTextLabel* label = AddLabel(150, 40);
    label->SetFontSize(16);
    label->SetHorizontalAlignment(1);
    // A writable array with a tab in it. The tab is measured below as a space, and that
    // replacement must not reach the caller's buffer.
    char16_t text[] = u"Tab\there";
    label->SetText(text);
    RunFrame();
    EXPECT_EQ(std::u16string_view(text), u"Tab\there");
    SavePicture(*GetCompositor().GetScreenBitmap(), "text_label_centred");

    // Centred once: as much ink above the middle line as below it, and none at the edges.
    const int above = CountLit(0, 0, 150, 20);
    const int below = CountLit(0, 20, 150, 40);
    EXPECT_GT(above, 0);
    EXPECT_GT(below, 0);
    // A 16-pixel line centred in 40 rows leaves about 12 rows free on either side, so bands of 6
    // rows at the top and bottom must stay empty.
    EXPECT_EQ(CountLit(0, 0, 150, 6) + CountLit(0, 34, 150, 40), 0);
    // Half of the width left over is where centred text starts. The check below allows two pixels
    // for glyph edges that reach out a little.
    const int32_t inkLeft = (150 - MeasureText(u"Tab here", m_paint)) / 2;
    EXPECT_EQ(CountLit(0, 0, inkLeft - 2, 40), 0);
}

TEST_F(TextLabelTest, HeightFollowsTheTextWhenTheElementSizesItself)
{
    CTextLabel* label = AddLabel(60, 10);
    label->SetFontSize(16);
    // The width stays at 60 pixels, so the longer text has to wrap and only the height can follow
    // it.
    label->GetElement()->SetAutoSizeHeightOnly(true);
    label->SetText(u"one two three four five");
    const int32_t tall = label->GetElement()->GetHeight();
    label->SetText(u"one");
    const int32_t shortOne = label->GetElement()->GetHeight();
    EXPECT_GT(tall, shortOne);
    EXPECT_EQ(shortOne, 16 + 4 + 4); // one line of size + extra, plus the sized label's 4 pixels
}

TEST_F(TextLabelTest, TooltipBoxGrowsAroundItsLabel)
{
    CTooltip* tooltip = CTooltip::Create(Page());
    ASSERT_NE(tooltip, nullptr);
    EXPECT_FALSE(tooltip->GetElement()->IsVisible());
    char16_t shortText[] = u"Save";
    tooltip->Show(shortText);
    shortText[0] = u'X'; // the tooltip keeps its own copy
    EXPECT_EQ(tooltip->Label()->GetText(), u"Save");
    const int32_t shortHeight = tooltip->GetElement()->GetHeight();
    tooltip->Show(u"Saves every change to the board's memory and restarts the machine with the new settings");
    CElement* label = tooltip->Label()->GetElement();
    EXPECT_GT(tooltip->GetElement()->GetHeight(), shortHeight);
    // The 6 pixels are a margin of 3 on each side, which agrees with the label's position of (3,
    // 3) below.
    EXPECT_EQ(tooltip->GetElement()->GetHeight(), label->GetHeight() + 6);
    EXPECT_EQ(tooltip->GetElement()->GetWidth(), label->GetWidth() + 6);
    tooltip->GetElement()->SetX(40);
    tooltip->GetElement()->SetY(20);
    // The label's position is relative to the tooltip, so moving the box to (40, 20) leaves it
    // unchanged.
    EXPECT_EQ(label->GetX(), 3);
    EXPECT_EQ(label->GetY(), 3);
}

TEST_F(TextLabelTest, EdgeLineDrawsOnlyTheLastRowAndBarsFillTheElement)
{
    struct CASE {
        uint32_t Kind;
        uint32_t Orientation;
        int Expected; // lit pixels of a 100 x 10 element
    };
    // A line is one pixel thick: 100 pixels along the width, or 10 along the height when the
    // orientation is 1. A bar fills 100 x 10 = 1000, and a kind that is neither draws nothing.
    const CASE cases[] = {{EDGE_LINE, 0, 100}, {EDGE_BAR, 0, 1000}, {EDGE_LINE, 1, 10}, {3, 0, 0}};
    for (const CASE& c : cases) {
        CEdgeIndicator* edge = CEdgeIndicator::Create(Page());
        CElement* e = edge->GetElement();
        e->SetX(20);
        e->SetY(30);
        e->SetWidth(100);
        e->SetHeight(10);
        e->SetTextColour(0xFFFFFFFF);
        edge->Kind = c.Kind;
        edge->Orientation = c.Orientation;
        RunFrame();
        EXPECT_EQ(CountInk(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT), c.Expected) << c.Kind;
        if (c.Kind == EDGE_LINE && c.Orientation == 0) {
            // The element covers rows 30 to 39, so row 39 alone must hold all 100 pixels.
            EXPECT_EQ(CountInk(20, 39, 120, 40), 100);
        }
        // The count covers the whole screen, so the indicator has to be gone, and a frame drawn
        // without it, before the next case.
        e->RemoveFromParent();
        RunFrame();
    }
}

TEST_F(TextLabelTest, CursorIsAThirtyTwoPixelImageElement)
{
    CWidget* cursor = CreateCursorElement(m_root->GetScreenElement());
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->GetElement()->GetWidth(), CURSOR_SIZE);
    EXPECT_EQ(cursor->GetElement()->GetHeight(), CURSOR_SIZE);
    EXPECT_TRUE(cursor->GetElement()->GetDrawImage());
}

// The label sits two levels below the row, so the colour has to pass through the box between them.
// The plain box beside the label is no label and keeps its colour of 0.
TEST_F(TextLabelTest, TextColourOfAnElementRecoloursTheLabelsBelowIt)
{
    CElement* row = AddBox(Page(), 0, 0, 100, 30, 0);
    CElement* inner = AddBox(row, 0, 0, 100, 30, 0);
    CTextLabel* label = CTextLabel::Create(inner);
    CElement* plain = AddBox(inner, 0, 0, 10, 10, 0);
    row->SetTextColour(0xFF1CECFE);
    EXPECT_EQ(label->GetElement()->GetTextColour(), 0xFF1CECFEU);
    EXPECT_EQ(plain->GetTextColour(), 0U);
}

// Each new text arrives while the element still has the width of the text before. Wrapping to that
// width would break the wider text, between kana or at a space, and give a second line; the label
// has to widen instead.
TEST_F(TextLabelTest, ALabelThatSizesItselfKeepsOneLineWhenItsTextGrowsWider)
{
    CTextLabel* label = AddLabel(10, 10);
    label->SetFontSize(16);
    label->GetElement()->SetAutoSizeBoth(true);
    label->SetText(u"Boot");
    const int32_t oneLine = label->GetElement()->GetHeight();
    // Another language's text, wider than the one before.
    for (const char16_t* text : {u"\u30DB\u30C3\u30C8\u30AD\u30FC", u"Hot Keys and more"}) {
        label->SetText(text);
        EXPECT_EQ(label->GetElement()->GetHeight(), oneLine);
        EXPECT_EQ(label->GetElement()->GetWidth(), Width(text));
    }
}
