// One line of text on a page: a setting's prompt, a static label or a value shown read-only. It
// formats its value by the node's value kind, shows it in a text label, sizes itself to the text
// when asked to, and colours text and background by state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "gui/framework/text_label.h"
#include "gui/widgets/looks/state_looks.h"
#include "gui/widgets/node_widget.h"

class CTextItem : public CNodeWidget {
public:
    static constexpr int32_t DEFAULT_FONT_SIZE = 20;
    static constexpr int32_t DEFAULT_LABEL_WIDTH = 300;
    static constexpr ARGB DEFAULT_TEXT_COLOUR = 0xFF404040;

    static CTextItem* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return m_label != nullptr ? m_label->GetElement() : nullptr; }
    // Keeps a copy of the value and shows its text; an empty text shows empty.
    void SetItems(std::span<const uint8_t> value) override;
    // Shows the text as the item's value, a string from now on.
    void SetText(std::u16string_view text);
    void SetValueKind(uint32_t kind) override { m_valueKind = kind; }
    void SetState(uint32_t state) override;
    void ApplyItemColours();

    void OnClick(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnFocus() override;
    void OnBlur() override;
    void OnWidthChanged() override;
    void OnHeightChanged() override;

    CTextLabel* GetLabel() const { return m_label; }
    const std::u16string& GetText() const { return m_text; }

protected:
    explicit CTextItem(CElement* parent);
    ~CTextItem() override = default;

    // Whether the item shows the focused colours.
    virtual bool ShowsFocus() const { return IsFocused(); }
    bool LabelFitsHeight() const;
    bool LabelFitsWidth() const;

    CTextLabel* m_label = nullptr;
    std::u16string m_text;
    std::basic_string<uint8_t> m_value;
    uint32_t m_valueKind = 0;
    uint16_t m_minimumHeight = 0;
    // Keeps the node's font key, which the label points at.
    CStateLooks m_looks;
};
