// The child-layout object of setting rows and picker editors: places the children one after another
// in lines, left to right from the top-left corner (or right to left from the bottom-right corner),
// flowing around children that keep a position of their own, and records the height it filled.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/framework/element.h"

enum FLOW_MODE : uint32_t {
    FLOW_LEFT_TO_RIGHT = 0,
    FLOW_RIGHT_TO_LEFT = 3,
};

class CFlowLayout : public ILayoutObserver {
public:
    static constexpr size_t CAPACITY_STEP = 200;
    // Space kept at the right edge, and between neighbours, when flowing from the right.
    static constexpr int32_t RIGHT_EDGE_GAP = 10;
    static constexpr int32_t RIGHT_TO_LEFT_GAP = 15;

    // Reference count 1, held by the creator.
    static CFlowLayout* Create();

    void Layout(CElement* element);
    void ElementChanged(CElement* element) override { Layout(element); }
    void ChildAdded(CElement* element, CElement* child) override;
    void ChildRemoved(CElement* element, CElement* child) override;
    void AddRef() override { ++m_referenceCount; }
    void Release() override;

    void AddChild(CElement* child);
    void Relink(CElement* element);

    void SetLeftPadding(int32_t value) { m_leftPadding = value; }
    void SetTopPadding(int32_t value) { m_topPadding = value; }
    void SetHorizontalGap(int32_t value) { m_horizontalGap = value; }
    void SetLineGap(int32_t value) { m_lineGap = value; }
    void SetMode(uint32_t mode) { m_mode = mode; }
    // -1 until the first pass.
    int32_t GetContentHeight() const { return m_contentHeight; }

private:
    CFlowLayout() { m_children.reserve(CAPACITY_STEP + 1); }
    virtual ~CFlowLayout() = default;

    void Place(CElement* element);
    void MeasureContent(const CElement* element);

    int32_t m_leftPadding = 0;
    int32_t m_topPadding = 0;
    int32_t m_horizontalGap = 0;
    int32_t m_lineGap = 0;
    int32_t m_contentHeight = -1;
    // Borrowed: the element owns its children, and a removed child leaves the list.
    std::vector<CElement*> m_children;
    uint32_t m_mode = FLOW_LEFT_TO_RIGHT;
    bool m_inLayout = false;
    bool m_layoutAgain = false;
    int32_t m_referenceCount = 1;
};
