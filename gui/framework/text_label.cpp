#include "gui/framework/text_label.h"

#include <algorithm>
#include <new>

#include "gui/canvas/typeface.h"
#include "gui/framework/font_table.h"

namespace {

constexpr int32_t FIXED_SHIFT = 16;
constexpr int64_t FIXED_ONE = int64_t{1} << FIXED_SHIFT;
constexpr char16_t NEWLINE = u'\n';
constexpr char16_t TAB = u'\t';
constexpr char16_t CARRIAGE_RETURN = u'\r';
constexpr char16_t ESCAPE = 0x1B;
constexpr char16_t LAST_WHITE_SPACE = 32;
constexpr size_t MAX_ESCAPE_BODY = 8;
constexpr float CARET_HEIGHT = 16.0F;
// Extra height of a sized label beyond its lines and margins.
constexpr int32_t SIZED_LABEL_EXTRA_HEIGHT = 4;
constexpr int32_t SHADOW_INSET = 2;

constexpr uint32_t FIRST_COLOUR_CODE = 30;
constexpr ARGB ESCAPE_COLOURS[] = {
    0xFF000000, 0xFFFF0037, 0xFF178918, 0xFFFFF100, 0xFF5BEBE5, 0xFFF421CC, 0xFF08E0E0, 0xFF9E9E9E,
    0xFF101010, 0xFF1010FF, 0xFF10FF10, 0xFF10FFFF, 0xFFFF1010, 0xFFFF10F0, 0xFFFFFF10, 0xFFFFFFFF,
};

bool IsWhiteSpace(char16_t unit)
{
    return unit >= 1 && unit <= LAST_WHITE_SPACE;
}

// Walks a text glyph by glyph, summing 16.16 advances with the side-bearing adjustment between
// neighbours, exactly as the canvas places them.
class CAdvanceWalker {
public:
    explicit CAdvanceWalker(const PAINT& paint) : m_typeface(paint.Typeface), m_size(paint.TextSize) {}

    int64_t Advance(char32_t codePoint)
    {
        const GLYPH* glyph = GetGlyph(m_typeface, m_size, codePoint);
        if (glyph == nullptr) {
            return 0;
        }
        int64_t advance = glyph->Advance;
        if (!m_first) {
            constexpr int32_t ROUND_26_6 = 32;
            constexpr int32_t SHIFT_26_6 = 6;
            advance +=
                static_cast<int64_t>((glyph->LeftDelta - m_previousRight + ROUND_26_6) >> SHIFT_26_6) * FIXED_ONE;
        }
        m_previousRight = glyph->RightDelta;
        m_first = false;
        return advance;
    }

private:
    const CTypeface* m_typeface;
    float m_size;
    int32_t m_previousRight = 0;
    bool m_first = true;
};

// Length of the escape that starts at index (0 when none starts there); sets the colour it selects,
// or leaves it when it selects none.
size_t ReadEscape(std::u16string_view text, size_t index, ARGB& colour)
{
    static constexpr std::u16string_view SPELLED = u"\\x1b[";
    size_t body = 0;
    if (text[index] == ESCAPE && index + 1 < text.size() && text[index + 1] == u'[') {
        body = index + 2;
    } else if (text.substr(index, SPELLED.size()) == SPELLED) {
        body = index + SPELLED.size();
    } else {
        return 0;
    }
    const size_t limit = std::min(text.size(), body + MAX_ESCAPE_BODY + 1);
    size_t close = body;
    while (close < limit && text[close] != u'm') {
        ++close;
    }
    if (close >= limit) {
        return 0;
    }
    // Numbers separated by ";": the second one is the colour code, and counts only when a third follows.
    uint32_t field = 0;
    uint32_t value = 0;
    bool colourChosen = false;
    uint32_t code = 0;
    for (size_t i = body; i < close; ++i) {
        const char16_t c = text[i];
        if (c == u';') {
            if (field == 1) {
                code = value;
                colourChosen = true;
            }
            ++field;
            value = 0;
        } else if (c >= u'0' && c <= u'9') {
            value = value * 10 + static_cast<uint32_t>(c - u'0');
        }
    }
    if (colourChosen) {
        const uint32_t slot = code - FIRST_COLOUR_CODE;
        colour = slot < std::size(ESCAPE_COLOURS) ? ESCAPE_COLOURS[slot] : ESCAPE_COLOURS[0];
    }
    return close + 1 - index;
}

} // namespace

