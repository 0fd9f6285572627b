// The push button: a text label with an optional icon over a background that follows the widget's
// state. Enter or a click reports the action to the page's handler; focus, blur and, when asked,
// hover are reported too.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "gui/framework/text_label.h"
#include "gui/widgets/looks/state_looks.h"
#include "gui/widgets/node_widget.h"

enum BUTTON_LAYOUT_MODE : uint32_t {
    BUTTON_TEXT_ONLY = 0,
    BUTTON_ICON_LEFT = 1,
    BUTTON_ICON_RIGHT = 2,
    BUTTON_ICON_ABOVE = 3,
};

class CButton : public CNodeWidget {
public:
    static constexpr int32_t DEFAULT_FONT_SIZE = 20;
    static constexpr ARGB DEFAULT_TEXT_COLOUR = 0xFF404040;
    static constexpr int32_t DEFAULT_WIDTH = 200;
    // Gaps between icon and text, and around the label of a button that grows with its text.
    static constexpr int32_t ICON_GAP = 5;
    static constexpr int32_t ICON_EDGE = 2;
    static constexpr int32_t FITTED_ICON_EXTRA = 9;
    static constexpr int32_t FITTED_HEIGHT_EXTRA = 4;
    // A remembered button that does not have the focus shows the focused colour faintly.
    static constexpr uint32_t REMEMBERED_ALPHA = 0x14;

    static constexpr uint32_t ATTRIBUTE_LABEL_X = 333;
    static constexpr uint32_t ATTRIBUTE_HOLDER_FITS = 349;
    static constexpr uint32_t ATTRIBUTE_ICON_SIZE = 350;
    static constexpr uint32_t ATTRIBUTE_BUTTON_WIDTH = 351;
    static constexpr uint32_t ATTRIBUTE_LAYOUT_MODE = 352;
    static constexpr uint32_t ATTRIBUTE_ACTIVATE_ON_FOCUS = 392;
    static constexpr uint32_t ATTRIBUTE_LABEL_BACKGROUND = 396;
    static constexpr uint32_t ATTRIBUTE_FOCUSED_LABEL_BACKGROUND = 397;
    static constexpr uint32_t ATTRIBUTE_FIRE_UNFOCUSABLE = 399;
    static constexpr uint32_t ATTRIBUTE_REPORT_HOVER = 401;
    static constexpr uint32_t ATTRIBUTE_LABEL_FITS_HEIGHT = 406;
    static constexpr uint32_t ATTRIBUTE_REMEMBERED_TEXT = 1024;

    static CButton* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    // The label holder, which carries the state background image.
    CElement* GetContentElement() const override { return m_holder; }
    void Activate() override;
    // Formats the value record by the value kind and shows it.
    void SetItems(std::span<const uint8_t> value) override;
    void SetValueKind(uint32_t kind) override { m_valueKind = kind; }
    // A fixed text; the button shows it without formatting.
    void SetText(std::u16string_view text);
    void SetState(uint32_t state) override;
    // The background images of the normal look, of the hover look (A) and of the focused look (B).
    void SetImage(const LOOK_IMAGE& image);
    void SetImageA(const LOOK_IMAGE& image);
    void SetImageB(const LOOK_IMAGE& image);
    void FireCommand();
    void ApplyButtonLooks();

    void OnClick(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    bool OnNavigate(uint32_t action) override;
    void OnFocus() override;
    void OnBlur() override;
    void OnWidthChanged() override;
    void OnHeightChanged() override;
    void SyncFocusPathFlag() override;

    CTextLabel* GetLabel() const { return m_label; }
    CElement* GetIconElement() const { return m_icon; }
    const std::u16string& GetText() const { return m_text; }
    WIDGET_LOOK GetLook() const { return ChooseLook(*this, IsOnFocusPath()); }

private:
    explicit CButton(CElement* parent);
    ~CButton() override = default;

    bool HolderFits() const { return m_holder->GetAutoSizeBoth(); }
    void ShowText();
    void ShowLook(WIDGET_LOOK look);
    void SendHoverEnds();

    CElement* m_icon = nullptr;
    CElement* m_holder = nullptr;
    CTextLabel* m_label = nullptr;
    CStateLooks m_looks;
    std::u16string m_text;
    uint32_t m_valueKind = 0;
    uint32_t m_layoutMode = BUTTON_TEXT_ONLY;
    int32_t m_buttonWidth = DEFAULT_WIDTH;
    ARGB m_labelBackground = 0;
    ARGB m_focusedLabelBackground = 0;
    uint8_t m_holderAlpha = 0;
    bool m_activateOnFocus = false;
    bool m_fireUnfocusable = false;
    bool m_reportHover = false;
};
