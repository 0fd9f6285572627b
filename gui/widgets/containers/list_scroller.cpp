/*
 * Lets a content element larger than its viewport be dragged and flung within limits, with a thumb
 * that marks the vertical position. Attach hands the content to the tracker; from then on a size
 * change of either element recomputes the range of positions, which runs from viewport minus
 * content up to 0. Drawing and the press test share one geometry, worked out afresh from the
 * content's current position, and a press tells the tracker whether it began on the thumb.
 */
#include "gui/widgets/containers/list_scroller.h"

#include <new>

#include "gui/framework/compositor.h"
#include "gui/framework/event_context.h"
#include "gui/widgets/node_widget.h"

CListScroller* CListScroller::Create(CElement* parent, int32_t axis)
{
    auto* scroller = new (std::nothrow) CListScroller(parent, axis);
    // The constructor cannot report failure, so a missing element is the sign of it; the caller
    // then gets null, as after a failed allocation.
    if (scroller != nullptr && scroller->GetElement() == nullptr) {
        scroller->Release();
        return nullptr;
    }
    // The scroller's one reference is its element's.
    return scroller;
}

CListScroller::CListScroller(CElement* parent, int32_t axis) : m_axis(axis), m_tracker(axis)
{
    CreateOwnElement(parent);
    CElement* element = GetElement();
    if (element == nullptr) {
        return;
    }
    element->SetClip(true);
    element->SetAcceptsPointer(true);
    element->SetCached(true);
    m_ownWatch = new (std::nothrow) CWatch(this, false);
    if (m_ownWatch != nullptr) {
        element->AddWatcher(m_ownWatch, WATCH_Y_CHANGED);
        m_ownWatch->Release();
    }
}

// A watch can outlive the scroller, and clearing its owner turns later notices into no-ops instead
// of calls on a dead object.
CListScroller::~CListScroller()
{
    if (m_ownWatch != nullptr) {
        m_ownWatch->m_owner = nullptr;
    }
    if (m_contentWatch != nullptr) {
        m_contentWatch->m_owner = nullptr;
    }
}

void CListScroller::CWatch::Notify(CElement* element, uint64_t bits)
{
    (void)element;
    (void)bits;
    if (m_owner == nullptr) {
        return;
    }
    if (m_limits) {
        m_owner->UpdateLimits();
    } else if (CElement* own = m_owner->GetElement()) {
        GetCompositor().RequestLayout(own);
    }
}

void CListScroller::Attach(CElement* content)
{
    if (content == nullptr || m_content) {
        return;
    }
    m_content = content;
    m_tracker.SetElement(content);
    // Computed at once, because the watch added below reports later changes of size, not the
    // present one.
    UpdateLimits();
    m_contentWatch = new (std::nothrow) CWatch(this, true);
    if (m_contentWatch != nullptr) {
        content->AddWatcher(m_contentWatch, WATCH_WIDTH_CHANGED | WATCH_HEIGHT_CHANGED);
        m_contentWatch->Release();
    }
}

void CListScroller::UpdateLimitsX()
{
    if (!m_content || GetElement() == nullptr) {
        return;
    }
    // With a viewport 300 wide and content 1000 wide the minimum is -700: there the right edges
    // meet, and at 0 the left edges do.
    const int32_t minimum = GetElement()->GetWidth() - m_content->GetWidth();
    m_tracker.MinimumX = minimum;
    m_tracker.MaximumX = 0;
    m_tracker.Drag().MinimumX = minimum;
    m_tracker.Drag().MaximumX = 0;
}

void CListScroller::UpdateLimitsY()
{
    if (!m_content || GetElement() == nullptr) {
        return;
    }
    const int32_t minimum = GetElement()->GetHeight() - m_content->GetHeight();
    m_tracker.MinimumY = minimum;
    m_tracker.MaximumY = 0;
    m_tracker.Drag().MinimumY = minimum;
    m_tracker.Drag().MaximumY = 0;
}

void CListScroller::UpdateLimits()
{
    UpdateLimitsX();
    UpdateLimitsY();
}

void CListScroller::OnWidthChanged()
{
    UpdateLimitsX();
}

void CListScroller::OnHeightChanged()
{
    UpdateLimitsY();
}

THUMB_GEOMETRY CListScroller::Thumb() const
{
    THUMB_GEOMETRY thumb;
    if (m_axis != TRACK_VERTICAL || !m_content || GetElement() == nullptr) {
        return thumb;
    }
    const int64_t v = GetElement()->GetHeight();
    const int64_t h = m_content->GetHeight();
    if (v <= 0 || v >= h) {
        return thumb;
    }
    // For v 200 and h 800 the length is 200 - 600 * 200 / 800 = 50, the viewport's share of the
    // content. The products are 64-bit so that long lists do not overflow them.
    int64_t length = v - (h - v) * v / h;
    if (length <= 0) {
        length = SHORTEST_THUMB;
    }
    int64_t top = -(v * m_content->GetY() / h);
    // With v 200, h 800 and the content past its end at Y -640, top is 160; 160 + 50 exceeds 200,
    // so the thumb is held at 150.
    if (top + length > v) {
        top = v - length;
    }
    thumb.Shown = true;
    thumb.Top = static_cast<int32_t>(top);
    thumb.Length = static_cast<int32_t>(length);
    return thumb;
}

bool CListScroller::IsThumbPoint(int32_t x, int32_t y) const
{
    const THUMB_GEOMETRY thumb = Thumb();
    if (!thumb.Shown) {
        return false;
    }
    // The pixels that Draw fills: a press on the thumb's left column or top row is on the thumb.
    const int32_t left = GetElement()->GetWidth() - THUMB_RIGHT_GAP;
    return x >= left && x < left + THUMB_WIDTH && y >= thumb.Top && y < thumb.Top + thumb.Length;
}

void CListScroller::Draw(CCanvas& canvas)
{
    const THUMB_GEOMETRY thumb = Thumb();
    if (!thumb.Shown) {
        return;
    }
    const float left = static_cast<float>(GetElement()->GetWidth() - THUMB_RIGHT_GAP);
    PAINT paint;
    paint.Colour = THUMB_COLOUR;
    canvas.DrawRect(
        {left, static_cast<float>(thumb.Top), left + THUMB_WIDTH, static_cast<float>(thumb.Top + thumb.Length)}, paint);
}

void CListScroller::OnPointerDown(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    (void)buttons;
    (void)target;
    if (!m_content) {
        return;
    }
    // Written on every press and before Press, so that a press beside the thumb clears the mode
    // left by an earlier thumb drag.
    m_tracker.Drag().ProportionalVertical = IsThumbPoint(x, y);
    m_tracker.Press();
}

void CListScroller::OnPointerUp(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (m_content) {
        m_tracker.Release();
    }
    CWidget::OnPointerUp(x, y, buttons, target);
}

void CListScroller::OnNotify(uint32_t code)
{
    // The range tests rely on the navigation codes being numbered consecutively; a code outside
    // this list stops here.
    const bool passed = code == NOTIFY_CHILDREN_CHANGED || (code >= NOTIFY_NAV_LEFT && code <= NOTIFY_NAV_DOWN) ||
                        code == NOTIFY_FOCUS_MOVED || code == NOTIFY_NAV_TAB ||
                        (code >= NOTIFY_NAV_PAGE_UP && code <= NOTIFY_NAV_END) || code == NOTIFY_FOCUS ||
                        code == NOTIFY_BLUR;
    if (passed && GetElement() != nullptr) {
        GetElement()->PostNotification(code);
    }
}
