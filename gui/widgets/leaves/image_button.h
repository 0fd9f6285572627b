// A button whose look comes from images per state: a content area with the state's image and a text,
// an optional icon beside the text and an optional badge at the right edge that changes while the
// pointer is over it. Enter does nothing; the primary action is a click in the right-hand column or
// Delete, the secondary one a secondary click elsewhere, F4 or activation.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "gui/framework/text_label.h"
#include "gui/widgets/looks/state_looks.h"
#include "gui/widgets/node_widget.h"

enum IMAGE_BUTTON_ACTION : uint32_t {
    IMAGE_BUTTON_PRIMARY = 0,
    IMAGE_BUTTON_SECONDARY = 3,
};

class CImageButton : public CNodeWidget {
public:
    static constexpr int32_t DEFAULT_FONT_SIZE = 20;
    static constexpr int32_t DEFAULT_WIDTH = 200;
    static constexpr int32_t ACTION_COLUMN = 23;
    static constexpr int32_t BADGE_SIZE = 10;
    static constexpr int32_t BADGE_GAP = 5;
    static constexpr uint8_t SELECTED_ALPHA = 100;
    static constexpr uint32_t REMEMBERED_BACKGROUND_ALPHA = 0x14;
    static constexpr uint16_t SCAN_DELETE = 0x08;
    static constexpr uint16_t SCAN_F4 = 0x0E;

    static constexpr uint32_t ATTRIBUTE_LABEL_HORIZONTAL_ALIGN = 312;
    static constexpr uint32_t ATTRIBUTE_LABEL_VERTICAL_ALIGN = 328;
    static constexpr uint32_t ATTRIBUTE_LABEL_X = 333;
    static constexpr uint32_t ATTRIBUTE_CONTENT_FITS = 349;
    static constexpr uint32_t ATTRIBUTE_ICON_SIZE = 350;
    static constexpr uint32_t ATTRIBUTE_BUTTON_WIDTH = 351;
    static constexpr uint32_t ATTRIBUTE_ICON_MODE = 352;
    static constexpr uint32_t ATTRIBUTE_LABEL_BACKGROUND = 397;
    static constexpr uint32_t ATTRIBUTE_BADGE = 604;
    static constexpr uint32_t ATTRIBUTE_BADGE_OVER = 605;

    static CImageButton* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return m_label != nullptr ? m_label->GetElement() : nullptr; }
    void Activate() override;
    void SetItems(std::span<const uint8_t> value) override;
    void SetValueKind(uint32_t kind) override { m_valueKind = kind; }
    void SetState(uint32_t state) override;

    void OnClick(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerAux(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    bool OnNavigate(uint32_t action) override;
    void OnFocus() override;
    void OnBlur() override;
    void OnHeightChanged() override;
    void SyncFocusPathFlag() override;

    void ApplyImageLooks();
    CElement* GetBadge() const { return m_badge; }
    uint16_t GetBadgeShown() const { return m_badgeShown; }
    const std::u16string& GetText() const { return m_text; }

private:
    explicit CImageButton(CElement* parent);
    ~CImageButton() override = default;

    void Send(uint32_t action);
    bool InBadgeArea(int32_t x, int32_t y) const;
    bool InActionColumn(int32_t x, int32_t y) const;
    void PlaceBadge();
    void CentreLabel();

    CElement* m_icon = nullptr;
    CElement* m_content = nullptr;
    CElement* m_badge = nullptr;
    CTextLabel* m_label = nullptr;
    CStateLooks m_looks;
    std::u16string m_text;
    uint32_t m_valueKind = 0;
    uint32_t m_iconMode = 0;
    int32_t m_buttonWidth = DEFAULT_WIDTH;
    ARGB m_labelBackground = 0;
    ARGB m_otherLabelBackground = 0;
    uint16_t m_badgeIndex = 0;
    uint16_t m_badgeOverIndex = 0;
    uint16_t m_badgeShown = 0;
    bool m_overBadge = false;
    uint8_t m_normalAlpha = 255;
};
