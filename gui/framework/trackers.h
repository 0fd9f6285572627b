// Trackers that let a widget follow the pointer: the drag tracker moves an element and measures the
// release velocity, the resize tracker changes its size, and the kinetic scroller flings the element
// on after release and slows it to rest, optionally on a grid. While pressed, a tracker is one of the
// event context's pointer receivers and gets every move until its release.
#pragma once

#include <cstdint>

#include "gui/framework/animation.h"
#include "gui/framework/element.h"
#include "gui/framework/event_context.h"

enum TRACK_AXIS : int32_t {
    TRACK_HORIZONTAL = 0,
    TRACK_VERTICAL = 1,
    TRACK_BOTH = 2,
};

constexpr int32_t NO_LIMIT = -1;

class CDragTracker : public IPointerReceiver {
public:
    static constexpr int32_t VELOCITY_SAMPLES = 5;
    // A release this close to the press, on both axes, is a tap and gives no velocity.
    static constexpr int32_t TAP_DISTANCE = 10;
    // The proportional vertical drag moves the element by its height for this many pixels.
    static constexpr int32_t PROPORTIONAL_SPAN = 456;

    CDragTracker() = default;
    ~CDragTracker();
    CDragTracker(const CDragTracker&) = delete;
    CDragTracker& operator=(const CDragTracker&) = delete;

    void Press();
    void Release();
    void OnPointerMove(int32_t x, int32_t y, uint32_t flags) override;

    bool IsActive() const { return m_active; }
    double ReleaseVelocityX() const { return m_releaseVelocityX; }
    double ReleaseVelocityY() const { return m_releaseVelocityY; }

    CElement* Element = nullptr;
    int32_t Mode = TRACK_BOTH;
    int32_t MinimumX = NO_LIMIT;
    int32_t MinimumY = NO_LIMIT;
    int32_t MaximumX = NO_LIMIT;
    int32_t MaximumY = NO_LIMIT;
    bool ProportionalVertical = false;

private:
    struct SAMPLE {
        uint64_t Nanoseconds = 0;
        int32_t X = 0;
        int32_t Y = 0;
    };

    bool m_active = false;
    int32_t m_pressX = 0;
    int32_t m_pressY = 0;
    int32_t m_offsetX = 0;
    int32_t m_offsetY = 0;
    int32_t m_receiverIndex = -1;
    SAMPLE m_previous;
    SAMPLE m_current;
    double m_velocityX[VELOCITY_SAMPLES] = {};
    double m_velocityY[VELOCITY_SAMPLES] = {};
    int32_t m_ringIndex = 0;
    int32_t m_sampleCount = 0;
    double m_releaseVelocityX = 0;
    double m_releaseVelocityY = 0;
};

class CResizeTracker : public IPointerReceiver {
public:
    CResizeTracker() = default;
    ~CResizeTracker();
    CResizeTracker(const CResizeTracker&) = delete;
    CResizeTracker& operator=(const CResizeTracker&) = delete;

    void Press();
    void Release();
    void OnPointerMove(int32_t x, int32_t y, uint32_t flags) override;
    bool IsActive() const { return m_active; }

    CElement* Element = nullptr;
    int32_t Mode = TRACK_BOTH;
    int32_t MinimumWidth = NO_LIMIT;
    int32_t MinimumHeight = NO_LIMIT;
    int32_t MaximumWidth = NO_LIMIT;
    int32_t MaximumHeight = NO_LIMIT;

private:
    bool m_active = false;
    int32_t m_pressX = 0;
    int32_t m_pressY = 0;
    int32_t m_startWidth = 0;
    int32_t m_startHeight = 0;
    int32_t m_receiverIndex = -1;
};

class CKineticScroller : private IAnimationListener {
public:
    static constexpr float DEFAULT_DECELERATION = 1400.0F;
    // The shortest fling, so that a slow flick still glides.
    static constexpr double MINIMUM_FLING_SECONDS = 0.5;

    explicit CKineticScroller(int32_t axis);
    CKineticScroller(const CKineticScroller&) = delete;
    CKineticScroller& operator=(const CKineticScroller&) = delete;

    // Binds the scroller and its drag tracker to the element.
    void SetElement(CElement* element);
    void Press();
    void Release();
    bool IsFlinging() const { return m_fling.Record().Running; }
    int32_t FlingEndX() const { return m_endX; }
    int32_t FlingEndY() const { return m_endY; }
    uint32_t FlingDuration() const { return m_fling.Record().Duration; }
    CDragTracker& Drag() { return m_drag; }
    const CDragTracker& Drag() const { return m_drag; }

    int32_t Axis;
    float Deceleration = DEFAULT_DECELERATION;
    int32_t MinimumX = NO_LIMIT;
    int32_t MaximumX = NO_LIMIT;
    int32_t MinimumY = NO_LIMIT;
    int32_t MaximumY = NO_LIMIT;
    bool SnapEnabled = true;
    int32_t SnapGridX = 0;
    int32_t SnapGridY = 0;

    // Moves the element to the fling's position at eased progress p (0 to 1).
    void OnAnimationProgress(uint32_t argument, double eased) override;
    // The fling end for a release velocity from a start position, after snapping.
    void PlanFling(double velocityX, double velocityY, int32_t startX, int32_t startY);

private:
    CDragTracker m_drag;
    CAnimation m_fling;
    CElement* m_element = nullptr;
    int32_t m_startX = 0;
    int32_t m_startY = 0;
    int32_t m_endX = 0;
    int32_t m_endY = 0;
};
