/*
 * Implements a list whose items scroll, take the keyboard focus in turn and can be reordered by
 * dragging. Items sit in a content element inside a scroller, and a layout object places them
 * along one axis; the content is then stretched to the layout's extent, which sets how far it
 * scrolls. Picking up an item registers the list for pointer events, and the release settles the
 * new order, relinks the focus chain and sends the ids to the page's handler. Keys move the focus
 * and scroll the target into view.
 */
#include "gui/widgets/containers/scroll_container.h"

#include <algorithm>
#include <new>

#include "gui/framework/focus_manager.h"

namespace {

constexpr int32_t AXIS_VERTICAL = 0;
constexpr int32_t AXIS_HORIZONTAL = 1;
constexpr int32_t SCROLL_TO_START = 1;
constexpr int32_t SCROLL_TO_END = 2;

// The first coordinate past the element. Screen coordinates make elements at different depths of
// the tree comparable.
int32_t End(const CElement* e, bool vertical)
{
    return vertical ? e->GetScreenY() + e->GetHeight() : e->GetScreenX() + e->GetWidth();
}

int32_t Start(const CElement* e, bool vertical)
{
    return vertical ? e->GetScreenY() : e->GetScreenX();
}

} // namespace

CScrollContainer* CScrollContainer::Create(CElement* parent)
{
    auto* list = new (std::nothrow) CScrollContainer(parent);
    // The layout is the last thing the constructor makes, so a missing one stands for a failure at
    // any earlier step too.
    if (list != nullptr && (list->GetElement() == nullptr || list->m_layout == nullptr)) {
        list->Release();
        return nullptr;
    }
    return list;
}

CScrollContainer::CScrollContainer(CElement* parent) : CNodeWidget(parent)
{
    if (GetInnerElement() == nullptr) {
        return;
    }
    // With TRACK_BOTH the scroller shows no thumb, because its Thumb answers for TRACK_VERTICAL
    // alone.
    m_scroller = CListScroller::Create(GetInnerElement(), TRACK_BOTH);
    m_content = m_scroller != nullptr ? CElement::Create(m_scroller->GetElement()) : nullptr;
    if (m_content == nullptr) {
        return;
    }
    m_scroller->Attach(m_content);
    m_layout = CDragReorderList::Create();
    if (m_layout != nullptr) {
        m_content->SetLayoutObserver(m_layout);
        m_layout->SetOwner(this);
    }
}

// The container keeps its own reference to the layout, so that it can cut the link back to it.
CScrollContainer::~CScrollContainer()
{
    // The event context would otherwise keep a pointer to a dead receiver if the list goes away
    // during a drag.
    RemoveReceiver(GetEventContext(), static_cast<IPointerReceiver*>(this));
    if (m_layout != nullptr) {
        m_layout->SetOwner(nullptr);
        m_layout->Release();
    }
}

int32_t CScrollContainer::Scale(int32_t measure) const
{
    return m_vertical ? ScaleVertical(measure) : ScaleHorizontal(measure);
}

void CScrollContainer::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    if (m_layout == nullptr) {
        return;
    }
    // A style without the attribute leaves the orientation as it was; zero means vertical and
    // anything else horizontal.
    if (const GUI_PROPERTY* orientation = FindProperty(list, ATTRIBUTE_ORIENTATION)) {
        m_vertical = orientation->ReadUint32() == 0;
    }
    m_spacing = static_cast<int32_t>(GetAttribute(ATTRIBUTE_SPACING));
    m_layout->SetAxis(m_vertical ? REORDER_VERTICAL : REORDER_HORIZONTAL);
    m_layout->SetStartOffset(Scale(static_cast<int32_t>(GetAttribute(ATTRIBUTE_START_OFFSET))));
    m_layout->SetSpacing(Scale(m_spacing));
    const auto extra = static_cast<int32_t>(GetAttribute(ATTRIBUTE_EXTRA_ACROSS));
    // The extra goes across the axis: a vertical list 300 wide with an extra of 20 gets 320 for
    // all three elements below, and its height is unchanged.
    const int32_t width = GetElement()->GetWidth() + (m_vertical ? extra : 0);
    const int32_t height = GetElement()->GetHeight() + (m_vertical ? 0 : extra);
    for (CElement* e : {GetInnerElement(), m_scroller->GetElement(), m_content}) {
        e->SetWidth(width);
        e->SetHeight(height);
    }
    m_layout->Layout(m_content);
    // The loop above gave the content the viewport's length. An extent is at least 0, so -1
    // differs from it and forces FitContent to write the length again, which must follow Layout
    // because the extent comes from there.
    m_lastExtent = -1;
    FitContent();
}

