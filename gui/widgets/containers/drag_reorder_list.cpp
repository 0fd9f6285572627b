#include "gui/widgets/containers/drag_reorder_list.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "gui/framework/widget.h"

namespace {

constexpr uint64_t WATCHED = WATCH_X_CHANGED | WATCH_Y_CHANGED | WATCH_MARKED_FOR_LAYOUT;

CElementWidget* WidgetOf(const CElement* element)
{
    // Every delegate that the factory makes is an element widget.
    return static_cast<CElementWidget*>(element->GetDelegate());
}

} // namespace

CDragReorderList* CDragReorderList::Create()
{
    return new (std::nothrow) CDragReorderList();
}

void CDragReorderList::Release()
{
    if (--m_referenceCount == 0) {
        delete this;
    }
}

void CDragReorderList::SetAlong(CElement* e, int32_t value) const
{
    if (Along(e) != value) {
        m_axis == REORDER_VERTICAL ? e->SetY(value) : e->SetX(value);
    }
}

void CDragReorderList::SetAcross(CElement* e, int32_t value) const
{
    if (Across(e) != value) {
        m_axis == REORDER_VERTICAL ? e->SetX(value) : e->SetY(value);
    }
}

void CDragReorderList::Layout(CElement* element)
{
    if (element == nullptr || m_tracking) {
        return;
    }
    m_tracking = true;
    m_parent = element;
    int32_t position = m_startOffset;
    for (CElement* c = element->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
        if (c->IsVisible()) {
            SetAlong(c, position);
            position += Length(c) + m_spacing;
        }
    }
    const CElement* first = element->GetFirstChild();
    const CElement* last = element->GetLastChild();
    const int32_t start = first != nullptr && first->IsVisible() ? Along(first) : 0;
    const int32_t end = last != nullptr && last->IsVisible() ? Along(last) + Length(last) : 0;
    m_extent = start == end ? 0 : end + 2 * m_startOffset - start;
    if (m_dragged != nullptr) {
        m_homeAlong = Along(m_dragged);
        m_homeAcross = Across(m_dragged);
    }
    m_tracking = false;
    if (m_owner != nullptr) {
        m_owner->OnItemsLaidOut();
    }
}

void CDragReorderList::ChildAdded(CElement* element, CElement* child)
{
    if (child == nullptr || std::find(m_items.begin(), m_items.end(), child) != m_items.end()) {
        return;
    }
    child->SetAcceptsPointer(true);
    child->SetNoParentNotification(true);
    if (CElementWidget* widget = WidgetOf(child)) {
        widget->SetDragEnabled(true);
        widget->DragTracker().Mode = TRACK_BOTH;
    }
    m_items.push_back(child);
    Layout(element);
    m_dragged = child;
    m_homeAlong = Along(child);
    m_homeAcross = Across(child);
    child->AddWatcher(this, WATCHED);
}

// The item leaves the list and the count with it, so that the order names only live items.
void CDragReorderList::ChildRemoved(CElement* element, CElement* child)
{
    std::erase(m_items, child);
    if (m_dragged == child) {
        m_dragged = nullptr;
    }
    if (child != nullptr) {
        child->RemoveWatcher(this);
        child->SetNoParentNotification(false);
        if (CElementWidget* widget = WidgetOf(child)) {
            widget->SetDragEnabled(false);
        }
    }
    Layout(element);
}

void CDragReorderList::Notify(CElement* element, uint64_t bits)
{
    if (m_tracking || m_parent == nullptr || element->GetParent() != m_parent) {
        return;
    }
    m_tracking = true;
    if ((bits & WATCH_MARKED_FOR_LAYOUT) != 0) {
        TrackFront(element);
    }
    if (element == m_dragged) {
        TrackMove(element);
    }
    m_tracking = false;
}

// The item in front is the one the user picked up.
void CDragReorderList::TrackFront(CElement* element)
{
    CElement* front = m_parent->GetLastChild();
    while (front != nullptr && !front->IsVisible()) {
        front = front->GetPreviousSibling();
    }
    if (front == nullptr || front != element) {
        return;
    }
    if (front != m_dragged) {
        m_dragged = front;
        m_homeAlong = Along(front);
        m_homeAcross = Across(front);
    }
    m_swapped = false;
    if (m_owner != nullptr) {
        m_owner->OnItemPickedUp();
    }
}

void CDragReorderList::TrackMove(CElement* dragged)
{
    SetAcross(dragged, m_homeAcross);
    const int32_t length = Length(dragged);
    const int32_t lowest = m_startOffset;
    const int32_t highest = std::max(m_extent - m_startOffset - length, lowest);
    const int32_t at = Along(dragged);
    if (at < lowest) {
        SetAlong(dragged, lowest);
    } else if (at > highest) {
        SetAlong(dragged, highest);
    } else if (at < m_homeAlong + length / 2) {
        if (m_homeAlong >= at + length / 2) {
            Swap(dragged, false, at);
        }
    } else {
        Swap(dragged, true, at + length);
    }
}

// One neighbour per move: the first whose middle the dragged item's edge has passed takes the
// dragged item's place, and the dragged item's home becomes the neighbour's old place.
bool CDragReorderList::Swap(CElement* dragged, bool forwards, int32_t edge)
{
    for (CElement* c = m_parent->GetFirstChild(); c != nullptr && c != dragged; c = c->GetNextSibling()) {
        if (!c->IsVisible()) {
            continue;
        }
        const int32_t middle = Along(c) + Length(c) / 2;
        const bool passed =
            forwards ? Along(c) > m_homeAlong && middle <= edge : Along(c) < m_homeAlong && middle >= edge;
        if (!passed) {
            continue;
        }
        const int32_t old = Along(c);
        // The neighbour moves into the gap the dragged item leaves, on the side it came from.
        SetAlong(c, forwards ? m_homeAlong : m_homeAlong + Length(dragged) - Length(c));
        m_homeAlong = forwards ? old + Length(c) - Length(dragged) : old;
        m_swapped = true;
        return true;
    }
    return false;
}

std::vector<CElement*> CDragReorderList::ItemsInPlaceOrder(CElement* element) const
{
    std::vector<CElement*> items;
    for (CElement* c = element->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
        if (std::find(m_items.begin(), m_items.end(), c) != m_items.end()) {
            items.push_back(c);
        }
    }
    std::stable_sort(items.begin(), items.end(),
                     [this](const CElement* a, const CElement* b) { return Along(a) < Along(b); });
    return items;
}

std::vector<CElement*> CDragReorderList::Drop(CElement* element)
{
    if (element == nullptr) {
        return {};
    }
    m_tracking = true;
    if (m_dragged != nullptr) {
        SetAlong(m_dragged, m_homeAlong);
        SetAcross(m_dragged, m_homeAcross);
    }
    m_swapped = false;
    m_tracking = false;
    std::vector<CElement*> order = ItemsInPlaceOrder(element);
    for (CElement* item : order) {
        element->MoveChildToEnd(item);
    }
    Layout(element);
    return order;
}