int32_t MeasureText(std::u16string_view text, const PAINT& paint)
{
    CAdvanceWalker walker(paint);
    int64_t sum = 0;
    for (size_t i = 0; i < text.size();) {
        sum += walker.Advance(NextCodePoint(text, i));
    }
    // Rounded up: a box sized to this width must hold the whole of the last glyph.
    return static_cast<int32_t>((sum + FIXED_ONE - 1) >> FIXED_SHIFT);
}

int32_t CountFittingChars(std::u16string_view text, const PAINT& paint, int32_t width)
{
    CAdvanceWalker walker(paint);
    const int64_t limit = static_cast<int64_t>(width) * FIXED_ONE;
    int64_t sum = 0;
    size_t i = 0;
    while (i < text.size()) {
        const bool newline = text[i] == NEWLINE;
        sum += walker.Advance(NextCodePoint(text, i));
        if (newline || sum >= limit) {
            break;
        }
    }
    return static_cast<int32_t>(i);
}

namespace {

// Chinese and Japanese text has no spaces between its words: a line may end before or after any of
// its ideographs and kana, except before the marks that close a phrase.
bool IsIdeographic(char16_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF01 && c <= 0xFF60);
}

bool NeverStartsALine(char16_t c)
{
    constexpr char16_t CLOSING[] = u"\u3001\u3002\uFF0C\uFF0E\uFF09\u300D\u300F\uFF1A\uFF1B\uFF01\uFF1F\u30FC";
    return std::u16string_view(CLOSING).find(c) != std::u16string_view::npos;
}

} // namespace

int32_t BreakLine(std::u16string_view text, const PAINT& paint, int32_t width)
{
    size_t lineEnd = text.size();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == 0 || text[i] == NEWLINE) {
            lineEnd = i + 1;
            break;
        }
    }
    CAdvanceWalker walker(paint);
    const int64_t limit = static_cast<int64_t>(width) * FIXED_ONE;
    int64_t sum = 0;
    size_t wordStart = 0;
    bool previousSpace = false;
    bool previousIdeographic = false;
    size_t breakAt = text.size();
    for (size_t i = 0; i < lineEnd;) {
        const size_t start = i;
        const bool space = IsWhiteSpace(text[i]);
        const bool ideographic = IsIdeographic(text[i]);
        if (!space && (previousSpace || ((ideographic || previousIdeographic) && !NeverStartsALine(text[i])))) {
            wordStart = start;
        }
        previousIdeographic = ideographic;
        sum += walker.Advance(NextCodePoint(text, i));
        if (sum > limit) {
            if (space) {
                breakAt = i;
                while (breakAt < text.size() && IsWhiteSpace(text[breakAt])) {
                    ++breakAt;
                }
            } else if (wordStart > 0) {
                breakAt = wordStart;
            } else if (start == 0) {
                breakAt = i;
            } else {
                breakAt = start;
            }
            break;
        }
        previousSpace = space;
    }
    return static_cast<int32_t>(std::min(lineEnd, breakAt));
}

STYLED_TEXT StripColourEscapes(std::u16string_view source)
{
    STYLED_TEXT styled;
    styled.Text.reserve(source.size());
    styled.Colours.reserve(source.size());
    ARGB colour = STYLED_TEXT::INHERIT;
    for (size_t i = 0; i < source.size();) {
        if (const size_t length = ReadEscape(source, i, colour); length > 0) {
            i += length;
            continue;
        }
        styled.Text.push_back(source[i]);
        styled.Colours.push_back(colour);
        ++i;
    }
    return styled;
}

void TEXT_LAYOUT::SetText(std::u16string_view text)
{
    Styled = StripColourEscapes(text);
    Lines.clear();
}

float TEXT_LAYOUT::LineHeight(const PAINT& paint) const
{
    return paint.TextSize * LineHeightScale + LineExtra;
}