// The content is as long as its items along the axis; the scroller shows the container's share.
void CScrollContainer::FitContent()
{
    if (m_layout == nullptr) {
        return;
    }
    const int32_t extent = std::max(m_layout->GetExtent(), 0);
    // Skipping an unchanged extent spares the content a resize and the scroller a new set of
    // limits.
    if (extent != m_lastExtent) {
        m_lastExtent = extent;
        m_vertical ? m_content->SetHeight(extent) : m_content->SetWidth(extent);
        m_scroller->UpdateLimits();
    }
}

void CScrollContainer::OnWidthChanged()
{
    CNodeWidget::OnWidthChanged();
    if (m_scroller != nullptr) {
        // A vertical list's extent lies along its height, so a new width matters to the scroller
        // but not to the content's length.
        if (!m_vertical) {
            FitContent();
        }
        m_scroller->GetElement()->SetWidth(GetInnerElement()->GetWidth());
    }
}

void CScrollContainer::OnHeightChanged()
{
    CNodeWidget::OnHeightChanged();
    if (m_scroller != nullptr) {
        if (m_vertical) {
            FitContent();
        }
        m_scroller->GetElement()->SetHeight(GetInnerElement()->GetHeight());
    }
}

void CScrollContainer::SetItems(std::span<const uint8_t> value)
{
    if (value.empty() || m_content == nullptr) {
        return;
    }
    // The first byte is the count and the ids follow as 16-bit values, low byte first: 2, 5, 0, 1,
    // 1 gives 5 and 257. The count is capped by the bytes present, so a count of 3 with four bytes
    // after it yields two ids.
    const size_t count = std::min<size_t>(value[0], (value.size() - 1) / sizeof(uint16_t));
    m_order.clear();
    for (size_t i = 0; i < count; ++i) {
        m_order.push_back(static_cast<uint16_t>(value[1 + 2 * i] | (value[2 + 2 * i] << 8)));
    }
    // Items that carry no id of their own take the ids in turn.
    size_t next = 0;
    // With ids 5 and 257 and items A, B, C of which B has its own id, A gets 5 and C gets 257.
    // Items beyond the end of the order keep the id they have.
    for (CElement* c = m_content->GetFirstChild(); c != nullptr && next < m_order.size(); c = c->GetNextSibling()) {
        const bool own = std::any_of(m_itemIds.begin(), m_itemIds.end(), [c](const ITEM_ID& e) { return e.Item == c; });
        if (!own) {
            c->SetId(m_order[next++]);
        }
    }
}

// The entry marks the item as having its own id, so that SetItems passes over it; a repeated call
// replaces the id instead of adding a second entry.
void CScrollContainer::SetItemId(CElement* item, uint16_t id)
{
    if (item == nullptr) {
        return;
    }
    item->SetId(id);
    for (ITEM_ID& entry : m_itemIds) {
        if (entry.Item == item) {
            entry.Id = id;
            return;
        }
    }
    m_itemIds.push_back({item, id});
}

