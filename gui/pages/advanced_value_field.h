// The value field of a setting row: the chosen option of a list, a number or a text in a framed
// field. Enter steps a list to its next option; a number or a text is typed in place (Enter keeps
// it, Esc gives the old one back) and must lie within the question's limits. Every change goes to
// the page's handler, which writes it; the field shows what the page gives back.
#pragma once

#include <string>

#include "gui/framework/engine_pages/engine_rows.h"
#include "gui/widgets/leaves/text_item.h"

class CAdvancedValueField : public CTextItem {
public:
    static constexpr int32_t CORNER_RADIUS = 5;
    static constexpr int32_t TEXT_INSET = 12;

    static CAdvancedValueField* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    void SetValueKind(uint32_t kind) override { m_valueKind = kind; }
    void SetEditKind(uint32_t kind) override { m_editKind = kind; }
    void SetEditData(const NODE_EDIT_DATA& data) override { m_edit = data; }
    void SetItems(std::span<const uint8_t> value) override;
    void SetState(uint32_t state) override;
    bool OnNavigate(uint32_t action) override;
    void OnClick(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnFocus() override;
    void OnBlur() override;
    void Draw(CCanvas& canvas) override;

    bool IsEditing() const { return m_editing; }
    const std::u16string& GetShownText() const { return m_text; }

private:
    explicit CAdvancedValueField(CElement* parent);
    ~CAdvancedValueField() override = default;

    bool IsList() const { return m_editKind == EDIT_OPTION_LIST; }
    bool IsTyped() const;
    bool Accepts(char16_t c) const;
    void ShowText(const std::u16string& text);
    void ChooseNextOption(int32_t step);
    void BeginEditing(bool keepText);
    void CommitEditing();
    void CancelEditing();
    void ApplyFieldLooks();

    uint32_t m_editKind = EDIT_NONE;
    NODE_EDIT_DATA m_edit;
    uint64_t m_optionIndex = 0;
    std::u16string m_typed;
    bool m_editing = false;
};
