// The scroller of a list: lies over the list's visible area, holds the content element that scrolls,
// drags and flings it with the pointer, keeps the scroll limits in step with the sizes and draws the
// vertical scroll thumb.
#pragma once

#include <cstdint>

#include "gui/framework/animation.h"
#include "gui/framework/trackers.h"
#include "gui/framework/widget.h"

struct THUMB_GEOMETRY {
    bool Shown = false;
    int32_t Top = 0;
    int32_t Length = 0;
};

class CListScroller : public CWidget {
public:
    static constexpr int32_t THUMB_RIGHT_GAP = 10;
    static constexpr int32_t THUMB_WIDTH = 3;
    static constexpr int32_t SHORTEST_THUMB = 10;
    static constexpr ARGB THUMB_COLOUR = 0xFFFFFFFF;

    // The scroller's element is created under the parent and holds the scroller.
    static CListScroller* Create(CElement* parent, int32_t axis);

    void Attach(CElement* content);
    void UpdateLimits();
    CElement* GetContent() const { return m_content.Get(); }
    CKineticScroller& Tracker() { return m_tracker; }
    THUMB_GEOMETRY Thumb() const;
    bool IsThumbPoint(int32_t x, int32_t y) const;

    void Draw(CCanvas& canvas) override;
    void OnPointerDown(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerUp(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnWidthChanged() override;
    void OnHeightChanged() override;
    void OnNotify(uint32_t code) override;
    bool OnNavigate(uint32_t) override { return false; }

private:
    // Watchers that the elements keep alive; the scroller cuts their link when it dies.
    class CWatch : public CRepaintCallback {
    public:
        CWatch(CListScroller* owner, bool limits) : m_owner(owner), m_limits(limits) {}
        void Notify(CElement* element, uint64_t bits) override;
        CListScroller* m_owner;
        bool m_limits;
    };

    CListScroller(CElement* parent, int32_t axis);
    ~CListScroller() override;
    void UpdateLimitsX();
    void UpdateLimitsY();

    int32_t m_axis;
    CKineticScroller m_tracker;
    CElementRef m_content;
    CWatch* m_ownWatch = nullptr;
    CWatch* m_contentWatch = nullptr;
};
