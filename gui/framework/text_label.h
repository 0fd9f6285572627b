// The text label: the widget that draws every heading, value, message and edit field. It lays a UTF-16
// text out in its element (one line or wrapped, cut at words or characters), aligns it, can size its
// element to the text, draws an optional blurred shadow and glow, colours parts of the text through
// inline colour escapes, and draws an edit caret.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gui/canvas/canvas.h"
#include "gui/framework/widget.h"

// Text measure in pixels, as the canvas draws it.
int32_t MeasureText(std::u16string_view text, const PAINT& paint);
// The code units that fit into the width: accumulation stops after the first character at which the
// width is reached, which is included. A newline ends the count (and is included).
int32_t CountFittingChars(std::u16string_view text, const PAINT& paint, int32_t width);
// The code units of the next line when wrapping at words: a newline always ends the line; a line that
// overflows ends after white space, before the last word that started on it, or inside a word that is
// wider than the line.
int32_t BreakLine(std::u16string_view text, const PAINT& paint, int32_t width);

enum TEXT_LAYOUT_MODE : uint8_t {
    LAYOUT_LINE_AT_WORDS = 0,
    LAYOUT_WRAP_AT_WORDS = 1,
    LAYOUT_LINE_AT_CHARS = 2,
    LAYOUT_WRAP_AT_CHARS = 3,
};

enum TEXT_BLOCK_ALIGN : uint8_t {
    BLOCK_TOP = 0,
    BLOCK_CENTRE = 1,
    BLOCK_BOTTOM = 2,
};

// The escape-free text with the colour each unit is drawn in. Escapes are ESC "[" or the five
// characters \x1b[ followed by up to eight characters of numbers and ";" closed by "m"; the number
// after the first ";" chooses the colour when a second ";" follows.
struct STYLED_TEXT {
    static constexpr ARGB INHERIT = 0; // the paint's colour
    std::u16string Text;
    std::vector<ARGB> Colours;
};
STYLED_TEXT StripColourEscapes(std::u16string_view source);

struct TEXT_LAYOUT {
    struct LINE {
        float StartX;
        int32_t Offset;
        int32_t End;
    };

    RECT_F Rectangle;
    float LineHeightScale = 1.0F;
    float LineExtra = 4.0F;
    uint8_t Mode = LAYOUT_WRAP_AT_WORDS;
    uint8_t BlockAlign = BLOCK_TOP;
    TEXT_ALIGN HorizontalAlign = TEXT_ALIGN::LEFT;
    STYLED_TEXT Styled;
    bool CaretVisible = false;
    uint16_t CaretIndex = 0;
    std::vector<LINE> Lines;

    void SetText(std::u16string_view text);
    float LineHeight(const PAINT& paint) const;
    // Height of all lines the text takes at the rectangle's width.
    float Height(const PAINT& paint) const;
    void Draw(CCanvas& canvas, const PAINT& paint);

private:
    int32_t NextLineLength(std::u16string_view rest, const PAINT& paint) const;
    void DrawCaret(CCanvas& canvas, const PAINT& paint, float x, float baseline) const;
};

class CTextLabel : public CWidget {
public:
    static constexpr int32_t DEFAULT_FONT_SIZE = 18;
    static constexpr int32_t DEFAULT_SHADOW_MARGIN = 4;
    static constexpr ARGB DEFAULT_SHADOW_COLOUR = 0xFF000000;

    // The label's element is created under the parent and owns the label.
    static CTextLabel* Create(CElement* parent);

    // Keeps the pointer (the caller keeps the text alive while it is shown) and sizes the element by
    // its auto-size switches.
    void SetText(const char16_t* text);
    std::u16string_view GetText() const { return m_text; }
    void Draw(CCanvas& canvas) override;

    void SetFontSize(int32_t size) { m_fontSize = size; }
    int32_t GetFontSize() const { return m_fontSize; }
    void SetTextMargins(int32_t x, int32_t y)
    {
        m_marginX = x;
        m_marginY = y;
    }
    void SetGlow(bool enabled, int32_t radius)
    {
        m_glow = enabled;
        m_glowRadius = radius;
    }
    // 0 top, 1 centre, 2 bottom.
    void SetVerticalAlignment(int32_t align) { m_verticalAlign = align; }
    // 0 left, 1 centre, 2 right.
    void SetHorizontalAlignment(int32_t align) { m_horizontalAlign = align; }
    void SetMultiLine(bool on) { m_multiLine = on; }
    void SetWordWrap(bool on) { m_wordWrap = on; }
    void SetLineSpacing(float scale, float extra)
    {
        m_lineHeightScale = scale;
        m_lineExtra = extra;
    }
    void SetShadowMargin(int32_t margin) { m_shadowMargin = margin; }
    void SetShadowColour(ARGB colour) { m_shadowColour = colour; }
    void SetInsets(int32_t right, int32_t leftOffset)
    {
        m_rightInset = right;
        m_leftOffset = leftOffset;
    }
    // NULL picks the first font of the font table.
    void SetFontKey(const uint8_t* key) { m_fontKey = key; }
    void SetCaret(bool visible, uint16_t index)
    {
        m_caretVisible = visible;
        m_caretIndex = index;
    }
    uint8_t LayoutMode() const;

protected:
    explicit CTextLabel(CElement* parent);
    ~CTextLabel() override = default;

private:
    PAINT MakePaint() const;
    RECT_F TextRectangle() const;
    void SizeElement();

    std::u16string_view m_text;
    int32_t m_fontSize = DEFAULT_FONT_SIZE;
    int32_t m_marginX = 0;
    int32_t m_marginY = 0;
    bool m_glow = false;
    int32_t m_glowRadius = 0;
    int32_t m_verticalAlign = 1;
    int32_t m_horizontalAlign = 0;
    bool m_multiLine = true;
    bool m_wordWrap = true;
    float m_lineHeightScale = 1.0F;
    float m_lineExtra = 4.0F;
    int32_t m_shadowMargin = DEFAULT_SHADOW_MARGIN;
    int32_t m_rightInset = 0;
    int32_t m_leftOffset = 0;
    ARGB m_shadowColour = DEFAULT_SHADOW_COLOUR;
    const uint8_t* m_fontKey = nullptr;
    bool m_caretVisible = false;
    uint16_t m_caretIndex = 0;
    TEXT_LAYOUT m_layout;
};
