#include "gui/widgets/leaves/icon_item.h"

#include <new>

CIconItem* CIconItem::Create(CElement* parent)
{
    auto* item = new (std::nothrow) CIconItem(parent);
    if (item != nullptr && (item->GetElement() == nullptr || item->m_overlay == nullptr)) {
        item->Release();
        return nullptr;
    }
    return item;
}

CIconItem::CIconItem(CElement* parent) : CNodeWidget(parent)
{
    if (GetInnerElement() == nullptr) {
        return;
    }
    m_icon = CElement::Create(GetInnerElement());
    m_overlay = m_icon != nullptr ? CElement::Create(GetInnerElement()) : nullptr;
    if (m_overlay != nullptr) {
        m_overlay->SetVisible(false);
    }
}

void CIconItem::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    m_looks.Take(list);
    m_hoverImages = m_looks.Background(LOOK_HOVER).IsSet();
    OnWidthChanged();
    OnHeightChanged();
    ApplyImages();
}

void CIconItem::OnWidthChanged()
{
    CNodeWidget::OnWidthChanged();
    if (m_overlay != nullptr) {
        m_icon->SetWidth(GetInnerElement()->GetWidth());
        m_overlay->SetWidth(GetInnerElement()->GetWidth());
    }
}

void CIconItem::OnHeightChanged()
{
    CNodeWidget::OnHeightChanged();
    if (m_overlay != nullptr) {
        m_icon->SetHeight(GetInnerElement()->GetHeight());
        m_overlay->SetHeight(GetInnerElement()->GetHeight());
    }
}

void CIconItem::SetAlternate(bool on)
{
    m_alternate = on;
    ApplyImages();
}

void CIconItem::SetDimmed(bool on)
{
    m_dimmed = on;
    ApplyImages();
}

void CIconItem::Show(CElement* element, WIDGET_LOOK look, uint16_t& shown)
{
    const LOOK_IMAGE& image = m_looks.Background(look);
    shown = image.Index;
    if (image.IsSet()) {
        image.LoadInto(element);
    }
}

// Normal 372, focused and hover 373, alternate 375, alternate hover 376; in the alternate look a
// focused icon carries the focused image over it.
void CIconItem::ApplyImages()
{
    if (m_overlay == nullptr) {
        return;
    }
    bool overlay = false;
    WIDGET_LOOK icon = m_alternate ? LOOK_HOVER : LOOK_NORMAL;
    if (GetState() == STATE_INACTIVE || m_dimmed) {
        icon = m_alternate ? LOOK_HOVER : LOOK_NORMAL;
    } else if (IsHovered() && m_hoverImages) {
        icon = m_alternate ? LOOK_HOVER_FOCUSED : LOOK_FOCUSED;
    } else if (IsFocused()) {
        icon = m_alternate ? LOOK_HOVER : LOOK_FOCUSED;
        overlay = m_alternate;
    }
    Show(m_icon, icon, m_iconIndex);
    m_overlayIndex = 0;
    if (overlay) {
        Show(m_overlay, LOOK_FOCUSED, m_overlayIndex);
    }
    m_overlay->SetVisible(overlay);
    GetElement()->Invalidate();
}

void CIconItem::Activate()
{
    CRef<CWidget> hold(this);
    CElementRef keepElement(GetElement());
    if (GetElement()->IsFocusable()) {
        SendEvent(GUI_EVENT_ACTIVATE, nullptr);
    }
    ApplyImages();
}

void CIconItem::SetState(uint32_t state)
{
    CNodeWidget::SetState(state);
    if (state != STATE_HIDDEN) {
        ApplyImages();
    }
}

void CIconItem::OnClick(int32_t, int32_t, uint32_t, CElement*)
{
    if (GetState() == STATE_ACTIVE) {
        Activate();
    }
}

bool CIconItem::OnNavigate(uint32_t action)
{
    if (action == ACTION_ENTER) {
        Activate();
        return true;
    }
    return CNodeWidget::OnNavigate(action);
}

void CIconItem::OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (GetState() != STATE_ACTIVE || IsHovered()) {
        return;
    }
    CNodeWidget::OnPointerEnter(x, y, buttons, target);
    ApplyImages();
}

void CIconItem::OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (GetState() != STATE_ACTIVE) {
        return;
    }
    CNodeWidget::OnPointerLeave(x, y, buttons, target);
    ApplyImages();
}

void CIconItem::OnFocus()
{
    CNodeWidget::OnFocus();
    ApplyImages();
}

void CIconItem::OnBlur()
{
    CNodeWidget::OnBlur();
    ApplyImages();
}
