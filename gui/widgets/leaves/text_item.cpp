#include "gui/widgets/leaves/text_item.h"

#include <cstring>
#include <new>
#include <vector>

#include "gui/widgets/values/value_text.h"

CTextItem* CTextItem::Create(CElement* parent)
{
    auto* item = new (std::nothrow) CTextItem(parent);
    if (item != nullptr && (item->GetElement() == nullptr || item->m_label == nullptr)) {
        item->Release();
        return nullptr;
    }
    return item;
}

CTextItem::CTextItem(CElement* parent) : CNodeWidget(parent)
{
    if (GetInnerElement() == nullptr) {
        return;
    }
    m_label = CTextLabel::Create(GetInnerElement());
    if (m_label == nullptr) {
        return;
    }
    m_label->SetFontSize(ScaleVertical(DEFAULT_FONT_SIZE));
    m_label->SetHorizontalAlignment(0);
    CElement* label = m_label->GetElement();
    label->SetAutoSizeHeightOnly(true);
    label->SetWidth(DEFAULT_LABEL_WIDTH);
    label->SetTextColour(DEFAULT_TEXT_COLOUR);
    m_label->SetText(m_text.c_str());
}

bool CTextItem::LabelFitsHeight() const
{
    return m_label->GetElement()->GetAutoSizeHeightOnly() || m_label->GetElement()->GetAutoSizeBoth();
}

bool CTextItem::LabelFitsWidth() const
{
    return m_label->GetElement()->GetAutoSizeWidthOnly() || m_label->GetElement()->GetAutoSizeBoth();
}

void CTextItem::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    CElement* element = GetElement();
    CElement* label = m_label->GetElement();
    for (const GUI_PROPERTY* p = list; p != nullptr; p = p->Next) {
        switch (p->Id) {
        case ATTRIBUTE_TEXT_VERTICAL_ALIGN:
            m_label->SetVerticalAlignment(static_cast<int32_t>(p->ReadUint32()));
            break;
        case ATTRIBUTE_TEXT_HORIZONTAL_ALIGN:
            m_label->SetHorizontalAlignment(static_cast<int32_t>(p->ReadUint32()));
            break;
        case ATTRIBUTE_MINIMUM_HEIGHT:
            m_minimumHeight = p->ReadUint16();
            break;
        default:
            break;
        }
    }
    m_looks.Take(list);
    if (const uint8_t* font = m_looks.FontKey(); font != nullptr) {
        m_label->SetFontKey(font);
    }
    // A background image lies under the label, as a section's rule under its caption.
    if (const LOOK_IMAGE& image = m_looks.Background(LOOK_NORMAL); image.IsSet()) {
        image.LoadInto(element);
    }
    if (const uint32_t size = GetAttribute(ATTRIBUTE_FONT_SIZE); size != 0) {
        m_label->SetFontSize(static_cast<int32_t>(size));
    }
    if (const uint32_t text = GetAttribute(ATTRIBUTE_TEXT_COLOUR); text != 0) {
        label->SetTextColour(text);
    }
    if (const uint32_t background = GetAttribute(ATTRIBUTE_BACKGROUND); background != 0) {
        label->SetBackgroundColour(background);
    }
    label->SetAutoSizeHeightOnly(element->GetAutoSizeHeightOnly());
    label->SetAutoSizeWidthOnly(element->GetAutoSizeWidthOnly());
    // The item sizes itself from its label, not from its children.
    element->SetAutoSizeHeightOnly(false);
    element->SetAutoSizeWidthOnly(false);
    if (!LabelFitsHeight()) {
        m_minimumHeight = static_cast<uint16_t>(element->GetHeight());
        label->SetHeight(GetInnerElement()->GetHeight());
    }
    if (!LabelFitsWidth()) {
        label->SetWidth(GetInnerElement()->GetWidth());
    }
    ApplyItemColours();
}