int32_t TEXT_LAYOUT::NextLineLength(std::u16string_view rest, const PAINT& paint) const
{
    const auto width = static_cast<int32_t>(Rectangle.Width());
    const int32_t length = (Mode == LAYOUT_LINE_AT_CHARS || Mode == LAYOUT_WRAP_AT_CHARS)
                               ? CountFittingChars(rest, paint, width)
                               : BreakLine(rest, paint, width);
    // Every line takes at least one unit, so a text always comes to an end.
    return std::max(length, 1);
}

float TEXT_LAYOUT::Height(const PAINT& paint) const
{
    if (Rectangle.Width() <= 0) {
        return 0;
    }
    const std::u16string_view text = Styled.Text;
    int32_t lines = 0;
    for (size_t offset = 0; offset < text.size();) {
        offset += static_cast<size_t>(NextLineLength(text.substr(offset), paint));
        ++lines;
    }
    if (!text.empty() && text.back() == NEWLINE) {
        ++lines;
    }
    return static_cast<float>(lines) * LineHeight(paint);
}

void TEXT_LAYOUT::DrawCaret(CCanvas& canvas, const PAINT& paint, float x, float baseline) const
{
    PAINT caret = paint;
    caret.Blur.reset();
    caret.Style = PAINT_STYLE::STROKE;
    caret.StrokeWidth = 1.0F;
    canvas.DrawLine(x + 0.5F, baseline, x + 0.5F, baseline - CARET_HEIGHT, caret);
}

void TEXT_LAYOUT::Draw(CCanvas& canvas, const PAINT& paint)
{
    Lines.clear();
    if (Rectangle.Width() <= 0) {
        return;
    }
    const CTypeface* face = paint.Typeface != nullptr ? paint.Typeface : GetDefaultTypeface();
    const float ascent = face != nullptr ? face->Metrics(paint.TextSize).Ascent : paint.TextSize;
    const float lineHeight = LineHeight(paint);
    const bool singleLine = Mode == LAYOUT_LINE_AT_WORDS || Mode == LAYOUT_LINE_AT_CHARS;
    const float blockHeight = singleLine ? lineHeight : Height(paint);
    float offset = 0;
    if (BlockAlign == BLOCK_BOTTOM) {
        offset = Rectangle.Height() - blockHeight;
    } else if (BlockAlign == BLOCK_CENTRE) {
        offset = (Rectangle.Height() - blockHeight) / 2;
    }
    float baseline = Rectangle.Top + offset + ascent;

    const std::u16string_view text = Styled.Text;
    if (text.empty()) {
        if (CaretVisible) {
            DrawCaret(canvas, paint, Rectangle.Left, baseline);
        }
        return;
    }
    // Drawn from a copy: tabs, carriage returns and line-ending newlines show as spaces.
    std::u16string shown(text);
    std::replace_if(
        shown.begin(), shown.end(), [](char16_t c) { return c == TAB || c == CARRIAGE_RETURN || c == NEWLINE; }, u' ');
    const float canvasTop = static_cast<float>(canvas.DeviceClip().Top) - static_cast<float>(canvas.Transform().Ty);
    bool caretDrawn = !CaretVisible;
    size_t start = 0;
    while (start <= text.size()) {
        const bool trailingEmptyLine = start == text.size();
        if (trailingEmptyLine && (text.back() != NEWLINE || singleLine)) {
            break;
        }
        const size_t length = trailingEmptyLine ? 0 : static_cast<size_t>(NextLineLength(text.substr(start), paint));
        const size_t end = start + length;
        size_t visibleEnd = end;
        while (visibleEnd > start && text[visibleEnd - 1] == NEWLINE) {
            --visibleEnd;
        }
        const std::u16string_view line = std::u16string_view(shown).substr(start, visibleEnd - start);
        float x = Rectangle.Left;
        if (HorizontalAlign != TEXT_ALIGN::LEFT) {
            const auto slack = Rectangle.Width() - static_cast<float>(MeasureText(line, paint));
            x += HorizontalAlign == TEXT_ALIGN::CENTRE ? slack / 2 : slack;
        }
        Lines.push_back({x, static_cast<int32_t>(start), static_cast<int32_t>(end)});

        if (baseline + lineHeight - ascent >= canvasTop) {
            PAINT run = paint;
            run.TextAlign = TEXT_ALIGN::LEFT;
            float penX = x;
            for (size_t i = start; i < visibleEnd;) {
                size_t j = i + 1;
                while (j < visibleEnd && Styled.Colours[j] == Styled.Colours[i]) {
                    ++j;
                }
                run.Colour = Styled.Colours[i] == STYLED_TEXT::INHERIT ? paint.Colour : Styled.Colours[i];
                const std::u16string_view piece = std::u16string_view(shown).substr(i, j - i);
                canvas.DrawText(piece, penX, baseline, run);
                penX += static_cast<float>(MeasureText(piece, run));
                i = j;
            }
        }
        const bool finalLine = trailingEmptyLine || (end >= text.size() && (singleLine || text.back() != NEWLINE));
        if (!caretDrawn && CaretIndex >= start && (CaretIndex < end || (finalLine && CaretIndex <= end))) {
            const size_t caretEnd = std::min<size_t>(CaretIndex, visibleEnd);
            DrawCaret(
                canvas, paint,
                x + static_cast<float>(MeasureText(std::u16string_view(shown).substr(start, caretEnd - start), paint)),
                baseline);
            caretDrawn = true;
        }
        if (singleLine || trailingEmptyLine) {
            break;
        }
        const float nextBaseline = baseline + lineHeight;
        if (nextBaseline - ascent >= Rectangle.Bottom) {
            break;
        }
        baseline = nextBaseline;
        start = end;
    }
}

