#include "gui/widgets/containers/horizontal_list_container.h"

#include <new>

#include "gui/framework/event_context.h"
#include "gui/framework/focus_manager.h"

namespace {

constexpr int32_t AXIS_HORIZONTAL = 1;
constexpr int32_t SCROLL_TO_START = 1;
constexpr int32_t SCROLL_TO_END = 2;

int32_t Right(const CElement* e)
{
    return e->GetScreenX() + e->GetWidth();
}

} // namespace

CHorizontalListContainer* CHorizontalListContainer::Create(CElement* parent)
{
    auto* list = new (std::nothrow) CHorizontalListContainer(parent);
    if (list != nullptr && (list->GetElement() == nullptr || list->m_content == nullptr)) {
        list->Release();
        return nullptr;
    }
    return list;
}

CHorizontalListContainer::CHorizontalListContainer(CElement* parent) : CNodeWidget(parent)
{
    SetClassInfo(&HORIZONTAL_LIST_CONTAINER_CLASS);
    if (GetInnerElement() == nullptr) {
        return;
    }
    m_scroller = CListScroller::Create(GetInnerElement(), TRACK_HORIZONTAL);
    if (m_scroller == nullptr) {
        return;
    }
    m_content = CElement::Create(m_scroller->GetElement());
    if (m_content == nullptr) {
        return;
    }
    m_content->SetAutoSizeWidthOnly(true);
    m_scroller->Attach(m_content);
    m_layout = CStackLayout::Create(STACK_HORIZONTAL);
    if (m_layout != nullptr) {
        m_content->SetLayoutObserver(m_layout);
        m_layout->Release();
    }
}

void CHorizontalListContainer::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    for (const GUI_PROPERTY* p = list; p != nullptr; p = p->Next) {
        if (p->Id == ATTRIBUTE_ACTIVATE_ON_MOVE) {
            m_activateOnMove = p->ReadBool();
        } else if (p->Id == ATTRIBUTE_NO_WRAP) {
            m_noWrap = p->ReadBool();
        } else if (p->Id == ATTRIBUTE_START_OFFSET && m_layout != nullptr) {
            m_layout->SetStartOffset(ScaleHorizontal(static_cast<int32_t>(p->ReadUint32())));
        } else if (p->Id == ATTRIBUTE_SPACING && m_layout != nullptr) {
            m_spacing = static_cast<int32_t>(p->ReadUint32());
            m_layout->SetSpacing(ScaleHorizontal(m_spacing));
        }
    }
    if (m_layout != nullptr) {
        m_layout->Layout(m_content);
    }
}

void CHorizontalListContainer::OnWidthChanged()
{
    CNodeWidget::OnWidthChanged();
    if (m_scroller == nullptr || m_content == nullptr) {
        return;
    }
    const int32_t width = GetInnerElement()->GetWidth();
    if (!m_content->GetAutoSizeWidthOnly() && !m_content->GetAutoSizeBoth()) {
        m_content->SetWidth(width);
    }
    m_scroller->GetElement()->SetWidth(width);
}

void CHorizontalListContainer::OnHeightChanged()
{
    CNodeWidget::OnHeightChanged();
    if (m_scroller == nullptr || m_content == nullptr) {
        return;
    }
    const int32_t height = GetInnerElement()->GetHeight();
    if (!m_content->GetAutoSizeHeightOnly() && !m_content->GetAutoSizeBoth()) {
        m_content->SetHeight(height);
    }
    m_scroller->GetElement()->SetHeight(height);
}

bool CHorizontalListContainer::LiesInContent(const CElement* element) const
{
    return element != nullptr && m_content != nullptr && m_content->IsAncestorOf(element);
}

void CHorizontalListContainer::FocusTarget(CElement* target)
{
    CRef<CWidget> hold(this);
    SetFocus(GetEventContext(), target);
    if (m_activateOnMove) {
        if (CWidget* widget = target->GetDelegate()) {
            CRef<CWidget> keep(widget);
            widget->OnNavigate(ACTION_ENTER);
        }
    }
}

