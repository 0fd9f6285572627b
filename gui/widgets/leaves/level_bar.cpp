#include "gui/widgets/leaves/level_bar.h"

#include <algorithm>
#include <cstring>
#include <new>

CLevelBar* CLevelBar::Create(CElement* parent)
{
    auto* bar = new (std::nothrow) CLevelBar(parent);
    if (bar != nullptr && (bar->GetElement() == nullptr || bar->m_bar == nullptr)) {
        bar->Release();
        return nullptr;
    }
    return bar;
}

CLevelBar::CLevelBar(CElement* parent) : CNodeWidget(parent)
{
    if (GetInnerElement() == nullptr) {
        return;
    }
    m_bar = CElement::Create(GetInnerElement());
    if (m_bar == nullptr) {
        return;
    }
    m_bar->SetX(BAR_INSET);
    m_bar->SetY(BAR_INSET);
    m_bar->SetWidth(2 * BAR_INSET);
    m_bar->SetVisible(true);
    GetElement()->SetBackgroundColour(BOX_COLOUR);
}

void CLevelBar::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    if (const ARGB colour = GetAttribute(ATTRIBUTE_BACKGROUND); colour != 0) {
        m_bar->SetBackgroundColour(colour);
    }
}

void CLevelBar::SetItems(std::span<const uint8_t> value, uint32_t maximum)
{
    int32_t number = 0;
    if (value.size() < sizeof(number)) {
        return;
    }
    std::memcpy(&number, value.data(), sizeof(number));
    m_bar->SetVisible(true);
    // The value is kept inside 0..maximum and scaled in 64 bits, so that no reading draws outside the
    // box or wraps round.
    const int64_t limit = maximum != 0 ? maximum : DEFAULT_MAXIMUM;
    const int64_t clamped = std::clamp<int64_t>(number, 0, limit);
    constexpr int64_t PERCENT = 100;
    const int64_t track = std::max<int64_t>(GetElement()->GetWidth() - 2 * BAR_INSET, 0);
    m_bar->SetWidth(static_cast<int32_t>(track * (clamped * PERCENT / limit) / PERCENT));
    m_bar->SetBackgroundColour(LEVEL_COLOUR);
}

void CLevelBar::SetState(uint32_t state)
{
    CNodeWidget::SetState(state);
    GetElement()->SetVisible(state != STATE_HIDDEN);
    if (state == STATE_INACTIVE) {
        if (const ARGB colour = GetAttribute(ATTRIBUTE_BACKGROUND_INACTIVE); colour != 0) {
            m_bar->SetBackgroundColour(colour);
        }
    }
}

void CLevelBar::OnWidthChanged()
{
    CNodeWidget::OnWidthChanged();
    if (m_bar != nullptr) {
        m_bar->SetWidth(GetInnerElement()->GetWidth() - BAR_INSET);
    }
}

void CLevelBar::OnHeightChanged()
{
    CNodeWidget::OnHeightChanged();
    if (m_bar != nullptr) {
        m_bar->SetHeight(GetInnerElement()->GetHeight() - 2 * BAR_INSET);
    }
}
