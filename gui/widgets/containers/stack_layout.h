// The child-layout object of the lists: stacks a content element's visible children along one axis,
// from a start offset with a gap between two, and keeps them in a list of its own, which also gives
// their order back when the children are relinked.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/framework/element.h"

enum STACK_AXIS : int32_t {
    STACK_HORIZONTAL = 0,
    STACK_VERTICAL = 1,
};

class CStackLayout : public ILayoutObserver {
public:
    static constexpr size_t CAPACITY_STEP = 200;

    // Reference count 1, held by the creator.
    static CStackLayout* Create(int32_t axis);

    void Layout(CElement* element);
    void ElementChanged(CElement* element) override { Layout(element); }
    void ChildAdded(CElement* element, CElement* child) override;
    // The child leaves the list too, so that no freed child is relinked later.
    void ChildRemoved(CElement* element, CElement* child) override;
    void AddRef() override { ++m_referenceCount; }
    void Release() override;

    void SetAxis(int32_t axis) { m_axis = axis; }
    void SetStartOffset(int32_t offset) { m_startOffset = offset; }
    void SetSpacing(int32_t spacing) { m_spacing = spacing; }
    int32_t GetExtent() const { return m_extent; }

    void Append(CElement* child);
    // Relinks the element's children in the order of the list, then lays them out. Children the list
    // does not hold keep their place before the listed ones.
    void Reorder(CElement* element);

    // The stack layout behind an element's layout object, or NULL when it is of another kind.
    static CStackLayout* FromObserver(ILayoutObserver* observer);

    size_t Count() const { return m_children.size(); }
    size_t Capacity() const { return m_children.capacity(); }
    CElement* At(size_t index) const { return m_children[index]; }

private:
    explicit CStackLayout(int32_t axis);
    virtual ~CStackLayout();

    int32_t m_axis;
    int32_t m_startOffset = 0;
    int32_t m_spacing = 0;
    int32_t m_extent = 0;
    // Borrowed: the content element owns its children, and a removed child leaves the list.
    std::vector<CElement*> m_children;
    bool m_inLayout = false;
    bool m_layoutAgain = false;
    int32_t m_referenceCount = 1;
};