void CTextItem::SetItems(std::span<const uint8_t> value)
{
    m_value.assign(value.begin(), value.end());
    m_text = FormatValueText(m_value, m_valueKind, DISPLAY_SIGNED).value_or(std::u16string());
    CElement* element = GetElement();
    CElement* label = m_label->GetElement();
    if (!m_text.empty() && m_minimumHeight != 0) {
        if (!LabelFitsHeight()) {
            label->SetHeight(m_minimumHeight);
        }
        element->SetHeight(m_minimumHeight);
    }
    // The label keeps a pointer to the text: give it the new one every time.
    m_label->SetText(m_text.c_str());
    if (LabelFitsHeight()) {
        const int32_t fitted = label->GetHeight() + 2 * m_verticalMargin;
        const int32_t height = m_text.empty() ? 0 : std::max<int32_t>(fitted, m_minimumHeight);
        element->SetHeight(height);
    }
    if (LabelFitsWidth()) {
        element->SetWidth(m_text.empty() ? 0 : label->GetWidth() + 2 * m_horizontalMargin);
    }
}

void CTextItem::SetText(std::u16string_view text)
{
    // The value is the text with its terminator.
    std::vector<uint8_t> value((text.size() + 1) * sizeof(char16_t), 0);
    std::memcpy(value.data(), text.data(), text.size() * sizeof(char16_t));
    m_valueKind = VALUE_STRING;
    SetItems(value);
}

void CTextItem::SetState(uint32_t state)
{
    CNodeWidget::SetState(state);
    if (state != STATE_HIDDEN) {
        ApplyItemColours();
    }
}

void CTextItem::ApplyItemColours()
{
    struct ROW {
        uint32_t Text;
        uint32_t Background;
    };
    ROW row{ATTRIBUTE_TEXT_COLOUR, ATTRIBUTE_BACKGROUND};
    if (GetState() == STATE_INACTIVE) {
        row = {ATTRIBUTE_TEXT_INACTIVE, ATTRIBUTE_BACKGROUND_INACTIVE};
    } else if (IsHovered() && ShowsFocus()) {
        row = {ATTRIBUTE_TEXT_HOVER_FOCUSED, ATTRIBUTE_BACKGROUND_HOVER_FOCUSED};
    } else if (IsHovered()) {
        row = {ATTRIBUTE_TEXT_HOVER, ATTRIBUTE_BACKGROUND_HOVER};
    } else if (ShowsFocus()) {
        row = {ATTRIBUTE_TEXT_FOCUSED, ATTRIBUTE_BACKGROUND_FOCUSED};
    }
    const ARGB text = GetAttribute(row.Text);
    if (text != 0 && text != m_label->GetElement()->GetTextColour()) {
        m_label->GetElement()->SetTextColour(text);
    }
    const ARGB background = GetAttribute(row.Background);
    const bool normal = row.Background == ATTRIBUTE_BACKGROUND;
    if (background != GetElement()->GetBackgroundColour() && (background != 0 || normal)) {
        GetElement()->SetBackgroundColour(background);
    }
}

void CTextItem::OnClick(int32_t, int32_t, uint32_t, CElement*)
{
    if (GetState() != STATE_ACTIVE) {
        return;
    }
    ApplyItemColours();
    SendEvent(GUI_EVENT_TEXT_CLICK, nullptr);
}

void CTextItem::OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (GetState() != STATE_ACTIVE || IsHovered()) {
        return;
    }
    CNodeWidget::OnPointerEnter(x, y, buttons, target);
    ApplyItemColours();
}

void CTextItem::OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (GetState() != STATE_ACTIVE) {
        return;
    }
    CNodeWidget::OnPointerLeave(x, y, buttons, target);
    ApplyItemColours();
}

void CTextItem::OnFocus()
{
    CNodeWidget::OnFocus();
    ApplyItemColours();
}

void CTextItem::OnBlur()
{
    CNodeWidget::OnBlur();
    ApplyItemColours();
}

void CTextItem::OnWidthChanged()
{
    CNodeWidget::OnWidthChanged();
    if (m_label != nullptr && !LabelFitsWidth() && GetInnerElement() != nullptr) {
        m_label->GetElement()->SetWidth(GetInnerElement()->GetWidth());
    }
}

void CTextItem::OnHeightChanged()
{
    CNodeWidget::OnHeightChanged();
    if (m_label != nullptr && !LabelFitsHeight() && GetInnerElement() != nullptr) {
        m_label->GetElement()->SetHeight(GetInnerElement()->GetHeight());
    }
}
