#include "gui/widgets/containers/flow_layout.h"

#include <algorithm>
#include <new>

namespace {

struct BOX {
    float Left;
    float Top;
    float Right;
    float Bottom;
};

BOX BoxOf(const CElement* e)
{
    return {static_cast<float>(e->GetX()), static_cast<float>(e->GetY()), static_cast<float>(e->GetX() + e->GetWidth()),
            static_cast<float>(e->GetY() + e->GetHeight())};
}

bool IsEmpty(const BOX& b)
{
    return b.Left >= b.Right || b.Top >= b.Bottom;
}

// Boxes that only touch do not intersect, and an empty box intersects nothing.
bool Intersects(const BOX& a, const BOX& b)
{
    return !IsEmpty(a) && !IsEmpty(b) && a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

} // namespace

CFlowLayout* CFlowLayout::Create()
{
    return new (std::nothrow) CFlowLayout();
}

void CFlowLayout::Release()
{
    if (--m_referenceCount == 0) {
        delete this;
    }
}

void CFlowLayout::AddChild(CElement* child)
{
    if (child == nullptr || std::find(m_children.begin(), m_children.end(), child) != m_children.end()) {
        return;
    }
    if (m_children.size() == m_children.capacity()) {
        m_children.reserve(m_children.capacity() + CAPACITY_STEP);
    }
    m_children.push_back(child);
}

void CFlowLayout::ChildAdded(CElement* element, CElement* child)
{
    AddChild(child);
    Layout(element);
}

void CFlowLayout::ChildRemoved(CElement* element, CElement* child)
{
    std::erase(m_children, child);
    Layout(element);
}

void CFlowLayout::Relink(CElement* element)
{
    if (element == nullptr) {
        return;
    }
    for (CElement* child : m_children) {
        element->MoveChildToEnd(child);
    }
    Layout(element);
}

void CFlowLayout::Layout(CElement* element)
{
    if (element == nullptr) {
        return;
    }
    if (m_inLayout) {
        m_layoutAgain = true;
        return;
    }
    m_inLayout = true;
    constexpr int32_t MAX_PASSES = 4;
    for (int32_t pass = 0; pass < MAX_PASSES; ++pass) {
        m_layoutAgain = false;
        Place(element);
        if (!m_layoutAgain) {
            break;
        }
    }
    MeasureContent(element);
    m_inLayout = false;
}

void CFlowLayout::Place(CElement* element)
{
    const bool fromRight = m_mode == FLOW_RIGHT_TO_LEFT;
    auto first = [&]() { return fromRight ? element->GetLastChild() : element->GetFirstChild(); };
    auto next = [&](CElement* e) { return fromRight ? e->GetPreviousSibling() : e->GetNextSibling(); };
    std::vector<CElement*> placed;
    for (CElement* c = first(); c != nullptr; c = next(c)) {
        if (c->GetNoParentNotification()) {
            placed.push_back(c);
        }
    }
    const int32_t width = element->GetWidth();
    const int32_t height = element->GetHeight();
    for (CElement* c = first(); c != nullptr; c = next(c)) {
        if (c->GetNoParentNotification()) {
            continue;
        }
        const int32_t w = c->GetWidth();
        const int32_t h = c->GetHeight();
        int32_t x = fromRight ? width - w - RIGHT_EDGE_GAP : m_leftPadding;
        int32_t y = fromRight ? height - h : m_topPadding;
        // Each step moves right of a placed box or below it, so the walk ends; the bound only guards it.
        for (size_t steps = 0; steps <= 4 * (placed.size() + 1); ++steps) {
            const BOX candidate{static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w),
                                static_cast<float>(y + h)};
            auto hit = std::find_if(placed.begin(), placed.end(),
                                    [&](const CElement* p) { return Intersects(BoxOf(p), candidate); });
            if (hit == placed.end()) {
                break;
            }
            const BOX r = BoxOf(*hit);
            if (fromRight) {
                x = static_cast<int32_t>(r.Left - static_cast<float>(w) - RIGHT_TO_LEFT_GAP);
                if (x < 0) {
                    x = m_leftPadding;
                    y = static_cast<int32_t>(r.Bottom) + m_lineGap;
                }
            } else {
                x = static_cast<int32_t>(r.Right) + m_horizontalGap;
                if (width < w + x) {
                    x = m_leftPadding;
                    y = static_cast<int32_t>(r.Bottom) + m_lineGap;
                }
            }
        }
        if (c->GetX() != x) {
            c->SetX(x);
        }
        if (c->GetY() != y) {
            c->SetY(y);
        }
        placed.push_back(c);
    }
}

void CFlowLayout::MeasureContent(const CElement* element)
{
    int32_t top = 0;
    int32_t bottom = 0;
    bool any = false;
    for (const CElement* c = element->GetFirstChild(); c != nullptr && c->IsVisible(); c = c->GetNextSibling()) {
        top = any ? std::min(top, c->GetY()) : c->GetY();
        bottom = any ? std::max(bottom, c->GetY() + c->GetHeight()) : c->GetY() + c->GetHeight();
        any = true;
    }
    m_contentHeight = top == bottom ? 0 : bottom + 2 * m_topPadding - top;
}
