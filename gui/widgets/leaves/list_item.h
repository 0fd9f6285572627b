// A row of a list box: a text item as wide as the list that tells the list's listener its index
// when it is clicked or activated. The list box moves the highlight itself, so an item shows the
// focus without taking the framework's focus.
#pragma once

#include <cstdint>

#include "gui/widgets/leaves/text_item.h"

// The list's listener of its rows, reference-counted.
class IListItemListener {
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual void Activate(uint32_t index) = 0;

protected:
    ~IListItemListener() = default;
};

class CListItem : public CTextItem {
public:
    static constexpr int32_t RIGHT_RESERVE = 10;
    static constexpr ARGB ROW_TEXT_COLOUR = 0xFFFFFFFF;

    static CListItem* Create(CElement* parent, int32_t width);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    void Activate() override;
    void OnClick(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnFocus() override;
    void OnBlur() override;
    void SetListener(IListItemListener* listener, uint32_t index);
    // The list's highlight: the focused look, without the framework's focus or its notifications.
    void SetHighlighted(bool on)
    {
        m_highlighted = on;
        ApplyItemColours();
    }
    bool IsHighlighted() const { return m_highlighted; }
    uint32_t GetIndex() const { return m_index; }

protected:
    CListItem(CElement* parent, int32_t width);
    ~CListItem() override;

    bool ShowsFocus() const override { return m_highlighted || IsFocused(); }

    bool m_highlighted = false;

private:
    IListItemListener* m_listener = nullptr;
    uint32_t m_index = 0;
};
