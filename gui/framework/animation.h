// Animations, timers and repaint callbacks of the front end, all driven by polling from the event loop.
#pragma once

#include <cstdint>

#include "gui/framework/element.h"
#include "gui/framework/event_context.h"

class IAnimationListener {
public:
    virtual void OnAnimationStarted(uint32_t) {}
    virtual void OnAnimationFinished(uint32_t) {}
    virtual void OnAnimationProgress(uint32_t argument, double eased) = 0;

protected:
    ~IAnimationListener() = default;
};

struct ANIMATION_RECORD {
    uint64_t StartTime = 0;
    uint64_t LastTick = 0;
    uint64_t PausedAt = 0;
    uint32_t Duration = 0;
    bool Repeat = false;
    uint32_t Delay = 0;
    bool Reversed = false;
    bool PingPong = false;
    bool Running = false;
    double Progress = 0.0;
    int32_t SlotIndex = -1;
};

using EASING = double (*)(const ANIMATION_RECORD& record);
double EaseLinear(const ANIMATION_RECORD& record);
double EaseOut(const ANIMATION_RECORD& record);
double EaseCubic(const ANIMATION_RECORD& record);

class CAnimation {
public:
    CAnimation() = default;
    // Leaves the manager's table, so a dying owner is never ticked again.
    virtual ~CAnimation();
    CAnimation(const CAnimation&) = delete;
    CAnimation& operator=(const CAnimation&) = delete;

    void Start(uint64_t now);
    void Stop() { m_record.Running = false; }
    void Detach();

    void SetDuration(uint32_t ms) { m_record.Duration = ms; }
    void SetDelay(uint32_t ms) { m_record.Delay = ms; }
    void SetRepeat(bool repeat) { m_record.Repeat = repeat; }
    void SetReversed(bool reversed) { m_record.Reversed = reversed; }
    void SetPingPong(bool pingPong) { m_record.PingPong = pingPong; }
    void SetEasing(EASING easing) { m_easing = easing; }
    void SetListener(IAnimationListener* listener, uint32_t argument)
    {
        m_listener = listener;
        m_argument = argument;
    }
    const ANIMATION_RECORD& Record() const { return m_record; }
    ANIMATION_RECORD& Record() { return m_record; }

    virtual void OnStarted();
    virtual void OnFinished();
    virtual void OnRestarted() {}
    virtual void OnProgress();

private:
    ANIMATION_RECORD m_record;
    EASING m_easing = EaseCubic;
    IAnimationListener* m_listener = nullptr;
    uint32_t m_argument = 0;
};

class CAnimationManager : public IEventListener {
public:
    static constexpr int32_t SLOTS = 400;

    bool Attach(CAnimation* animation);
    void Detach(CAnimation* animation);
    void Tick(uint64_t now);
    void OnEvent(uint32_t kind, uint32_t argument) override;
    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }

private:
    bool m_active = false;
    bool m_registered = false;
    CAnimation* m_slots[SLOTS] = {};
    friend CAnimationManager& GetAnimationManager();
};

CAnimationManager& GetAnimationManager();

// Periodic callbacks in steps of 100 ms: per-element timers (the element's Timer entry) and per-object
// callback timers.
class ITimerCallback {
public:
    virtual void OnTimer() = 0;

protected:
    ~ITimerCallback() = default;
};

class CTimerManager : public ITimerTarget, private IElementForgetter {
public:
    static constexpr int32_t TIMERS = 64;
    static constexpr uint32_t CALLBACK_TIMER_BIT = 0x80000000;
    static constexpr uint32_t NO_TIMER = 0xFFFFFFFF;
    static constexpr int32_t TICK_MILLISECONDS = 100;

    CTimerManager();
    // Element timers: the element's Timer(argument) every `ticks` ticks.
    uint32_t AddElementTimer(CElement* element, int32_t ticks, uint64_t argument);
    uint32_t AddCallbackTimer(ITimerCallback* callback, int32_t ticks);
    void RemoveTimer(uint32_t id);
    void OnTimerTick() override;

private:
    void ForgetElement(CElement* element) override;

    struct ELEMENT_TIMER {
        bool InUse = false;
        CElement* Element = nullptr;
        int32_t Reload = 0;
        int32_t Remaining = 0;
        uint64_t Argument = 0;
    };
    struct CALLBACK_TIMER {
        bool InUse = false;
        ITimerCallback* Callback = nullptr;
        int32_t Reload = 0;
        int32_t Remaining = 0;
    };
    ELEMENT_TIMER m_elementTimers[TIMERS];
    CALLBACK_TIMER m_callbackTimers[TIMERS];
};

// Registers itself with the event context on first use.
CTimerManager& GetTimerManager();

// A repaint callback is marked dirty by the elements it watches and runs once per event-loop pass.
class CRepaintCallback : public IElementWatcher {
public:
    CRepaintCallback();
    virtual ~CRepaintCallback();
    CRepaintCallback(const CRepaintCallback&) = delete;
    CRepaintCallback& operator=(const CRepaintCallback&) = delete;

    void AddRef() override { ++m_referenceCount; }
    void Release() override;
    void Notify(CElement*, uint64_t) override { MarkDirty(); }
    void MarkDirty();
    virtual void OnRepaint() {}

private:
    friend void ProcessRepaints();
    CRepaintCallback* m_previous = nullptr;
    CRepaintCallback* m_next = nullptr;
    bool m_dirty = false;
    int32_t m_referenceCount = 1;
};

void ProcessRepaints();
