/*
 * Stacks a tree node's visible children under one another at a fixed indent, measures them and
 * tells the owner after the pass. Additions and removals update m_children and lay the element out
 * again; Reorder relinks the element's children in that list's order. A static list of live
 * layouts lets FromObserver recognise one by its address.
 */
#include "gui/widgets/containers/tree_layout.h"

#include <algorithm>
#include <new>

namespace {

std::vector<CTreeLayout*>& LiveLayouts()
{
    static std::vector<CTreeLayout*> live;
    return live;
}

} // namespace

CTreeLayout::CTreeLayout(ITreeLayoutOwner* owner) : m_owner(owner)
{
    LiveLayouts().push_back(this);
}

CTreeLayout::~CTreeLayout()
{
    std::erase(LiveLayouts(), this);
}

CTreeLayout* CTreeLayout::Create(ITreeLayoutOwner* owner)
{
    return new (std::nothrow) CTreeLayout(owner);
}

CTreeLayout* CTreeLayout::FromObserver(ILayoutObserver* observer)
{
    for (CTreeLayout* layout : LiveLayouts()) {
        if (static_cast<ILayoutObserver*>(layout) == observer) {
            return layout;
        }
    }
    return nullptr;
}

void CTreeLayout::Release()
{
    if (--m_referenceCount == 0) {
        delete this;
    }
}

void CTreeLayout::Layout(CElement* element)
{
    // A call made while the children are being placed is dropped, so that SetX and SetY cannot
    // nest passes.
    if (element == nullptr || m_inLayout) {
        return;
    }
    m_inLayout = true;
    int32_t y = m_topOffset;
    int32_t top = 0;
    int32_t bottom = 0;
    bool any = false;
    for (CElement* c = element->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
        if (!c->IsVisible() || c->GetNoParentNotification()) {
            continue;
        }
        if (c->GetX() != m_leftInset + INDENT) {
            c->SetX(m_leftInset + INDENT);
        }
        if (c->GetY() != y) {
            c->SetY(y);
        }
        top = any ? std::min(top, y) : y;
        bottom = any ? std::max(bottom, y + c->GetHeight()) : y + c->GetHeight();
        any = true;
        y += c->GetHeight() + m_spacing;
    }
    // With top offset 4, spacing 2 and heights 24 and 30, the children stand at 4 and 30, so the
    // extent is 60 - 4 + 8 = 64. With no visible child it is 0, without the offsets.
    m_extent = top != bottom ? bottom - top + 2 * m_topOffset : bottom - top;
    m_inLayout = false;
    // The flag is already cleared, so the owner can ask for another pass from inside this call.
    if (m_owner != nullptr) {
        m_owner->OnTreeLaidOut();
    }
}

void CTreeLayout::ChildAdded(CElement* element, CElement* child)
{
    Append(child);
    Layout(element);
}

void CTreeLayout::ChildRemoved(CElement* element, CElement* child)
{
    std::erase(m_children, child);
    Layout(element);
}

void CTreeLayout::Append(CElement* child)
{
    if (child != nullptr && std::find(m_children.begin(), m_children.end(), child) == m_children.end()) {
        m_children.push_back(child);
    }
}

void CTreeLayout::Reorder(CElement* element)
{
    if (element == nullptr) {
        return;
    }
    for (CElement* child : m_children) {
        element->MoveChildToEnd(child);
    }
    Layout(element);
}

int32_t CTreeLayout::IndexOf(const CElement* child) const
{
    const auto found = std::find(m_children.begin(), m_children.end(), child);
    return found == m_children.end() ? -1 : static_cast<int32_t>(found - m_children.begin());
}
