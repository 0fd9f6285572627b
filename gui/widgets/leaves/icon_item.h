// A clickable icon with a normal and an alternate look (pages flip the alternate flag), its own
// images for hover and focus, and an overlay image while it is focused in the alternate look. Enter
// or a click reports it to the page's handler.
#pragma once

#include <cstdint>

#include "gui/widgets/looks/state_looks.h"
#include "gui/widgets/node_widget.h"

class CIconItem : public CNodeWidget {
public:
    static CIconItem* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return m_icon; }
    void Activate() override;
    void SetState(uint32_t state) override;
    void OnClick(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    bool OnNavigate(uint32_t action) override;
    void OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnFocus() override;
    void OnBlur() override;
    void OnWidthChanged() override;
    void OnHeightChanged() override;

    // The alternate look, and the dimmed look that shows as unavailable without changing the state.
    void SetAlternate(bool on);
    void SetDimmed(bool on);
    void ApplyImages();

    CElement* GetIcon() const { return m_icon; }
    CElement* GetOverlay() const { return m_overlay; }
    // The image index that each element shows now; 0 for a hidden overlay.
    uint16_t GetIconIndex() const { return m_iconIndex; }
    uint16_t GetOverlayIndex() const { return m_overlayIndex; }

private:
    explicit CIconItem(CElement* parent);
    ~CIconItem() override = default;

    void Show(CElement* element, WIDGET_LOOK look, uint16_t& shown);

    CElement* m_icon = nullptr;
    CElement* m_overlay = nullptr;
    CStateLooks m_looks;
    bool m_hoverImages = false;
    bool m_alternate = false;
    bool m_dimmed = false;
    uint16_t m_iconIndex = 0;
    uint16_t m_overlayIndex = 0;
};
