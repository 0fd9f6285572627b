// A group of tiles that flow in lines, left to right, and that the user rearranges by dragging a
// tile sideways past the middle of a neighbour. A drop rebuilds the group's focus chain from left to
// right, and the arrow keys follow that chain. The group does not scroll and reports nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/framework/element.h"
#include "gui/framework/event_context.h"
#include "gui/widgets/containers/drag_reorder_list.h"
#include "gui/widgets/node_widget.h"

class CDragReorderGrid : public ILayoutObserver, public IElementWatcher {
public:
    static CDragReorderGrid* Create();

    void Layout(CElement* element);
    void ElementChanged(CElement* element) override { Layout(element); }
    void ChildAdded(CElement* element, CElement* child) override;
    void ChildRemoved(CElement* element, CElement* child) override;
    void AddRef() override { ++m_referenceCount; }
    void Release() override;
    void Notify(CElement* element, uint64_t bits) override;

    void SetOwner(IDragReorderOwner* owner) { m_owner = owner; }
    void SetLeftPadding(int32_t value) { m_leftPadding = value; }
    void SetTopPadding(int32_t value) { m_topPadding = value; }
    void SetHorizontalGap(int32_t value) { m_horizontalGap = value; }
    void SetLineGap(int32_t value) { m_lineGap = value; }
    CElement* GetDragged() const { return m_dragged; }
    bool IsSwapped() const { return m_swapped; }
    // Puts the dragged tile where it belongs and gives the live tiles from left to right.
    std::vector<CElement*> Drop(CElement* element);

private:
    CDragReorderGrid() = default;
    virtual ~CDragReorderGrid() = default;

    void TrackFront(CElement* element);
    void TrackMove(CElement* tile);
    void Swap(CElement* tile, bool forwards, int32_t edge);

    IDragReorderOwner* m_owner = nullptr;
    CElement* m_parent = nullptr;
    CElement* m_dragged = nullptr;
    int32_t m_homeX = 0;
    int32_t m_homeY = 0;
    bool m_swapped = false;
    int32_t m_leftPadding = 0;
    int32_t m_topPadding = 0;
    int32_t m_horizontalGap = 0;
    int32_t m_lineGap = 0;
    // Borrowed: the tiles live in the content element, and a removed tile leaves the list.
    std::vector<CElement*> m_tiles;
    bool m_tracking = false;
    int32_t m_referenceCount = 1;
};

class CItemGroupContainer : public CNodeWidget, private IPointerReceiver, private IDragReorderOwner {
public:
    static CItemGroupContainer* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return m_content; }
    void OnPointerUp(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    bool OnNavigate(uint32_t action) override;
    void OnWidthChanged() override;
    void OnHeightChanged() override;

    // The drop: the tile takes its place and the focus chain follows the tiles from left to right.
    void Drop();
    CDragReorderGrid* GetGrid() const { return m_grid; }

private:
    explicit CItemGroupContainer(CElement* parent);
    ~CItemGroupContainer() override;

    // The release that ends a drag reaches the group through the pointer receivers, since the tile
    // being dragged keeps the press to itself.
    void OnPointerMove(int32_t, int32_t, uint32_t) override {}
    void OnPrimaryUp(int32_t x, int32_t y, uint32_t flags) override;
    void OnItemPickedUp() override;

    bool m_watching = false;
    CElement* m_content = nullptr;
    CDragReorderGrid* m_grid = nullptr;
};