std::vector<uint16_t> CScrollContainer::IdsOf(const std::vector<CElement*>& items) const
{
    std::vector<uint16_t> rows;
    for (const CElement* item : items) {
        rows.push_back(static_cast<uint16_t>(item->GetId()));
    }
    if (m_order.empty()) {
        return rows;
    }
    // Every id of the page's order is reported: those of items in the items' new order, the others
    // in their own places.
    std::vector<uint16_t> result = m_order;
    size_t next = 0;
    for (uint16_t& id : result) {
        // For the order 1, 2, 3, 4 and items now standing as 3, 1, the places of 1 and 3 are
        // refilled in turn and the result is 3, 2, 1, 4. The bound on next covers an id that the
        // order lists twice.
        if (std::find(rows.begin(), rows.end(), id) != rows.end() && next < rows.size()) {
            id = rows[next++];
        }
    }
    return result;
}

std::vector<uint16_t> CScrollContainer::CurrentOrder() const
{
    std::vector<CElement*> items;
    for (CElement* c = m_content->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
        items.push_back(c);
    }
    // A stable sort keeps items at the same position in their child order.
    std::stable_sort(items.begin(), items.end(), [this](const CElement* a, const CElement* b) {
        return m_vertical ? a->GetY() < b->GetY() : a->GetX() < b->GetX();
    });
    return IdsOf(items);
}

// The focus manager takes a run of at most MAX_CHAIN; longer lists go in runs that overlap by one.
void CScrollContainer::RebuildFocusChain(const std::vector<CElement*>& items)
{
    std::vector<CElement*> focusable;
    for (CElement* item : items) {
        if (item->IsFocusable()) {
            focusable.push_back(item);
        }
    }
    if (focusable.size() < 2) {
        return;
    }
    constexpr size_t RUN = CFocusManager::MAX_CHAIN;
    for (IKeyReceiver* receiver : GetEventContext().KeyReceivers) {
        if (receiver == nullptr) {
            continue;
        }
        // If a run held 4, seven items would go as 0 to 3 and 3 to 6; the shared item links the
        // runs. The test on first + 1 stops before a run of a single item.
        for (size_t first = 0; first + 1 < focusable.size(); first += RUN - 1) {
            const size_t count = std::min(RUN, focusable.size() - first);
            receiver->AddChain(focusable.data() + first, static_cast<int32_t>(count));
        }
    }
}

void CScrollContainer::Drop()
{
    if (m_content == nullptr || m_content->GetFirstChild() == nullptr) {
        return;
    }
    // Keeps the list alive while the handler called through SendEvent runs.
    CRef<CWidget> hold(this);
    const std::vector<CElement*> items = m_layout->Drop(m_content);
    RebuildFocusChain(items);
    std::vector<uint16_t> ids = IdsOf(items);
    if (!ids.empty()) {
        // The handler gets a bare pointer to the first id, without a count, and the array is gone
        // once Drop returns.
        SendEvent(GUI_EVENT_ACTIVATE, ids.data());
    }
}

void CScrollContainer::OnItemPickedUp()
{
    // A failed registration leaves m_watching false, so the next pick-up tries again; a successful
    // one is not repeated.
    if (!m_watching && AddPointerReceiver(GetEventContext(), this) >= 0) {
        m_watching = true;
    }
}

void CScrollContainer::OnPrimaryUp(int32_t, int32_t, uint32_t)
{
    // Unregistered before Drop, so that the handler Drop calls finds the drag over and the next
    // pick-up registers afresh.
    RemoveReceiver(GetEventContext(), static_cast<IPointerReceiver*>(this));
    m_watching = false;
    Drop();
}

void CScrollContainer::OnPointerUp(int32_t, int32_t, uint32_t, CElement*)
{
    Drop();
}

void CScrollContainer::ScrollToTop()
{
    if (m_layout != nullptr) {
        // The items are laid out anew first; 0 is then the start of the scroll range on both axes.
        m_layout->Layout(m_content);
        m_content->SetX(0);
        m_content->SetY(0);
    }
}

