#include "gui/widgets/containers/vertical_list_container.h"

#include <algorithm>
#include <new>

#include "gui/framework/compositor.h"
#include "gui/framework/event_context.h"
#include "gui/framework/focus_manager.h"

namespace {

constexpr int32_t AXIS_VERTICAL = 0;
constexpr int32_t ALIGN_ROW_AT_TOP = 1;
constexpr int32_t ALIGN_ROW_AT_BOTTOM = 2;

int32_t Bottom(const CElement* e)
{
    return e->GetScreenY() + e->GetHeight();
}

} // namespace

CVerticalListContainer* CVerticalListContainer::Create(CElement* parent)
{
    auto* list = new (std::nothrow) CVerticalListContainer(parent);
    if (list != nullptr && (list->GetElement() == nullptr || list->m_content == nullptr)) {
        list->Release();
        return nullptr;
    }
    return list;
}

CVerticalListContainer::CVerticalListContainer(CElement* parent) : CNodeWidget(parent)
{
    SetClassInfo(&VERTICAL_LIST_CONTAINER_CLASS);
    if (GetInnerElement() == nullptr) {
        return;
    }
    m_scroller = CListScroller::Create(GetInnerElement(), TRACK_VERTICAL);
    if (m_scroller == nullptr) {
        return;
    }
    m_content = CElement::Create(m_scroller->GetElement());
    if (m_content == nullptr) {
        return;
    }
    m_content->SetAutoSizeHeightOnly(true);
    m_content->SetAutoSizeBoth(false);
    m_scroller->Attach(m_content);
    m_layout = CStackLayout::Create(STACK_VERTICAL);
    if (m_layout != nullptr) {
        m_content->SetLayoutObserver(m_layout);
        m_layout->Release();
    }
}

void CVerticalListContainer::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    if (m_layout == nullptr) {
        return;
    }
    if (const GUI_PROPERTY* start = FindProperty(list, ATTRIBUTE_START_OFFSET)) {
        m_layout->SetStartOffset(ScaleHorizontal(static_cast<int32_t>(start->ReadUint32())));
    }
    if (const GUI_PROPERTY* spacing = FindProperty(list, ATTRIBUTE_SPACING)) {
        m_spacing = static_cast<int32_t>(spacing->ReadUint32());
        m_layout->SetSpacing(ScaleHorizontal(m_spacing));
    }
    m_layout->Layout(m_content);
}

void CVerticalListContainer::OnWidthChanged()
{
    CNodeWidget::OnWidthChanged();
    if (m_scroller == nullptr || GetInnerElement() == nullptr) {
        return;
    }
    const int32_t width = GetInnerElement()->GetWidth();
    if (m_content != nullptr && !m_content->GetAutoSizeBoth() && !m_content->GetAutoSizeWidthOnly()) {
        m_content->SetWidth(width);
    }
    m_scroller->GetElement()->SetWidth(width);
}

void CVerticalListContainer::OnHeightChanged()
{
    CNodeWidget::OnHeightChanged();
    if (m_scroller == nullptr || GetInnerElement() == nullptr) {
        return;
    }
    const int32_t height = GetInnerElement()->GetHeight();
    if (m_content != nullptr && !m_content->GetAutoSizeBoth() && !m_content->GetAutoSizeHeightOnly()) {
        m_content->SetHeight(height);
    }
    m_scroller->GetElement()->SetHeight(height);
}

bool CVerticalListContainer::LiesInContent(const CElement* element) const
{
    return element != nullptr && m_content != nullptr && m_content->IsAncestorOf(element);
}

void CVerticalListContainer::ScrollToRow(CElement* row, int32_t margin, int32_t align)
{
    AnimateScrollTo(m_content, row, GetInnerElement(), margin, AXIS_VERTICAL, align);
}

void CVerticalListContainer::FocusRow(CElement* row)
{
    SetFocus(GetEventContext(), row);
}

void CVerticalListContainer::StepRow(bool down)
{
    CElement* remembered = GetRememberedRow();
    if (remembered == nullptr) {
        return;
    }
    CElement* found = down ? GetElement()->FindNextFocusable(remembered->GetNextSibling())
                           : GetElement()->FindPrevFocusable(remembered->GetPreviousSibling());
    if (found == nullptr) {
        JumpToEnd(down, false);
        return;
    }
    const CElement* inner = GetInnerElement();
    if (LiesInContent(found)) {
        const int32_t margin = ScaleVertical(m_spacing);
        if (!down && found->GetScreenY() < inner->GetScreenY()) {
            ScrollToRow(found, margin, ALIGN_ROW_AT_TOP);
        } else if (down && Bottom(found) > Bottom(inner)) {
            ScrollToRow(found, margin, ALIGN_ROW_AT_BOTTOM);
        }
    }
    FocusRow(found);
}

void CVerticalListContainer::JumpToEnd(bool end, bool keepFocus)
{
    CElement* row = end ? m_content->GetLastChild() : m_content->GetFirstChild();
    while (row != nullptr && !row->IsVisible()) {
        row = end ? row->GetPreviousSibling() : row->GetNextSibling();
    }
    if (row == nullptr) {
        return;
    }
    if (m_content->GetHeight() > GetInnerElement()->GetHeight()) {
        ScrollToRow(row, ScaleHorizontal(m_spacing), end ? ALIGN_ROW_AT_BOTTOM : ALIGN_ROW_AT_TOP);
    }
    CElement* target = end ? m_content->FindPrevFocusable(row) : m_content->FindNextFocusable(row);
    if (target == nullptr) {
        return;
    }
    if (!keepFocus) {
        FocusRow(target);
        return;
    }
    // The containers above remember the row while the focus stays where it is.
    if (CWidget* widget = target->GetDelegate()) {
        CRef<CWidget> hold(widget);
        widget->OnFocus();
        widget->OnBlur();
    }
}

