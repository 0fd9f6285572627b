/*
 * Places an element's visible children one after another along an axis and records the extent.
 * Layout is called directly or, through ILayoutObserver, when the element or its children change;
 * Reorder first relinks the children in the order of m_children. Each layout is in a static list
 * from its constructor to its destructor, and FromObserver searches that list. The object deletes
 * itself when its last reference is released.
 */
#include "gui/widgets/containers/stack_layout.h"

#include <algorithm>
#include <new>

namespace {

// The live stack layouts, so that a layout object met in the tree can be recognised without type
// information at run time.
std::vector<CStackLayout*>& LiveLayouts()
{
    static std::vector<CStackLayout*> live;
    return live;
}

} // namespace

CStackLayout::CStackLayout(int32_t axis) : m_axis(axis)
{
    m_children.reserve(CAPACITY_STEP + 1);
    LiveLayouts().push_back(this);
}

CStackLayout::~CStackLayout()
{
    std::erase(LiveLayouts(), this);
}

CStackLayout* CStackLayout::FromObserver(ILayoutObserver* observer)
{
    // Compares addresses and never uses the observer, so null or another kind of layout simply
    // gives null.
    for (CStackLayout* layout : LiveLayouts()) {
        if (static_cast<ILayoutObserver*>(layout) == observer) {
            return layout;
        }
    }
    return nullptr;
}

CStackLayout* CStackLayout::Create(int32_t axis)
{
    return new (std::nothrow) CStackLayout(axis);
}

void CStackLayout::Release()
{
    if (--m_referenceCount == 0) {
        delete this;
    }
}

void CStackLayout::Layout(CElement* element)
{
    if (element == nullptr) {
        return;
    }
    // Placing a child tells the parent, which asks for a layout again: run the pass once more
    // instead of nesting it.
    if (m_inLayout) {
        m_layoutAgain = true;
        return;
    }
    m_inLayout = true;
    // The limit ends a layout whose children keep asking for another pass.
    constexpr int32_t MAX_PASSES = 4;
    for (int32_t pass = 0; pass < MAX_PASSES; ++pass) {
        m_layoutAgain = false;
        // With start offset 10, spacing 5 and heights 20 and 30, the children land at 10 and 35
        // and the extent is 70, the gap after the last child included.
        int32_t position = m_startOffset;
        for (CElement* c = element->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
            if (!c->IsVisible() || c->GetNoParentNotification()) {
                continue;
            }
            if (m_axis == STACK_VERTICAL) {
                if (c->GetY() != position) {
                    c->SetY(position);
                }
                position += c->GetHeight();
            } else {
                if (c->GetX() != position) {
                    c->SetX(position);
                }
                position += c->GetWidth();
            }
            position += m_spacing;
        }
        m_extent = position;
        if (!m_layoutAgain) {
            break;
        }
    }
    m_inLayout = false;
}

void CStackLayout::ChildAdded(CElement* element, CElement* child)
{
    Append(child);
    Layout(element);
}

void CStackLayout::ChildRemoved(CElement* element, CElement* child)
{
    std::erase(m_children, child);
    Layout(element);
}

void CStackLayout::Append(CElement* child)
{
    // A child listed twice would be relinked twice, so a repeat is ignored.
    if (child == nullptr || std::find(m_children.begin(), m_children.end(), child) != m_children.end()) {
        return;
    }
    if (m_children.size() == m_children.capacity()) {
        m_children.reserve(m_children.capacity() + CAPACITY_STEP);
    }
    m_children.push_back(child);
}

void CStackLayout::Reorder(CElement* element)
{
    if (element == nullptr) {
        return;
    }
    for (CElement* child : m_children) {
        element->MoveChildToEnd(child);
    }
    Layout(element);
}