const CLASS_INFO TEXT_LABEL_CLASS = {"CTextLabel"};

CTextLabel* CTextLabel::Create(CElement* parent)
{
    auto* label = new (std::nothrow) CTextLabel(parent);
    if (label != nullptr && label->GetElement() == nullptr) {
        label->Release();
        return nullptr;
    }
    return label;
}

CTextLabel::CTextLabel(CElement* parent)
{
    SetClassInfo(&TEXT_LABEL_CLASS);
    CreateOwnElement(parent);
    if (CElement* element = GetElement()) {
        // Only cached elements draw their delegate.
        element->SetCached(true);
    }
}

uint8_t CTextLabel::LayoutMode() const
{
    if (m_multiLine) {
        return m_wordWrap ? LAYOUT_WRAP_AT_WORDS : LAYOUT_WRAP_AT_CHARS;
    }
    return m_wordWrap ? LAYOUT_LINE_AT_WORDS : LAYOUT_LINE_AT_CHARS;
}

PAINT CTextLabel::MakePaint() const
{
    PAINT paint;
    paint.Style = PAINT_STYLE::FILL;
    paint.AntiAlias = true;
    if (m_fontSize > 0) {
        paint.TextSize = static_cast<float>(m_fontSize);
    }
    const CElement* element = GetElement();
    paint.Colour = element != nullptr ? element->GetTextColour() : 0xFF000000;
    paint.Typeface = GetFontTable().Select(m_fontKey);
    if (m_glow && m_glowRadius > 0 && element != nullptr) {
        const uint32_t style =
            std::min<uint32_t>(element->GetTextBlurStyle(), static_cast<uint32_t>(BLUR_STYLE::INNER));
        paint.Blur = BLUR_MASK{static_cast<float>(m_glowRadius), static_cast<BLUR_STYLE>(style)};
    }
    return paint;
}

RECT_F CTextLabel::TextRectangle() const
{
    const CElement* element = GetElement();
    const auto left = static_cast<float>(m_marginX + m_leftOffset);
    const auto top = static_cast<float>(m_marginY);
    return {left, top, left + static_cast<float>(element->GetWidth() - 2 * m_marginX - m_rightInset),
            top + static_cast<float>(element->GetHeight() - 2 * m_marginY)};
}

