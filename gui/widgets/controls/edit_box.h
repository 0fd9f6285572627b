// The one-line entry field: numbers, strings and passwords. It shows the committed value as text,
// takes typed characters filtered by the value's kind, steps numbers with '+' and '-', checks range
// and step on Enter and hands the new value to the page's handler. A refused number shows "Invalid
// Input Range" and the old value comes back; a refused string length is restored silently.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gui/framework/text_label.h"
#include "gui/widgets/looks/state_looks.h"
#include "gui/widgets/node_widget.h"

// The row kind of the online update's network password, which commits on Enter.
constexpr uint32_t ROW_KIND_NETWORK_PASSWORD = 0x1003A;

class CEditBox : public CNodeWidget {
public:
    static constexpr int32_t DEFAULT_FONT_SIZE = 20;
    static constexpr char16_t MASK_CHARACTER = u'*';
    static constexpr char16_t BACKSPACE_CHARACTER = 0xFFFF;
    // A password handler drops a key by giving back one of these.
    static constexpr char16_t DROPPED_KEY = 0;
    static constexpr char16_t DROPPED_KEY_MARK = 0x2000;

    static constexpr uint32_t ATTRIBUTE_MULTI_LINE = 312;
    static constexpr uint32_t ATTRIBUTE_LABEL_X = 333;
    static constexpr uint32_t ATTRIBUTE_COMMIT_ON_CHANGE = 355;

    static CEditBox* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return m_label != nullptr ? m_label->GetElement() : nullptr; }
    void SetValueKind(uint32_t kind) override;
    void SetEditLimits(const EDIT_LIMITS& limits) override;
    // Resets the box to a new value: committed text, edit buffer and the modified mark.
    void SetItems(std::span<const uint8_t> value) override;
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

    const std::u16string& GetCommittedText() const { return m_committed; }
    const std::u16string& GetEditText() const { return m_edit; }
    // What the label shows: the edit text, or one mask character per character of a password.
    std::u16string_view GetShownText() const { return m_shown; }
    uint16_t GetMinimumLength() const { return m_minimumLength; }
    uint16_t GetMaximumLength() const { return m_maximumLength; }
    bool IsModified() const { return m_modified; }
    CTextLabel* GetLabel() const { return m_label; }
    void ApplyEditColours();

private:
    explicit CEditBox(CElement* parent);
    ~CEditBox() override;

    bool IsNumber() const;
    bool IsPassword() const;
    bool IsSigned() const;
    bool HasBuffer() const { return m_maximumLength != 0 && m_hasValue; }
    void DeriveLengths();
    void SetEditText(std::u16string_view text);
    void Show();
    void WipeBuffers();
    bool InRange(uint64_t value) const;
    uint64_t SnapToStep(uint64_t value) const;
    std::vector<uint8_t> NumberBytes(uint64_t value) const;
    bool EnterNumber();
    void EnterString();
    void EnterPassword();
    bool CommitNumber();
    bool StepNumber(bool up);
    bool StepKey(uint32_t action, char16_t character);
    bool TypeCharacter(uint32_t action, char16_t character);
    bool Backspace(uint32_t action);
    // A password's handler sees each key and may change or drop it; false when dropped.
    bool OfferPasswordKey(uint32_t action, char16_t& character);
    void SendText(uint32_t code);
    void StartEditing();
    void OpenKeyboard(uint32_t layout);
    void HideKeyboard();

    CTextLabel* m_label = nullptr;
    CStateLooks m_looks;
    std::vector<uint8_t> m_value;
    bool m_hasValue = false;
    std::u16string m_committed;
    std::u16string m_edit;
    std::u16string m_shown;
    uint32_t m_valueKind = 0;
    EDIT_LIMITS m_limits;
    bool m_hasLimits = false;
    uint16_t m_minimumLength = 0;
    uint16_t m_maximumLength = 0;
    bool m_commitOnChange = false;
    bool m_modified = false;
};
