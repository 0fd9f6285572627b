#include "gui/widgets/leaves/dual_pane_item.h"

#include <new>

#include "gui/widgets/values/value_text.h"

CDualPaneItem* CDualPaneItem::Create(CElement* parent)
{
    auto* item = new (std::nothrow) CDualPaneItem(parent);
    if (item != nullptr && (item->GetElement() == nullptr || item->m_overlay == nullptr)) {
        item->Release();
        return nullptr;
    }
    return item;
}

CDualPaneItem::CDualPaneItem(CElement* parent) : CNodeWidget(parent)
{
    if (GetInnerElement() == nullptr) {
        return;
    }
    m_base = CElement::Create(GetInnerElement());
    m_overlay = m_base != nullptr ? CElement::Create(GetInnerElement()) : nullptr;
}

void CDualPaneItem::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    m_looks.Take(list);
    m_hoverImages = m_looks.Background(LOOK_HOVER).IsSet();
    if (!m_hoverImages) {
        m_overlay->SetAlpha(0);
    }
    if (const ARGB background = GetAttribute(ATTRIBUTE_BACKGROUND); background != 0) {
        m_base->SetBackgroundColour(background);
    }
    OnWidthChanged();
    OnHeightChanged();
    ApplyImages();
}

void CDualPaneItem::OnWidthChanged()
{
    CNodeWidget::OnWidthChanged();
    if (m_overlay != nullptr) {
        m_base->SetWidth(GetInnerElement()->GetWidth());
        m_overlay->SetWidth(GetInnerElement()->GetWidth());
    }
}

void CDualPaneItem::OnHeightChanged()
{
    CNodeWidget::OnHeightChanged();
    if (m_overlay != nullptr) {
        m_base->SetHeight(GetInnerElement()->GetHeight());
        m_overlay->SetHeight(GetInnerElement()->GetHeight());
    }
}

void CDualPaneItem::SetState(uint32_t state)
{
    CNodeWidget::SetState(state);
    if (state != STATE_HIDDEN) {
        ApplyImages();
    }
}

void CDualPaneItem::OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (GetState() != STATE_ACTIVE || IsHovered()) {
        return;
    }
    CNodeWidget::OnPointerEnter(x, y, buttons, target);
    ApplyImages();
}

void CDualPaneItem::OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (GetState() != STATE_ACTIVE) {
        return;
    }
    CNodeWidget::OnPointerLeave(x, y, buttons, target);
    ApplyImages();
}

// The hover image lies over the base image while the pointer is there and goes with it.
void CDualPaneItem::ApplyImages()
{
    if (GetState() == STATE_INACTIVE || m_overlay == nullptr) {
        return;
    }
    if (IsHovered() && m_hoverImages) {
        m_looks.Background(LOOK_HOVER).LoadInto(m_overlay);
        m_overlay->SetVisible(true);
    } else {
        m_overlay->SetVisible(false);
    }
    if (m_looks.Background(LOOK_NORMAL).IsSet()) {
        m_looks.Background(LOOK_NORMAL).LoadInto(m_base);
    }
    ApplyStateColours();
}

CLabelledDualPaneItem* CLabelledDualPaneItem::Create(CElement* parent)
{
    auto* item = new (std::nothrow) CLabelledDualPaneItem(parent);
    if (item != nullptr && (item->GetElement() == nullptr || item->m_label == nullptr)) {
        item->Release();
        return nullptr;
    }
    return item;
}

CLabelledDualPaneItem::CLabelledDualPaneItem(CElement* parent) : CDualPaneItem(parent)
{
    if (m_overlay == nullptr) {
        return;
    }
    // Over both panes, so that the hover image never hides the text.
    m_label = CTextLabel::Create(GetInnerElement());
    if (m_label != nullptr) {
        m_label->SetText(m_text.c_str());
    }
}

// Font sizes of the style tables are already scaled to the screen; only the default is scaled here.
void CLabelledDualPaneItem::ApplyAttributes(const GUI_PROPERTY* list)
{
    CDualPaneItem::ApplyAttributes(list);
    for (const GUI_PROPERTY* p = list; p != nullptr; p = p->Next) {
        if (p->Id == ATTRIBUTE_LABEL_X) {
            m_labelX = static_cast<int32_t>(p->ReadUint32());
        } else if (p->Id == ATTRIBUTE_LABEL_Y) {
            m_labelY = static_cast<int32_t>(p->ReadUint32());
        }
    }
    CElement* label = m_label->GetElement();
    if (const ARGB background = GetAttribute(ATTRIBUTE_BACKGROUND); background != 0) {
        label->SetBackgroundColour(background);
    }
    const uint32_t size = GetAttribute(ATTRIBUTE_FONT_SIZE);
    m_label->SetFontSize(size != 0 ? static_cast<int32_t>(size) : ScaleVertical(DEFAULT_FONT_SIZE));
    if (const uint8_t* font = m_looks.FontKey(); font != nullptr) {
        m_label->SetFontKey(font);
    }
    m_label->SetHorizontalAlignment(1);
    m_label->SetMultiLine(false);
    m_label->SetWordWrap(false);
    label->SetAutoSizeBoth(true);
    label->SetWidth(DEFAULT_LABEL_WIDTH);
    label->SetTextColour(LABEL_COLOUR);
    m_label->SetText(m_text.c_str());
    PlaceLabel();
}

void CLabelledDualPaneItem::SetItems(std::span<const uint8_t> value)
{
    m_text = FormatValueText(value, VALUE_STRING, DISPLAY_SIGNED).value_or(std::u16string());
    m_label->SetText(m_text.c_str());
    PlaceLabel();
}

void CLabelledDualPaneItem::PlaceLabel()
{
    CElement* label = m_label->GetElement();
    if (m_labelX != NOT_PLACED || m_labelY != NOT_PLACED) {
        label->SetX(m_labelX);
        label->SetY(m_labelY);
        return;
    }
    const CElement* inner = GetInnerElement();
    label->SetX((inner->GetWidth() - 3) / 2 - label->GetWidth() / 2);
    label->SetY(inner->GetHeight() / 2 - label->GetHeight() / 2);
}

void CLabelledDualPaneItem::SetState(uint32_t state)
{
    CDualPaneItem::SetState(state);
    m_label->GetElement()->SetVisible(state != STATE_HIDDEN);
}
