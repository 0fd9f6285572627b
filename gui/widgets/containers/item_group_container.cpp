#include "gui/widgets/containers/item_group_container.h"

#include <algorithm>
#include <new>

#include "gui/framework/event_context.h"
#include "gui/framework/focus_manager.h"
#include "gui/framework/widget.h"

namespace {

constexpr uint64_t WATCHED = WATCH_X_CHANGED | WATCH_Y_CHANGED | WATCH_MARKED_FOR_LAYOUT;

} // namespace

CDragReorderGrid* CDragReorderGrid::Create()
{
    return new (std::nothrow) CDragReorderGrid();
}

void CDragReorderGrid::Release()
{
    if (--m_referenceCount == 0) {
        delete this;
    }
}

void CDragReorderGrid::Layout(CElement* element)
{
    if (element == nullptr || m_tracking) {
        return;
    }
    m_tracking = true;
    m_parent = element;
    int32_t x = m_leftPadding;
    int32_t y = m_topPadding;
    int32_t line = 0;
    for (CElement* c = element->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
        if (!c->IsVisible()) {
            continue;
        }
        if (element->GetWidth() < x + c->GetWidth() + m_horizontalGap && x != m_leftPadding) {
            x = m_leftPadding;
            y += line + m_lineGap;
            line = 0;
        }
        c->SetX(x);
        c->SetY(y);
        line = std::max(line, c->GetHeight());
        x += c->GetWidth() + m_horizontalGap;
    }
    if (m_dragged != nullptr) {
        m_homeX = m_dragged->GetX();
        m_homeY = m_dragged->GetY();
    }
    m_tracking = false;
}

void CDragReorderGrid::ChildAdded(CElement* element, CElement* child)
{
    if (child == nullptr || std::find(m_tiles.begin(), m_tiles.end(), child) != m_tiles.end()) {
        return;
    }
    child->SetAcceptsPointer(true);
    child->SetNoParentNotification(true);
    child->SetId(0);
    if (auto* widget = static_cast<CElementWidget*>(child->GetDelegate())) {
        widget->SetDragEnabled(true);
        widget->DragTracker().Mode = TRACK_BOTH;
    }
    m_tiles.push_back(child);
    Layout(element);
    m_dragged = child;
    m_homeX = child->GetX();
    m_homeY = child->GetY();
    child->AddWatcher(this, WATCHED);
}

void CDragReorderGrid::ChildRemoved(CElement* element, CElement* child)
{
    std::erase(m_tiles, child);
    if (m_dragged == child) {
        m_dragged = nullptr;
    }
    if (child != nullptr) {
        child->RemoveWatcher(this);
        child->SetNoParentNotification(false);
        if (auto* widget = static_cast<CElementWidget*>(child->GetDelegate())) {
            widget->SetDragEnabled(false);
        }
    }
    Layout(element);
}

void CDragReorderGrid::Notify(CElement* element, uint64_t bits)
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

void CDragReorderGrid::TrackFront(CElement* element)
{
    CElement* front = m_parent->GetLastChild();
    while (front != nullptr && !front->IsVisible()) {
        front = front->GetPreviousSibling();
    }
    if (front != element) {
        return;
    }
    if (front != m_dragged) {
        m_dragged = front;
        m_homeX = front->GetX();
        m_homeY = front->GetY();
    }
    m_swapped = false;
    if (m_owner != nullptr) {
        m_owner->OnItemPickedUp();
    }
}

// Sideways the tile swaps with a neighbour whose middle it passes; up and down it only stays inside.
void CDragReorderGrid::TrackMove(CElement* tile)
{
    const int32_t width = m_parent->GetWidth();
    const int32_t height = m_parent->GetHeight();
    const int32_t x = tile->GetX();
    const int32_t w = tile->GetWidth();
    if (x < m_leftPadding) {
        tile->SetX(m_leftPadding);
    } else if (width - m_leftPadding < x + w) {
        tile->SetX(width - m_leftPadding - w);
    } else if (x < m_homeX + w / 2 && m_homeX >= x + w / 2) {
        Swap(tile, false, x);
    } else if (x >= m_homeX + w / 2) {
        Swap(tile, true, x + w);
    }
    const int32_t y = tile->GetY();
    const int32_t h = tile->GetHeight();
    if (y < m_topPadding) {
        tile->SetY(m_topPadding);
    } else if (height - m_topPadding < y + h) {
        tile->SetY(std::max(height - m_topPadding - h, m_topPadding));
    }
}

void CDragReorderGrid::Swap(CElement* tile, bool forwards, int32_t edge)
{
    for (CElement* c = m_parent->GetFirstChild(); c != nullptr && c != tile; c = c->GetNextSibling()) {
        if (!c->IsVisible()) {
            continue;
        }
        const int32_t middle = c->GetX() + c->GetWidth() / 2;
        const bool passed = forwards ? c->GetX() > m_homeX && middle <= edge : c->GetX() < m_homeX && middle >= edge;
        if (passed) {
            const int32_t oldX = c->GetX();
            const int32_t oldY = c->GetY();
            c->SetX(m_homeX);
            c->SetY(m_homeY);
            m_homeX = oldX;
            m_homeY = oldY;
            m_swapped = true;
            return;
        }
    }
}

