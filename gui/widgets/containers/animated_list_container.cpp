#include "gui/widgets/containers/animated_list_container.h"

#include <new>

#include "gui/framework/clock.h"
#include "gui/framework/event_context.h"
#include "gui/framework/focus_manager.h"
#include "gui/widgets/looks/state_looks.h"

CAnimatedListContainer* CAnimatedListContainer::Create(CElement* parent)
{
    auto* list = new (std::nothrow) CAnimatedListContainer(parent);
    if (list != nullptr && (list->GetElement() == nullptr || list->m_content == nullptr)) {
        list->Release();
        return nullptr;
    }
    return list;
}

CAnimatedListContainer::CAnimatedListContainer(CElement* parent) : CNodeWidget(parent)
{
    if (GetInnerElement() == nullptr) {
        return;
    }
    m_content = CElement::Create(GetInnerElement());
    if (m_content == nullptr) {
        return;
    }
    m_content->SetVisible(false);
    m_layout = CStackLayout::Create(STACK_HORIZONTAL);
    if (m_layout != nullptr) {
        m_content->SetLayoutObserver(m_layout);
        m_layout->Release();
    }
    m_slide.SetDuration(SLIDE_MS);
    m_slide.SetEasing(EaseCubic);
    m_slide.SetListener(&m_slideListener, 0);
    GetElement()->SetAcceptsPointer(true);
    GetElement()->SetVisible(true);
}

CAnimatedListContainer::~CAnimatedListContainer()
{
    m_slide.Detach();
}

void CAnimatedListContainer::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    if (m_layout == nullptr) {
        return;
    }
    bool vertical = false;
    CStateLooks looks;
    looks.Take(list);
    for (const GUI_PROPERTY* p = list; p != nullptr; p = p->Next) {
        if (p->Id == ATTRIBUTE_VERTICAL_STACK) {
            vertical = p->ReadUint32() == 0;
            m_layout->SetAxis(vertical ? STACK_VERTICAL : STACK_HORIZONTAL);
        }
    }
    const auto scale = [vertical](int32_t measure) {
        return vertical ? ScaleVertical(measure) : ScaleHorizontal(measure);
    };
    if (const GUI_PROPERTY* start = FindProperty(list, ATTRIBUTE_START_OFFSET)) {
        m_layout->SetStartOffset(scale(static_cast<int32_t>(start->ReadUint32())));
    }
    if (const GUI_PROPERTY* spacing = FindProperty(list, ATTRIBUTE_SPACING)) {
        m_layout->SetSpacing(scale(static_cast<int32_t>(spacing->ReadUint32())));
    }
    if (looks.Background(LOOK_NORMAL).IsSet()) {
        looks.Background(LOOK_NORMAL).LoadInto(m_content);
    }
    m_layout->Layout(m_content);
}

void CAnimatedListContainer::OnWidthChanged()
{
    CNodeWidget::OnWidthChanged();
    if (m_content != nullptr) {
        m_content->SetWidth(GetInnerElement()->GetWidth());
    }
}

void CAnimatedListContainer::OnHeightChanged()
{
    CNodeWidget::OnHeightChanged();
    if (m_content != nullptr) {
        m_content->SetHeight(GetInnerElement()->GetHeight());
    }
}

void CAnimatedListContainer::RegisterChildren(bool enabled)
{
    for (CElement* c = m_content->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
        RegisterFocusable(GetEventContext(), c, enabled);
    }
}

void CAnimatedListContainer::StartSlide(bool in)
{
    const int32_t width = GetElement()->GetWidth();
    m_fromX = in ? m_homeX + width : m_homeX;
    m_toX = in ? m_homeX : m_homeX + width;
    m_slidingIn = in;
    m_sliding = true;
    m_shown = in;
    m_slide.Start(GetMilliseconds());
    RegisterChildren(in);
}

void CAnimatedListContainer::OnPointerEnter(int32_t x, int32_t y, uint32_t, CElement*)
{
    if (m_sliding || m_shown || m_content == nullptr) {
        return;
    }
    if (x < GetElement()->GetWidth() - CORNER || y > CORNER) {
        return;
    }
    if (m_firstTime) {
        m_homeX = GetElement()->GetX();
        m_homeY = GetElement()->GetY();
        m_firstTime = false;
    }
    StartSlide(true);
}

void CAnimatedListContainer::OnPointerLeave(int32_t x, int32_t, uint32_t, CElement*)
{
    if (m_sliding || !m_shown) {
        return;
    }
    if (x + GetElement()->GetScreenX() < m_homeX) {
        StartSlide(false);
    }
}

void CAnimatedListContainer::SlideStep(double progress)
{
    CElement* element = GetElement();
    element->SetX(m_fromX + static_cast<int32_t>((m_toX - m_fromX) * progress));
    element->SetY(m_homeY);
    element->SetVisible(true);
    m_content->SetVisible(true);
}

// After sliding out only the content hides: the panel's own area stays a pointer target, so that
// touching its corner again brings it back.
void CAnimatedListContainer::SlideEnd()
{
    GetElement()->SetX(m_homeX);
    GetElement()->SetY(m_homeY);
    m_sliding = false;
    if (!m_slidingIn) {
        m_content->SetVisible(false);
    }
}

bool CAnimatedListContainer::OnNavigate(uint32_t action)
{
    CElement* remembered = GetElement()->GetFocusedChild();
    if (remembered == nullptr || (action != ACTION_UP && action != ACTION_DOWN)) {
        return false;
    }
    CElement* target = action == ACTION_UP ? GetElement()->FindPrevFocusable(remembered->GetPreviousSibling())
                                           : GetElement()->FindNextFocusable(remembered->GetNextSibling());
    if (target == nullptr) {
        return false;
    }
    SetFocus(GetEventContext(), target);
    return true;
}

void CAnimatedListContainer::RememberFocus()
{
    TakeOverFocus(GetElement(), m_content);
    GetElement()->UpdateFocusPath();
}

void CAnimatedListContainer::OnNotify(uint32_t code)
{
    if (GetElement() == nullptr || m_content == nullptr) {
        return;
    }
    CElementRef hold(GetElement());
    if (code == NOTIFY_NAV_UP) {
        OnNavigate(ACTION_UP);
    } else if (code == NOTIFY_NAV_DOWN) {
        OnNavigate(ACTION_DOWN);
    } else if (code == NOTIFY_FOCUS) {
        RememberFocus();
    } else {
        GetElement()->PostNotification(code);
    }
}
