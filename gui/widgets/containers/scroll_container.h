// A scrolling list whose items the user can put into another order by dragging them. A drop relinks
// the items in their new order, rebuilds the focus chain and reports the new order of ids, every
// one of them, to the page. The keys move the focus between the items and scroll it into view.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gui/framework/event_context.h"
#include "gui/widgets/containers/drag_reorder_list.h"
#include "gui/widgets/containers/list_scroller.h"
#include "gui/widgets/node_widget.h"

class CScrollContainer : public CNodeWidget, private IPointerReceiver, private IDragReorderOwner {
public:
    static constexpr uint32_t ATTRIBUTE_ORIENTATION = 340;
    static constexpr uint32_t ATTRIBUTE_EXTRA_ACROSS = 341;

    static CScrollContainer* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return m_content; }
    // The order to report: a count byte, then that many 16-bit ids. Items without an id of their own
    // take the ids in turn; ids that have no item keep their place in every reported order.
    void SetItems(std::span<const uint8_t> value) override;
    void SetEditKind(uint32_t kind) override { m_editKind = kind; }
    // Gives an item its own id, whatever its place.
    void SetItemId(CElement* item, uint16_t id);

    void OnPointerUp(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    bool OnNavigate(uint32_t action) override;
    void OnNotify(uint32_t code) override;
    void OnWidthChanged() override;
    void OnHeightChanged() override;

    void ScrollToTop();
    // The drop: the items take their places, the focus chain follows and the order is reported.
    void Drop();
    // The ids in the order they would be reported now.
    std::vector<uint16_t> CurrentOrder() const;
    CDragReorderList* GetLayout() const { return m_layout; }
    bool IsVertical() const { return m_vertical; }

private:
    explicit CScrollContainer(CElement* parent);
    ~CScrollContainer() override;

    // The release that ends a drag reaches the list through the pointer receivers, since the item
    // being dragged keeps the press to itself.
    void OnPointerMove(int32_t, int32_t, uint32_t) override {}
    void OnPrimaryUp(int32_t x, int32_t y, uint32_t flags) override;
    void OnItemPickedUp() override;
    void OnItemsLaidOut() override { FitContent(); }
    std::vector<uint16_t> IdsOf(const std::vector<CElement*>& items) const;
    void RebuildFocusChain(const std::vector<CElement*>& items);
    void FitContent();
    bool Step(bool forward);
    bool JumpToEnd(bool end);
    int32_t Scale(int32_t measure) const;

    CListScroller* m_scroller = nullptr;
    CElement* m_content = nullptr;
    CDragReorderList* m_layout = nullptr;
    bool m_vertical = true;
    int32_t m_spacing = 0;
    int32_t m_lastExtent = -1;
    uint32_t m_editKind = 0;
    // The whole order as the page gave it, and the ids that items carry.
    std::vector<uint16_t> m_order;
    struct ITEM_ID {
        CElement* Item;
        uint16_t Id;
    };
    std::vector<ITEM_ID> m_itemIds;
    bool m_watching = false;
};