bool CScrollContainer::Step(bool forward)
{
    CElement* remembered = GetElement()->GetFocusedChild();
    CElement* target = nullptr;
    if (remembered != nullptr) {
        target = forward ? GetElement()->FindNextFocusable(remembered->GetNextSibling())
                         : GetElement()->FindPrevFocusable(remembered->GetPreviousSibling());
    }
    // At either end, or with no remembered child, the move is handed on as Up or Down, for a
    // horizontal list too, and still counts as handled.
    if (target == nullptr) {
        GetElement()->PostNotification(forward ? NOTIFY_NAV_DOWN : NOTIFY_NAV_UP);
        return true;
    }
    if (m_content->IsAncestorOf(target)) {
        const CElement* inner = GetInnerElement();
        const int32_t offset = Scale(m_spacing);
        const int32_t axis = m_vertical ? AXIS_VERTICAL : AXIS_HORIZONTAL;
        // Scrolls when the target sticks out on the side the focus moves towards. In a viewport
        // from 100 to 400, a target from 380 to 430 scrolls on a forward step, one that ends at
        // 400 does not.
        if (!forward && Start(target, m_vertical) < Start(inner, m_vertical)) {
            AnimateScrollTo(m_content, target, GetInnerElement(), offset, axis, SCROLL_TO_START);
        } else if (forward && End(target, m_vertical) > End(inner, m_vertical)) {
            AnimateScrollTo(m_content, target, GetInnerElement(), offset, axis, SCROLL_TO_END);
        }
    }
    SetFocus(GetEventContext(), target);
    return true;
}

bool CScrollContainer::JumpToEnd(bool end)
{
    CElement* target = end ? FindLastFocusableIn(m_content) : FindFirstFocusableIn(m_content);
    if (target == nullptr) {
        return false;
    }
    SetFocus(GetEventContext(), target);
    const int32_t axis = m_vertical ? AXIS_VERTICAL : AXIS_HORIZONTAL;
    const int32_t offset = ScaleHorizontal(m_spacing);
    const CElement* inner = GetInnerElement();
    // Going to the start scrolls to the first child rather than to the focused one, so that
    // leading items which take no focus come into view as well.
    if (!end && Start(m_content->GetFirstChild(), m_vertical) < Start(inner, m_vertical)) {
        AnimateScrollTo(m_content, m_content->GetFirstChild(), GetInnerElement(), offset, axis, SCROLL_TO_START);
    } else if (end && End(target, m_vertical) > End(inner, m_vertical)) {
        AnimateScrollTo(m_content, target, GetInnerElement(), offset, axis, SCROLL_TO_END);
    }
    return true;
}

bool CScrollContainer::OnNavigate(uint32_t action)
{
    if (m_content == nullptr) {
        return false;
    }
    CRef<CWidget> hold(this);
    switch (action) {
    // Either pair of arrows steps through the list whatever its orientation, unlike the
    // notifications in OnNotify, which must match the axis.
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

void CScrollContainer::OnNotify(uint32_t code)
{
    if (GetElement() == nullptr || m_content == nullptr) {
        return;
    }
    CElementRef hold(GetElement());
    const bool horizontalCode = code == NOTIFY_NAV_LEFT || code == NOTIFY_NAV_RIGHT;
    // Home and End count as vertical codes, so a horizontal list posts them on together with Up
    // and Down.
    const bool verticalCode =
        code == NOTIFY_NAV_UP || code == NOTIFY_NAV_DOWN || code == NOTIFY_NAV_HOME || code == NOTIFY_NAV_END;
    if ((horizontalCode && !m_vertical) || (verticalCode && m_vertical)) {
        const bool forward = code == NOTIFY_NAV_RIGHT || code == NOTIFY_NAV_DOWN;
        if (code == NOTIFY_NAV_HOME || code == NOTIFY_NAV_END) {
            JumpToEnd(code == NOTIFY_NAV_END);
        } else {
            Step(forward);
        }
        return;
    }
    if (code == NOTIFY_FOCUS) {
        TakeOverFocus(GetElement(), m_content);
        GetElement()->UpdateFocusPath();
        return;
    }
    // The loss of focus ends here; what is left after this goes on from the list's own element.
    if (code == NOTIFY_BLUR) {
        return;
    }
    GetElement()->PostNotification(code);
}
