#include "gui/pages/advanced_tab_strip.h"

#include <new>

#include "gui/framework/event_context.h"
#include "gui/framework/focus_manager.h"
#include "gui/pages/advanced_forms.h"
#include "gui/pages/palette.h"

CAdvancedTabStrip* CAdvancedTabStrip::Create(CElement* parent)
{
    auto* strip = new (std::nothrow) CAdvancedTabStrip(parent);
    if (strip != nullptr && (strip->GetElement() == nullptr || strip->m_content == nullptr)) {
        strip->Release();
        return nullptr;
    }
    return strip;
}

CAdvancedTabStrip::CAdvancedTabStrip(CElement* parent) : CNodeWidget(parent)
{
    SetClassInfo(&HORIZONTAL_LIST_CONTAINER_CLASS);
    m_horizontalMargin = 0;
    m_verticalMargin = 0;
    CElement* inner = GetInnerElement();
    if (inner == nullptr) {
        return;
    }
    m_mark = CElement::Create(inner);
    m_content = CElement::Create(inner);
    if (m_mark == nullptr || m_content == nullptr) {
        m_content = nullptr;
        return;
    }
    m_mark->SetBackgroundColour(PALETTE_ACCENT);
    m_mark->SetHeight(MARK_HEIGHT);
    m_mark->SetVisible(false);
    m_layout = CStackLayout::Create(STACK_HORIZONTAL);
    if (m_layout != nullptr) {
        m_content->SetLayoutObserver(m_layout);
        m_layout->Release();
    }
}

void CAdvancedTabStrip::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    if (m_layout == nullptr) {
        return;
    }
    if (const GUI_PROPERTY* spacing = FindProperty(list, ATTRIBUTE_SPACING)) {
        m_layout->SetSpacing(ScaleHorizontal(static_cast<int32_t>(spacing->ReadUint32())));
    }
    OnWidthChanged();
    OnHeightChanged();
    m_layout->Layout(m_content);
}

void CAdvancedTabStrip::OnWidthChanged()
{
    CNodeWidget::OnWidthChanged();
    if (m_content != nullptr) {
        m_content->SetWidth(GetInnerElement()->GetWidth());
    }
}

void CAdvancedTabStrip::OnHeightChanged()
{
    CNodeWidget::OnHeightChanged();
    if (m_content != nullptr) {
        m_content->SetHeight(GetInnerElement()->GetHeight());
        PlaceMark();
    }
}

void CAdvancedTabStrip::PlaceMark()
{
    CElement* tab = GetChosenTab();
    if (tab == nullptr || m_mark == nullptr) {
        return;
    }
    const int32_t inset = ScaleHorizontal(MARK_INSET);
    m_mark->SetX(tab->GetX() + inset);
    m_mark->SetWidth(tab->GetWidth() > 2 * inset ? tab->GetWidth() - 2 * inset : tab->GetWidth());
    m_mark->SetY(tab->GetY() + tab->GetHeight() + 1);
    m_mark->SetVisible(true);
    m_mark->BringToFront();
}

void CAdvancedTabStrip::ChooseTab(CElement* tab)
{
    if (m_content == nullptr || tab == nullptr || tab->GetParent() != m_content) {
        return;
    }
    m_content->SetFocusedChild(tab);
    PlaceMark();
}

// The next tab in the direction, wrapping round; focusing it shows its form.
bool CAdvancedTabStrip::Step(bool forward)
{
    CElement* chosen = GetChosenTab();
    if (chosen == nullptr) {
        chosen = forward ? m_content->GetLastChild() : m_content->GetFirstChild();
    }
    if (chosen == nullptr) {
        return false;
    }
    CElement* next = forward ? chosen->GetNextSibling() : chosen->GetPreviousSibling();
    if (next == nullptr) {
        next = forward ? m_content->GetFirstChild() : m_content->GetLastChild();
    }
    if (next == nullptr || next == chosen) {
        return true;
    }
    CElementRef hold(GetElement());
    m_content->SetFocusedChild(next);
    PlaceMark();
    SetFocus(GetEventContext(), next);
    return true;
}

bool CAdvancedTabStrip::OnNavigate(uint32_t action)
{
    switch (action) {
    case ACTION_LEFT:
        return Step(false);
    case ACTION_RIGHT:
        return Step(true);
    default:
        return CNodeWidget::OnNavigate(action);
    }
}

void CAdvancedTabStrip::OnNotify(uint32_t code)
{
    switch (code) {
    case NOTIFY_NAV_LEFT:
    case NOTIFY_NAV_RIGHT:
        (void)Step(code == NOTIFY_NAV_RIGHT);
        return;
    case NOTIFY_NAV_DOWN:
        FocusCurrentFormPage();
        return;
    case NOTIFY_FOCUS: {
        CElement* tab = gFocusedElement;
        while (tab != nullptr && tab->GetParent() != m_content) {
            tab = tab->GetParent();
        }
        if (tab != nullptr) {
            m_content->SetFocusedChild(tab);
            PlaceMark();
        }
        CNodeWidget::OnNotify(code);
        return;
    }
    default:
        CNodeWidget::OnNotify(code);
        return;
    }
}