void CTextLabel::SizeElement()
{
    CElement* element = GetElement();
    const bool both = element->GetAutoSizeBoth();
    const bool heightOnly = element->GetAutoSizeHeightOnly();
    const bool widthOnly = element->GetAutoSizeWidthOnly();
    if (!both && !heightOnly && !widthOnly) {
        return;
    }
    const PAINT paint = MakePaint();
    const int32_t shadow = element->GetShadow() ? 2 * m_shadowMargin : 0;
    m_layout.SetText(m_text);
    // The width comes first: the height of a label that sizes both is that of its lines at their own
    // width, not at the width of the text it showed before.
    int32_t widest = 0;
    if (both || widthOnly) {
        // The widest line of the text, measured as one line.
        const std::u16string_view text = m_layout.Styled.Text;
        for (size_t start = 0; start <= text.size();) {
            const size_t newline = std::min(text.find(NEWLINE, start), text.size());
            widest = std::max(widest, MeasureText(text.substr(start, newline - start), paint));
            start = newline + 1;
        }
        element->SetWidth(2 * m_marginX + widest - m_rightInset + shadow);
    }
    if (both || heightOnly) {
        const CElement* parent = element->GetParent();
        const int32_t parentHeight = parent != nullptr ? parent->GetHeight() : element->GetHeight();
        const auto left = static_cast<float>(m_leftOffset + m_marginX);
        const auto top = static_cast<float>(m_marginY);
        const int32_t width = both ? widest : element->GetWidth() - m_rightInset;
        m_layout.Rectangle = {left, top, left + static_cast<float>(width),
                              top + static_cast<float>(parentHeight - 2 * m_marginY)};
        if (!both) {
            m_layout.Mode = LayoutMode();
        }
        m_layout.BlockAlign = BLOCK_BOTTOM;
        const auto height = static_cast<int32_t>(m_layout.Height(paint));
        element->SetHeight(height + 2 * m_marginY + SIZED_LABEL_EXTRA_HEIGHT + shadow);
    }
}

void CTextLabel::SetText(const char16_t* text)
{
    const std::u16string_view next = text != nullptr ? std::u16string_view(text) : std::u16string_view();
    CElement* element = GetElement();
    if (element == nullptr || (next.empty() && m_text.empty())) {
        m_text = next;
        return;
    }
    m_text = next;
    SizeElement();
    element->SetNeedsLayout();
}

void CTextLabel::Draw(CCanvas& canvas)
{
    CElement* element = GetElement();
    if (element == nullptr) {
        return;
    }
    PAINT paint = MakePaint();
    m_layout.SetText(m_text);
    m_layout.Rectangle = TextRectangle();
    m_layout.Mode = LayoutMode();
    m_layout.LineHeightScale = m_lineHeightScale;
    m_layout.LineExtra = m_lineExtra;
    m_layout.BlockAlign = m_verticalAlign == 0 ? BLOCK_TOP : (m_verticalAlign == 2 ? BLOCK_BOTTOM : BLOCK_CENTRE);
    m_layout.HorizontalAlign =
        m_horizontalAlign == 1 ? TEXT_ALIGN::CENTRE : (m_horizontalAlign == 2 ? TEXT_ALIGN::RIGHT : TEXT_ALIGN::LEFT);
    m_layout.CaretVisible = m_caretVisible;
    m_layout.CaretIndex = m_caretIndex;
    if (m_text.empty()) {
        if (m_caretVisible) {
            m_layout.Draw(canvas, paint);
        }
        return;
    }
    if (element->GetShadow()) {
        PAINT shadow = paint;
        shadow.Colour = m_shadowColour;
        const auto shift = static_cast<float>(m_shadowMargin - SHADOW_INSET);
        shadow.Blur = BLUR_MASK{shift, BLUR_STYLE::NORMAL};
        const RECT_F plain = m_layout.Rectangle;
        m_layout.Rectangle = {plain.Left + shift, plain.Top + shift, plain.Right + shift, plain.Bottom + shift};
        m_layout.CaretVisible = false;
        m_layout.Draw(canvas, shadow);
        m_layout.Rectangle = plain;
        m_layout.CaretVisible = m_caretVisible;
    }
    m_layout.Draw(canvas, paint);
}