void CVerticalListContainer::FocusFirstInView()
{
    const CElement* outer = GetElement();
    const int32_t top = outer->GetScreenY();
    const int32_t bottom = Bottom(outer);
    for (CElement* child = m_content->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        CElement* found = m_content->FindNextFocusable(child);
        if (found != nullptr && found->GetScreenY() > top && found->GetScreenY() < bottom) {
            FocusRow(found);
            return;
        }
    }
}

void CVerticalListContainer::PageDown()
{
    const CElement* outer = GetElement();
    if (m_content->GetHeight() < outer->GetHeight()) {
        return;
    }
    int32_t page = outer->GetHeight();
    for (CElement* child = m_content->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->GetScreenY() > Bottom(outer)) {
            break;
        }
        if (Bottom(child) > Bottom(outer)) {
            page = child->GetScreenY() - outer->GetScreenY();
            break;
        }
    }
    const int32_t remaining = m_content->GetHeight() + m_content->GetY() - page;
    if (remaining <= 0) {
        return;
    }
    const int32_t move = remaining > page ? page : m_content->GetHeight() + m_content->GetY() - outer->GetHeight();
    m_content->SetY(m_content->GetY() - move);
    FocusFirstInView();
}

void CVerticalListContainer::PageUp()
{
    const CElement* outer = GetElement();
    if (m_content->GetHeight() < outer->GetHeight()) {
        return;
    }
    int32_t page = outer->GetHeight();
    for (CElement* child = m_content->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->GetScreenY() >= outer->GetScreenY()) {
            break;
        }
        if (Bottom(child) > outer->GetScreenY()) {
            page = outer->GetHeight() - (Bottom(child) - outer->GetScreenY());
            break;
        }
    }
    const int32_t move = std::min(page, -m_content->GetY());
    if (move <= 0) {
        return;
    }
    m_content->SetY(m_content->GetY() + move);
    FocusFirstInView();
}

bool CVerticalListContainer::OnNavigate(uint32_t action)
{
    if (m_content == nullptr) {
        return false;
    }
    CRef<CWidget> hold(this);
    switch (action) {
    case ACTION_UP:
        StepRow(false);
        return true;
    case ACTION_DOWN:
        StepRow(true);
        return true;
    case ACTION_HOME:
        JumpToEnd(false, false);
        return true;
    case ACTION_END:
        JumpToEnd(true, false);
        return true;
    case ACTION_REMEMBER_LAST:
        JumpToEnd(true, true);
        return true;
    case ACTION_PAGE_DOWN:
        PageDown();
        return true;
    case ACTION_PAGE_UP:
        PageUp();
        return true;
    default:
        return false;
    }
}

void CVerticalListContainer::ScrollFocusIntoView()
{
    CElement* focused = gFocusedElement;
    if (!LiesInContent(focused)) {
        return;
    }
    const CElement* inner = GetInnerElement();
    const int32_t margin = ScaleVertical(m_spacing);
    if (Bottom(focused) > Bottom(inner)) {
        ScrollTo(m_content, focused, GetInnerElement(), margin, ALIGN_ROW_AT_BOTTOM);
    } else if (focused->GetScreenY() < inner->GetScreenY()) {
        ScrollTo(m_content, focused, GetInnerElement(), margin, ALIGN_ROW_AT_TOP);
    }
}

void CVerticalListContainer::RememberFocus()
{
    TakeOverFocus(GetElement(), m_content);
    GetElement()->UpdateFocusPath();
}

void CVerticalListContainer::ReorderParent()
{
    CElement* parent = GetElement()->GetParent();
    // A page's element has no layout object: then there is nothing to re-order.
    if (parent != nullptr) {
        if (CStackLayout* layout = CStackLayout::FromObserver(parent->GetLayoutObserver())) {
            layout->Reorder(parent);
        }
    }
    GetElement()->PostNotification(NOTIFY_CHILDREN_CHANGED);
    GetCompositor().RequestLayout(GetElement());
}

void CVerticalListContainer::OnNotify(uint32_t code)
{
    if (GetElement() == nullptr || m_content == nullptr) {
        return;
    }
    CElementRef hold(GetElement());
    switch (code) {
    case NOTIFY_CHILDREN_CHANGED:
        ReorderParent();
        return;
    case NOTIFY_NAV_UP:
        OnNavigate(ACTION_UP);
        return;
    case NOTIFY_NAV_DOWN:
        OnNavigate(ACTION_DOWN);
        return;
    case NOTIFY_NAV_PAGE_UP:
        OnNavigate(ACTION_PAGE_UP);
        return;
    case NOTIFY_NAV_PAGE_DOWN:
        OnNavigate(ACTION_PAGE_DOWN);
        return;
    case NOTIFY_NAV_HOME:
        OnNavigate(ACTION_HOME);
        return;
    case NOTIFY_NAV_END:
        OnNavigate(ACTION_END);
        return;
    case NOTIFY_FOCUS_MOVED:
        ScrollFocusIntoView();
        return;
    case NOTIFY_FOCUS:
        // The focus may come from outside the list (the page's own moves, the pointer): the row it
        // lands on comes into view as well.
        ScrollFocusIntoView();
        RememberFocus();
        return;
    case NOTIFY_BLUR:
        return;
    default:
        GetElement()->PostNotification(code);
        return;
    }
}
