// The child-layout object of lists whose items the user puts into another order by dragging them:
// stacks the items along one axis, follows the dragged item (the one in front) and swaps it with a
// neighbour whose middle it passes, and gives the items back in the order they now stand in.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/framework/element.h"

enum REORDER_AXIS : int32_t {
    REORDER_HORIZONTAL = 0,
    REORDER_VERTICAL = 1,
};

// Told when the user picks an item up, so that the list can watch for the drop.
class IDragReorderOwner {
public:
    virtual void OnItemPickedUp() = 0;
    // After every layout pass, so that the owner can fit itself to the items.
    virtual void OnItemsLaidOut() {}

protected:
    ~IDragReorderOwner() = default;
};

class CDragReorderList : public ILayoutObserver, public IElementWatcher {
public:
    // Reference count 1, held by the creator.
    static CDragReorderList* Create();

    void Layout(CElement* element);
    void ElementChanged(CElement* element) override { Layout(element); }
    // A new item can be picked up and dragged on both axes; its moves do not ask for a new layout.
    void ChildAdded(CElement* element, CElement* child) override;
    void ChildRemoved(CElement* element, CElement* child) override;
    void AddRef() override { ++m_referenceCount; }
    void Release() override;
    // The dragged item's moves, reported by the element.
    void Notify(CElement* element, uint64_t bits) override;

    void SetOwner(IDragReorderOwner* owner) { m_owner = owner; }
    void SetAxis(int32_t axis) { m_axis = axis; }
    void SetStartOffset(int32_t offset) { m_startOffset = offset; }
    void SetSpacing(int32_t spacing) { m_spacing = spacing; }
    int32_t GetExtent() const { return m_extent; }
    size_t Count() const { return m_items.size(); }
    CElement* GetDragged() const { return m_dragged; }
    bool IsSwapped() const { return m_swapped; }

    // Puts the dragged item where it belongs, then the live items in the order they stand along the
    // axis; the content element's children are relinked in that order.
    std::vector<CElement*> Drop(CElement* element);

private:
    CDragReorderList() = default;
    virtual ~CDragReorderList() = default;

    int32_t Along(const CElement* e) const { return m_axis == REORDER_VERTICAL ? e->GetY() : e->GetX(); }
    int32_t Across(const CElement* e) const { return m_axis == REORDER_VERTICAL ? e->GetX() : e->GetY(); }
    int32_t Length(const CElement* e) const { return m_axis == REORDER_VERTICAL ? e->GetHeight() : e->GetWidth(); }
    void SetAlong(CElement* e, int32_t value) const;
    void SetAcross(CElement* e, int32_t value) const;
    void TrackFront(CElement* element);
    void TrackMove(CElement* dragged);
    bool Swap(CElement* dragged, bool forwards, int32_t edge);
    std::vector<CElement*> ItemsInPlaceOrder(CElement* element) const;

    IDragReorderOwner* m_owner = nullptr;
    CElement* m_parent = nullptr;
    CElement* m_dragged = nullptr;
    int32_t m_homeAlong = 0;
    int32_t m_homeAcross = 0;
    bool m_swapped = false;
    int32_t m_axis = REORDER_VERTICAL;
    int32_t m_startOffset = 0;
    int32_t m_spacing = 0;
    int32_t m_extent = -1;
    // Borrowed: the items live in the content element, and a removed item leaves the list.
    std::vector<CElement*> m_items;
    bool m_tracking = false;
    int32_t m_referenceCount = 1;
};
