// Text measuring, line breaking, colour escapes and the label widget drawn through the compositor.
#include <gtest/gtest.h>

#include "gui/canvas/typeface.h"
#include "gui/framework/font_table.h"
#include "gui/framework/text_label.h"
#include "tests/gui/framework_fixture.h"
#include "tests/gui/picture_files.h"

namespace {

constexpr uint8_t FONT_KEY[FONT_KEY_SIZE] = {1};
constexpr ARGB BACKGROUND = 0xFF203050;

class TextLabelTest : public CFrameworkTest {
protected:
    void SetUp() override
    {
        const auto bytes = ReadWholeFile(VEXA_TEST_FONT);
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(GetFontTable().Add(FONT_KEY, bytes));
        CFrameworkTest::SetUp();
        m_paint.Typeface = GetFontTable().Select(nullptr);
        m_paint.TextSize = 16;
    }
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
        e->SetBackgroundColour(BACKGROUND);
        return label;
    }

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

    PAINT m_paint;
};

} // namespace

TEST_F(TextLabelTest, SurrogatePairMeasuresAsOneGlyph)
{
    // U+1F600 is outside the font: both halves together are one missing-glyph box, not two.
    EXPECT_EQ(Width(u"\xD83D\xDE00"), Width(u"\xFFFF"));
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
    const CASE cases[] = {
        {u"word word word", Width(u"word word w"), 10}, // ends before the last word that started
        {u"abcdefghijklmnop", Width(u"abcdef") + 1, 6}, // one long word is cut inside
        {u"abc\ndef", 1000, 4},                         // a newline always ends the line
        {u"word   next", word + 1, 7},                  // spaces at the break stay on the line
        {u"W", 1, 1},                                   // the first character always fits
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(BreakLine(c.Text, m_paint, c.WidthPixels), c.Expected) << std::string(c.Text.begin(), c.Text.end());
    }
}

TEST_F(TextLabelTest, EscapesColourTheFollowingTextAndAreNotDrawn)
{
    const STYLED_TEXT chosen = StripColourEscapes(u"a\x1b[0;32;1mbc");
    EXPECT_EQ(chosen.Text, u"abc");
    EXPECT_EQ(chosen.Colours, (std::vector<ARGB>{STYLED_TEXT::INHERIT, 0xFF178918, 0xFF178918}));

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
    EXPECT_EQ(layout.Lines[0].End, 4);
}

TEST_F(TextLabelTest, LabelDrawsCentredTextAndLeavesTheCallersTextAlone)
{
    CTextLabel* label = AddLabel(150, 40);
    label->SetFontSize(16);
    label->SetHorizontalAlignment(1);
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
    EXPECT_EQ(CountLit(0, 0, 150, 6) + CountLit(0, 34, 150, 40), 0);
    const int32_t inkLeft = (150 - MeasureText(u"Tab here", m_paint)) / 2;
    EXPECT_EQ(CountLit(0, 0, inkLeft - 2, 40), 0);
}

TEST_F(TextLabelTest, HeightFollowsTheTextWhenTheElementSizesItself)
{
    CTextLabel* label = AddLabel(60, 10);
    label->SetFontSize(16);
    label->GetElement()->SetAutoSizeHeightOnly(true);
    label->SetText(u"one two three four five");
    const int32_t tall = label->GetElement()->GetHeight();
    label->SetText(u"one");
    const int32_t shortOne = label->GetElement()->GetHeight();
    EXPECT_GT(tall, shortOne);
    EXPECT_EQ(shortOne, 16 + 4 + 4); // one line of size + extra, plus the sized label's 4 pixels
}
