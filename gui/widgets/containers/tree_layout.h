// The child-layout object of tree nodes: stands the visible children one under another, indented
// past the expander column, and measures the extent they cover. It keeps the children in the order
// they were added, which also serves to relink them.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/framework/element.h"

// Told after every pass, so that a node can fit its height to what the pass covered.
class ITreeLayoutOwner {
public:
    virtual void OnTreeLaidOut() = 0;

protected:
    ~ITreeLayoutOwner() = default;
};

class CTreeLayout : public ILayoutObserver {
public:
    static constexpr int32_t INDENT = 20;

    // Reference count 1, held by the creator.
    static CTreeLayout* Create(ITreeLayoutOwner* owner);

    void Layout(CElement* element);
    void ElementChanged(CElement* element) override { Layout(element); }
    void ChildAdded(CElement* element, CElement* child) override;
    // The child leaves the list too, so that no freed child is relinked later.
    void ChildRemoved(CElement* element, CElement* child) override;
    void AddRef() override { ++m_referenceCount; }
    void Release() override;

    void SetLeftInset(int32_t value) { m_leftInset = value; }
    void SetTopOffset(int32_t value) { m_topOffset = value; }
    void SetSpacing(int32_t value) { m_spacing = value; }
    // -1 before the first pass.
    int32_t GetExtent() const { return m_extent; }
    void Append(CElement* child);
    void Reorder(CElement* element);
    void ForgetOwner() { m_owner = nullptr; }
    int32_t IndexOf(const CElement* child) const;

    // The tree layout behind an element's layout object, or NULL when it is of another kind.
    static CTreeLayout* FromObserver(ILayoutObserver* observer);

private:
    explicit CTreeLayout(ITreeLayoutOwner* owner);
    virtual ~CTreeLayout();

    ITreeLayoutOwner* m_owner;
    int32_t m_leftInset = 0;
    int32_t m_topOffset = 0;
    int32_t m_spacing = 0;
    int32_t m_extent = -1;
    // Borrowed: the element owns its children, and a removed child leaves the list.
    std::vector<CElement*> m_children;
    bool m_inLayout = false;
    int32_t m_referenceCount = 1;
};
