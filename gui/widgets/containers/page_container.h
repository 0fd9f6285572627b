// The widget of a page node: the top of a page, dialog or popup, or a page nested in another (a tab's
// content). It decides how the keyboard moves the focus among its children, remembers which child
// held the focus, hands unhandled navigation commands and timer ticks to the page's handler, and
// plays the page-switch animation. Its children go directly into its outer element.
#pragma once

#include <cstdint>

#include "gui/framework/animation.h"
#include "gui/widgets/node_widget.h"

// How a page moves the focus and which notifications it passes to the page above.
enum PAGE_NAVIGATION_MODE : uint32_t {
    PAGE_WRAP = 0,
    PAGE_DEFAULT = 1,
    PAGE_ROW = 2,
    PAGE_PASS_DOWN = 3,
    PAGE_PASS_UP = 4,
    PAGE_PASS_VERTICAL = 5,
    PAGE_DROP_VERTICAL = 6,
    PAGE_PASS_ALL = 7,
};

class CPageContainer : public CNodeWidget {
public:
    static constexpr uint32_t PAGE_ANIMATION_MS = 400;
    static constexpr int32_t NO_POSITION = -1;

    static CPageContainer* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return GetElement(); }
    bool OnNavigate(uint32_t action) override;
    void OnNotify(uint32_t code) override;
    void OnTimer(uint64_t argument) override;

    // Starts the page-switch animation: the page slides in from one page width to the right, or,
    // with the fade flag set, fades out in place.
    void ResetPosition();
    // Finishes a running page animation at once.
    void FinishAnimation();
    void SetFade(bool fade) { m_fade = fade; }
    uint32_t GetNavigationMode() const { return m_mode; }
    CAnimation& PageAnimator() { return m_pageAnimator; }

protected:
    explicit CPageContainer(CElement* parent);
    ~CPageContainer() override;

    // True when the nearest delegate above the page is the root widget.
    bool IsTopLevel() const;
    // Searches the siblings before (or after) the remembered child for a focusable element and
    // focuses the first found; with wrap it continues from the other end, once round at most.
    // Returns false when the search ran off the end without wrapping.
    bool MoveFocus(bool forward, bool wrap);
    // Stores the remembered child and passes the focus notice up.
    void RememberFocus(bool refreshMarks);
    uint32_t AddPageTimer(uint8_t ticks);
    void RemovePageTimer(uint32_t& handle);
    void SendTick();

    uint32_t m_mode = PAGE_DEFAULT;

private:
    class CTickCallback : public ITimerCallback {
    public:
        explicit CTickCallback(CPageContainer* owner) : m_owner(owner) {}
        void OnTimer() override { m_owner->SendTick(); }

    private:
        CPageContainer* m_owner;
    };
    class CSlideListener : public ::IAnimationListener {
    public:
        explicit CSlideListener(CPageContainer* owner) : m_owner(owner) {}
        void OnAnimationProgress(uint32_t, double eased) override { m_owner->StepSlide(eased); }
        void OnAnimationFinished(uint32_t) override { m_owner->EndSlide(); }

    private:
        CPageContainer* m_owner;
    };

    void StepSlide(double eased);
    void EndSlide();
    bool NotifyModal(uint32_t code);
    bool NotifyRow(uint32_t code);

    uint32_t m_timer = 0;
    CTickCallback m_tick{this};
    CSlideListener m_slide{this};
    CAnimation m_pageAnimator;
    int32_t m_startX = 0;
    int32_t m_startY = 0;
    int32_t m_endX = 0;
    int32_t m_endY = 0;
    int32_t m_currentX = 0;
    int32_t m_currentY = 0;
    int32_t m_homeX = NO_POSITION;
    int32_t m_homeY = NO_POSITION;
    bool m_fade = false;

    friend class CAnimatedPageContainer;
};

// True for the page element of the root widget, which holds every page.
bool IsRootPageElement(const CElement* element);