bool CHorizontalListContainer::Step(bool forward)
{
    CElement* remembered = GetElement()->GetFocusedChild();
    CElement* target = nullptr;
    if (remembered != nullptr) {
        target = forward ? GetElement()->FindNextFocusable(remembered->GetNextSibling())
                         : GetElement()->FindPrevFocusable(remembered->GetPreviousSibling());
    }
    bool wrapped = false;
    if (target == nullptr) {
        if (m_noWrap) {
            if (!forward) {
                GetElement()->PostNotification(NOTIFY_NAV_LEFT);
            }
            return false;
        }
        target = forward ? m_content->FindNextFocusable(m_content->GetFirstChild())
                         : m_content->FindPrevFocusable(m_content->GetLastChild());
        wrapped = true;
    }
    if (target == nullptr) {
        return false;
    }
    if (LiesInContent(target)) {
        const CElement* viewport = GetInnerElement();
        // After a wrap the scroll goes the other way.
        const bool towardsStart = forward == wrapped;
        const int32_t offset = ScaleHorizontal(m_spacing);
        if (towardsStart && target->GetScreenX() < viewport->GetScreenX()) {
            AnimateScrollTo(m_content, target, GetInnerElement(), offset, AXIS_HORIZONTAL, SCROLL_TO_START);
        } else if (!towardsStart && Right(target) > Right(viewport)) {
            AnimateScrollTo(m_content, target, GetInnerElement(), offset, AXIS_HORIZONTAL, SCROLL_TO_END);
        }
    }
    FocusTarget(target);
    return true;
}

bool CHorizontalListContainer::JumpToEnd(bool end)
{
    CElement* target = end ? FindLastFocusableIn(m_content) : FindFirstFocusableIn(m_content);
    if (target == nullptr) {
        return false;
    }
    const CElement* viewport = GetInnerElement();
    const int32_t offset = ScaleHorizontal(m_spacing);
    if (!end && m_content->GetFirstChild() != nullptr &&
        m_content->GetFirstChild()->GetScreenX() < viewport->GetScreenX()) {
        AnimateScrollTo(m_content, m_content->GetFirstChild(), GetInnerElement(), offset, AXIS_HORIZONTAL,
                        SCROLL_TO_START);
    } else if (end && LiesInContent(target) && Right(target) > Right(viewport)) {
        AnimateScrollTo(m_content, target, GetInnerElement(), offset, AXIS_HORIZONTAL, SCROLL_TO_END);
    }
    FocusTarget(target);
    return true;
}

bool CHorizontalListContainer::OnNavigate(uint32_t action)
{
    if (m_content == nullptr) {
        return false;
    }
    switch (action) {
    case ACTION_LEFT:
    case ACTION_UP:
        return Step(false);
    case ACTION_RIGHT:
    case ACTION_DOWN:
        return Step(true);
    case ACTION_HOME:
        return JumpToEnd(false);
    case ACTION_END:
        return JumpToEnd(true);
    default:
        return false;
    }
}

void CHorizontalListContainer::RememberFocus()
{
    TakeOverFocus(GetElement(), m_content);
    GetElement()->UpdateFocusPath();
}

void CHorizontalListContainer::OnNotify(uint32_t code)
{
    if (GetElement() == nullptr || m_content == nullptr) {
        return;
    }
    CElementRef hold(GetElement());
    switch (code) {
    case NOTIFY_NAV_LEFT:
        OnNavigate(ACTION_LEFT);
        return;
    case NOTIFY_NAV_RIGHT:
        OnNavigate(ACTION_RIGHT);
        return;
    case NOTIFY_FOCUS:
        RememberFocus();
        return;
    default:
        GetElement()->PostNotification(code);
        return;
    }
}
