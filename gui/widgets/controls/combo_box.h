// The drop-down of a one-of setting: the current option's text, a button at the right end, and a
// list box that opens below the box, or above it when there is no room. The chosen row closes the
// list and goes to the box's handler, which stores the value. Option texts may carry colour
// markup, and a status marker turns the box into a coloured status text without a drop-down.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gui/framework/text_label.h"
#include "gui/widgets/controls/list_box.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/looks/state_looks.h"
#include "gui/widgets/node_widget.h"

class CComboBox : public CNodeWidget {
public:
    static constexpr int32_t DEFAULT_FONT_SIZE = 20;
    static constexpr int32_t DEFAULT_LABEL_WIDTH = 300;
    static constexpr ARGB DEFAULT_TEXT_COLOUR = 0xFF404040;
    static constexpr int32_t LIST_GAP = 2;
    static constexpr int32_t LIST_GAP_ABOVE = 6;

    static constexpr uint32_t ATTRIBUTE_LABEL_X = 333;
    static constexpr uint32_t ATTRIBUTE_LABEL_RESERVE = 334;
    static constexpr uint32_t ATTRIBUTE_OPEN_UPWARDS = 391;
    static constexpr uint32_t ATTRIBUTE_BUTTON_HEIGHT = 512;
    static constexpr uint32_t ATTRIBUTE_BUTTON_WIDTH = 513;
    static constexpr uint32_t ATTRIBUTE_LIST_COLOURS_FIRST = 1010;
    static constexpr uint32_t ATTRIBUTE_LIST_COLOURS_LAST = 1023;

    static CComboBox* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return m_label != nullptr ? m_label->GetElement() : nullptr; }
    void SetItems(std::span<const uint8_t> value) override;
    void SetValueKind(uint32_t kind) override;
    void SetEditKind(uint32_t kind) override;
    void SetOptionList(const WIDGET_OPTION_LIST& options) override;
    void SetState(uint32_t state) override;

    void OnClick(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerUpOutside(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    bool OnNavigate(uint32_t action) override;
    void OnFocus() override;
    void OnBlur() override;
    void OnWidthChanged() override;
    void OnHeightChanged() override;
    // Notifications of the button and the list stop here.
    void OnNotify(uint32_t) override {}

    void OpenList();
    void CloseList();
    bool IsOpen() const { return m_open; }
    bool IsStatusMode() const { return m_statusMode; }
    const std::u16string& GetText() const { return m_text; }
    CTextLabel* GetLabel() const { return m_label; }
    CButton* GetButton() const { return m_button; }
    CListBox* GetList() const { return m_list; }
    void ApplyComboColours();

private:
    // The text colours by look: normal, focused, inactive, hover, hover and focused.
    using TEXT_COLOURS = std::array<ARGB, 5>;

    explicit CComboBox(CElement* parent);
    ~CComboBox() override = default;

    static void OnComboButtonCommand(void* data, uint32_t* code, void* argument);
    static void OnComboListCommand(void* data, uint32_t* code, void* argument);
    void LayOut();
    void CentreLabel();
    void ShowValue();
    void ShowStatus(const std::u16string_view text, ARGB colour);
    void ShowPlain();
    void SetBoxEdges(bool on);
    void RelayOutParent();
    CElement* FindWidgetAncestor(CElement* from, int32_t nth) const;

    CTextLabel* m_label = nullptr;
    CButton* m_button = nullptr;
    CListBox* m_list = nullptr;
    std::u16string m_text;
    std::vector<uint8_t> m_value;
    WIDGET_OPTION_LIST m_options;
    uint32_t m_valueKind = 0;
    uint32_t m_editKind = 0;
    bool m_open = false;
    bool m_statusMode = false;
    bool m_openUpwards = true;
    TEXT_COLOURS m_textColours{};
    TEXT_COLOURS m_savedTextColours{};
    STATE_COLOURS m_fillColours{};
    STATE_COLOURS m_savedFillColours{};
    CStateLooks m_looks;
    int32_t m_buttonWidth = 0;
    int32_t m_buttonHeight = 0;
};
