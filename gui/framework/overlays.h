// Small widgets of the framework: the hover tooltip (a white box around a text label), the pointer's
// cursor (a 32 x 32 element that shows an image of the resource image file), and the edge indicator,
// which draws a line, a bar or a radial glow in its element's text colour.
#pragma once

#include <cstdint>
#include <string>

#include "gui/framework/text_label.h"
#include "gui/framework/widget.h"

class CTooltip : public CWidget {
public:
    static constexpr int32_t PADDING = 3;
    static constexpr float BASE_FONT_SIZE = 12.0F;
    static constexpr int32_t LABEL_WIDTH = 300;
    static constexpr ARGB BACKGROUND = 0xFFFFFFFF;
    static constexpr ARGB TEXT = 0xFF000000;

    static CTooltip* Create(CElement* parent);

    // Keeps its own copy of the text and sizes the box around the label. Showing, hiding and placing
    // the box is left to its users.
    void Show(std::u16string_view text);
    CTextLabel* Label() const { return m_label; }

    void OnXChanged() override;
    void OnYChanged() override;
    void OnWidthChanged() override;

private:
    explicit CTooltip(CElement* parent);
    ~CTooltip() override = default;

    // Owned by the tooltip's element, which is the label element's parent.
    CTextLabel* m_label = nullptr;
    std::u16string m_text;
};

constexpr int32_t CURSOR_SIZE = 32;
// The cursor: a plain widget on an element that shows image 2560 of the resource image file.
CWidget* CreateCursorElement(CElement* parent);

enum EDGE_KIND : uint32_t {
    EDGE_LINE = 0,
    EDGE_BAR = 1,
    EDGE_GLOW_FROM_END = 4,
    EDGE_GLOW_FROM_START = 5,
    EDGE_GLOW_CENTRED = 6,
};

class CEdgeIndicator : public CWidget {
public:
    static CEdgeIndicator* Create(CElement* parent);
    void Draw(CCanvas& canvas) override;

    uint32_t Kind = EDGE_BAR;
    // 0 horizontal, anything else vertical.
    uint32_t Orientation = 0;

private:
    explicit CEdgeIndicator(CElement* parent);
    ~CEdgeIndicator() override = default;
};