std::vector<CElement*> CDragReorderGrid::Drop(CElement* element)
{
    if (element == nullptr) {
        return {};
    }
    m_tracking = true;
    if (m_dragged != nullptr) {
        m_dragged->SetX(m_homeX);
        m_dragged->SetY(m_homeY);
    }
    m_swapped = false;
    m_tracking = false;
    std::vector<CElement*> order;
    for (CElement* c = element->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
        if (c->IsVisible() && std::find(m_tiles.begin(), m_tiles.end(), c) != m_tiles.end()) {
            order.push_back(c);
        }
    }
    std::stable_sort(order.begin(), order.end(), [](const CElement* a, const CElement* b) {
        return a->GetY() != b->GetY() ? a->GetY() < b->GetY() : a->GetX() < b->GetX();
    });
    return order;
}

CItemGroupContainer* CItemGroupContainer::Create(CElement* parent)
{
    auto* group = new (std::nothrow) CItemGroupContainer(parent);
    if (group != nullptr && (group->GetElement() == nullptr || group->m_grid == nullptr)) {
        group->Release();
        return nullptr;
    }
    return group;
}

CItemGroupContainer::CItemGroupContainer(CElement* parent) : CNodeWidget(parent)
{
    if (GetInnerElement() == nullptr) {
        return;
    }
    m_content = CElement::Create(GetInnerElement());
    if (m_content == nullptr) {
        return;
    }
    m_grid = CDragReorderGrid::Create();
    if (m_grid != nullptr) {
        m_content->SetLayoutObserver(m_grid);
        m_grid->SetOwner(this);
    }
}

CItemGroupContainer::~CItemGroupContainer()
{
    RemoveReceiver(GetEventContext(), static_cast<IPointerReceiver*>(this));
    if (m_grid != nullptr) {
        m_grid->SetOwner(nullptr);
        m_grid->Release();
    }
}

void CItemGroupContainer::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    if (m_grid == nullptr) {
        return;
    }
    m_grid->SetLeftPadding(ScaleHorizontal(static_cast<int32_t>(GetAttribute(ATTRIBUTE_LEFT_PADDING))));
    m_grid->SetTopPadding(ScaleVertical(static_cast<int32_t>(GetAttribute(ATTRIBUTE_TOP_PADDING))));
    m_grid->SetHorizontalGap(ScaleHorizontal(static_cast<int32_t>(GetAttribute(ATTRIBUTE_HORIZONTAL_GAP))));
    m_grid->SetLineGap(ScaleVertical(static_cast<int32_t>(GetAttribute(ATTRIBUTE_LINE_GAP))));
    m_grid->Layout(m_content);
}

void CItemGroupContainer::OnWidthChanged()
{
    CNodeWidget::OnWidthChanged();
    if (m_content != nullptr) {
        m_content->SetWidth(GetInnerElement()->GetWidth());
    }
}

void CItemGroupContainer::OnHeightChanged()
{
    CNodeWidget::OnHeightChanged();
    if (m_content != nullptr) {
        m_content->SetHeight(GetInnerElement()->GetHeight());
    }
}

// The focus manager takes a run of at most its chain length; longer groups go in runs that
// overlap by one.
void CItemGroupContainer::Drop()
{
    if (m_grid == nullptr) {
        return;
    }
    std::vector<CElement*> order = m_grid->Drop(m_content);
    std::erase_if(order, [](const CElement* e) { return !e->IsFocusable(); });
    if (order.size() < 2) {
        return;
    }
    constexpr size_t RUN = CFocusManager::MAX_CHAIN;
    for (IKeyReceiver* receiver : GetEventContext().KeyReceivers) {
        if (receiver == nullptr) {
            continue;
        }
        for (size_t first = 0; first + 1 < order.size(); first += RUN - 1) {
            receiver->AddChain(order.data() + first, static_cast<int32_t>(std::min(RUN, order.size() - first)));
        }
    }
}

void CItemGroupContainer::OnItemPickedUp()
{
    if (!m_watching && AddPointerReceiver(GetEventContext(), this) >= 0) {
        m_watching = true;
    }
}

void CItemGroupContainer::OnPrimaryUp(int32_t, int32_t, uint32_t)
{
    RemoveReceiver(GetEventContext(), static_cast<IPointerReceiver*>(this));
    m_watching = false;
    Drop();
}

void CItemGroupContainer::OnPointerUp(int32_t, int32_t, uint32_t, CElement*)
{
    Drop();
}

bool CItemGroupContainer::OnNavigate(uint32_t action)
{
    uint32_t direction = 0;
    switch (action) {
    case ACTION_LEFT:
    case ACTION_UP:
        direction = FOCUS_BACKWARD;
        break;
    case ACTION_RIGHT:
    case ACTION_DOWN:
        direction = FOCUS_FORWARD;
        break;
    case ACTION_END:
        direction = FOCUS_NEWEST;
        break;
    case ACTION_HOME:
        FocusFirst(GetEventContext());
        return true;
    default:
        return false;
    }
    CElement* target = FindFocusTarget(direction);
    if (target == nullptr) {
        return false;
    }
    SetFocus(GetEventContext(), target);
    return true;
}
