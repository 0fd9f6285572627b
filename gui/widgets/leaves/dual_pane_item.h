// The image panel that pages put behind groups of widgets: a base element that shows an image of
// the image set and an overlay element that shows a second image while the pointer hovers it. The
// labelled kind carries a text on the panel, centred unless placed.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "gui/framework/text_label.h"
#include "gui/widgets/looks/state_looks.h"
#include "gui/widgets/node_widget.h"

class CDualPaneItem : public CNodeWidget {
public:
    static CDualPaneItem* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return m_base; }
    void SetState(uint32_t state) override;
    void OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnWidthChanged() override;
    void OnHeightChanged() override;

    CElement* GetOverlay() const { return m_overlay; }
    bool HasHoverImages() const { return m_hoverImages; }
    // The images of the current state.
    virtual void ApplyImages();

protected:
    explicit CDualPaneItem(CElement* parent);
    ~CDualPaneItem() override = default;

    CElement* m_base = nullptr;
    CElement* m_overlay = nullptr;
    CStateLooks m_looks;
    bool m_hoverImages = false;
};

class CLabelledDualPaneItem : public CDualPaneItem {
public:
    static constexpr int32_t DEFAULT_FONT_SIZE = 9;
    static constexpr int32_t DEFAULT_LABEL_WIDTH = 50;
    static constexpr ARGB LABEL_COLOUR = 0xFFFFFFFF;
    static constexpr int32_t NOT_PLACED = -1;
    static constexpr uint32_t ATTRIBUTE_LABEL_X = 403;
    static constexpr uint32_t ATTRIBUTE_LABEL_Y = 404;

    static CLabelledDualPaneItem* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    // The value is a UTF-16 text; the panel keeps its own copy.
    void SetItems(std::span<const uint8_t> value) override;
    void SetState(uint32_t state) override;

    CTextLabel* GetLabel() const { return m_label; }
    const std::u16string& GetText() const { return m_text; }

private:
    explicit CLabelledDualPaneItem(CElement* parent);
    ~CLabelledDualPaneItem() override = default;

    void PlaceLabel();

    CTextLabel* m_label = nullptr;
    std::u16string m_text;
    int32_t m_labelX = NOT_PLACED;
    int32_t m_labelY = NOT_PLACED;
};
