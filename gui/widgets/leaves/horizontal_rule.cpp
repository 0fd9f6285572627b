#include "gui/widgets/leaves/horizontal_rule.h"

#include <new>

CHorizontalRule* CHorizontalRule::Create(CElement* parent)
{
    auto* rule = new (std::nothrow) CHorizontalRule(parent);
    if (rule != nullptr && (rule->GetElement() == nullptr || rule->m_line == nullptr)) {
        rule->Release();
        return nullptr;
    }
    return rule;
}

CHorizontalRule::CHorizontalRule(CElement* parent) : CNodeWidget(parent)
{
    if (GetInnerElement() == nullptr) {
        return;
    }
    m_line = CEdgeIndicator::Create(GetInnerElement());
    if (m_line == nullptr) {
        return;
    }
    m_line->Kind = EDGE_BAR;
    m_line->Orientation = 0;
    m_line->GetElement()->SetTextColour(DEFAULT_COLOUR);
    m_line->GetElement()->SetHeight(LINE_THICKNESS);
}

void CHorizontalRule::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    const ARGB colour = GetElement()->GetTextColour();
    m_line->GetElement()->SetTextColour(colour != 0 ? colour : DEFAULT_COLOUR);
}

void CHorizontalRule::OnXChanged()
{
    if (m_line != nullptr) {
        m_line->GetElement()->SetX(0);
    }
}

void CHorizontalRule::OnYChanged()
{
    if (m_line != nullptr) {
        m_line->GetElement()->SetY(GetInnerElement()->GetHeight() / 2);
    }
}

void CHorizontalRule::OnWidthChanged()
{
    CNodeWidget::OnWidthChanged();
    if (m_line != nullptr) {
        m_line->GetElement()->SetWidth(GetInnerElement()->GetWidth());
    }
}

void CHorizontalRule::OnHeightChanged()
{
    CNodeWidget::OnHeightChanged();
    if (m_line != nullptr) {
        m_line->GetElement()->SetHeight(LINE_THICKNESS);
        OnYChanged();
    }
}

void CHorizontalRule::SetState(uint32_t state)
{
    CNodeWidget::SetState(state);
    GetElement()->SetVisible(state != STATE_HIDDEN);
}
