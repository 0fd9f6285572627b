#include "gui/framework/animation.h"

#include "gui/framework/clock.h"

double EaseLinear(const ANIMATION_RECORD& r)
{
    return r.Progress;
}
double EaseOut(const ANIMATION_RECORD& r)
{
    return (r.Progress - 2.0) * (r.Progress * -1.0);
}
double EaseCubic(const ANIMATION_RECORD& r)
{
    return r.Progress * r.Progress * r.Progress;
}

CAnimation::~CAnimation()
{
    Detach();
}

void CAnimation::Detach()
{
    GetAnimationManager().Detach(this);
}

void CAnimation::OnStarted()
{
    if (m_listener != nullptr) {
        m_listener->OnAnimationStarted(m_argument);
    }
}

void CAnimation::OnFinished()
{
    if (m_listener != nullptr) {
        m_listener->OnAnimationFinished(m_argument);
    }
}

void CAnimation::OnProgress()
{
    if (m_listener != nullptr) {
        m_listener->OnAnimationProgress(m_argument, m_easing(m_record));
    }
}

void CAnimation::Start(uint64_t now)
{
    CAnimationManager& manager = GetAnimationManager();
    m_record.PausedAt = 0;
    m_record.StartTime = now;
    m_record.Running = true;
    OnStarted();
    manager.Attach(this);
    if (!manager.IsActive()) {
        GetEventContext().AnimationRequest = true;
        manager.SetActive(true);
    }
}

CAnimationManager& GetAnimationManager()
{
    static CAnimationManager manager;
    if (!manager.m_registered) {
        manager.m_registered = AddEventListener(GetEventContext(), &manager, LISTENER_ANIMATION, 0) != NO_SLOT;
    }
    return manager;
}

bool CAnimationManager::Attach(CAnimation* animation)
{
    ANIMATION_RECORD& record = animation->Record();
    // Its own slot first: an animation started again must not sit in two slots.
    if (record.SlotIndex >= 0 && record.SlotIndex < SLOTS && m_slots[record.SlotIndex] == animation) {
        return true;
    }
    for (int32_t i = 0; i < SLOTS; ++i) {
        if (m_slots[i] == nullptr) {
            m_slots[i] = animation;
            record.SlotIndex = i;
            return true;
        }
    }
    record.SlotIndex = -1;
    return false;
}

void CAnimationManager::Detach(CAnimation* animation)
{
    const int32_t index = animation->Record().SlotIndex;
    if (index >= 0 && index < SLOTS && m_slots[index] == animation) {
        m_slots[index] = nullptr;
    }
    animation->Record().SlotIndex = -1;
}

void CAnimationManager::OnEvent(uint32_t kind, uint32_t)
{
    if (kind == LISTENER_ANIMATION) {
        Tick(GetMilliseconds());
    }
}

void CAnimationManager::Tick(uint64_t now)
{
    bool anyRunning = false;
    for (int32_t i = 0; i < SLOTS; ++i) {
        CAnimation* animation = m_slots[i];
        if (animation == nullptr) {
            continue;
        }
        ANIMATION_RECORD& r = animation->Record();
        r.LastTick = now;
        if (!r.Running) {
            if (r.PausedAt == 0) {
                r.PausedAt = now;
            }
            continue;
        }
        if (r.PausedAt != 0) {
            r.StartTime += now - r.PausedAt;
            r.PausedAt = 0;
        }
        // A time read before the animation started counts as none elapsed; the difference must not
        // wrap round into a finished animation.
        const auto elapsed = now > r.StartTime ? static_cast<uint32_t>(now - r.StartTime) : 0U;
        if (elapsed < r.Delay + r.Duration) {
            r.Progress = elapsed < r.Delay || r.Duration == 0
                             ? 0.0
                             : static_cast<double>(elapsed - r.Delay) / static_cast<double>(r.Duration);
            if (r.Reversed) {
                r.Progress = 1.0 - r.Progress;
            }
            animation->OnProgress();
        } else {
            r.Progress = 1.0;
            animation->OnProgress();
            // The handlers may have destroyed the animation: it then left its slot.
            if (m_slots[i] != animation) {
                continue;
            }
            animation->OnFinished();
            if (m_slots[i] != animation) {
                continue;
            }
            if (r.PingPong) {
                r.Reversed = !r.Reversed;
                r.StartTime = now;
                animation->OnRestarted();
            } else if (r.Repeat) {
                r.StartTime = now;
            } else {
                r.Running = false;
            }
        }
        anyRunning = anyRunning || (m_slots[i] == animation && r.Running);
    }
    if (anyRunning) {
        GetEventContext().AnimationRequest = true;
    }
    m_active = anyRunning;
}

CTimerManager::CTimerManager()
{
    RegisterElementForgetter(this);
}

CTimerManager& GetTimerManager()
{
    static CTimerManager manager;
    static bool registered = false;
    if (!registered) {
        registered = AddContextTimer(GetEventContext(), &manager, CTimerManager::TICK_MILLISECONDS,
                                     GetMilliseconds()) != NO_SLOT;
    }
    return manager;
}

uint32_t CTimerManager::AddElementTimer(CElement* element, int32_t ticks, uint64_t argument)
{
    for (int32_t i = 0; i < TIMERS; ++i) {
        if (!m_elementTimers[i].InUse) {
            m_elementTimers[i] = {true, element, ticks, ticks, argument};
            return static_cast<uint32_t>(i);
        }
    }
    return NO_TIMER;
}

uint32_t CTimerManager::AddCallbackTimer(ITimerCallback* callback, int32_t ticks)
{
    for (int32_t i = 0; i < TIMERS; ++i) {
        if (!m_callbackTimers[i].InUse) {
            m_callbackTimers[i] = {true, callback, ticks, ticks};
            return CALLBACK_TIMER_BIT + static_cast<uint32_t>(i);
        }
    }
    return NO_TIMER;
}

void CTimerManager::RemoveTimer(uint32_t id)
{
    if (id == NO_TIMER) {
        return;
    }
    const uint32_t index = id & ~CALLBACK_TIMER_BIT;
    if (index >= static_cast<uint32_t>(TIMERS)) {
        return;
    }
    if ((id & CALLBACK_TIMER_BIT) != 0) {
        m_callbackTimers[index] = {};
    } else {
        m_elementTimers[index] = {};
    }
}

void CTimerManager::ForgetElement(CElement* element)
{
    for (ELEMENT_TIMER& timer : m_elementTimers) {
        if (timer.Element == element) {
            timer = {};
        }
    }
}

void CTimerManager::OnTimerTick()
{
    for (ELEMENT_TIMER& timer : m_elementTimers) {
        if (timer.InUse && timer.Element != nullptr && --timer.Remaining <= 0) {
            timer.Remaining = timer.Reload;
            timer.Element->Timer(timer.Argument);
        }
    }
    for (CALLBACK_TIMER& timer : m_callbackTimers) {
        if (timer.InUse && timer.Callback != nullptr && --timer.Remaining <= 0) {
            timer.Remaining = timer.Reload;
            timer.Callback->OnTimer();
        }
    }
}

namespace {

struct REPAINT_LIST {
    bool Dirty = false;
    CRepaintCallback* Head = nullptr;
};

REPAINT_LIST gRepaintList;

} // namespace

CRepaintCallback::CRepaintCallback()
{
    m_next = gRepaintList.Head;
    if (m_next != nullptr) {
        m_next->m_previous = this;
    }
    gRepaintList.Head = this;
}

CRepaintCallback::~CRepaintCallback()
{
    if (m_previous != nullptr) {
        m_previous->m_next = m_next;
    } else {
        gRepaintList.Head = m_next;
    }
    if (m_next != nullptr) {
        m_next->m_previous = m_previous;
    }
}

void CRepaintCallback::Release()
{
    if (--m_referenceCount == 0) {
        delete this;
    }
}

void CRepaintCallback::MarkDirty()
{
    m_dirty = true;
    gRepaintList.Dirty = true;
}

void ProcessRepaints()
{
    while (gRepaintList.Dirty) {
        gRepaintList.Dirty = false;
        for (CRepaintCallback* c = gRepaintList.Head; c != nullptr;) {
            // Keep the callback (and so its link) alive while it runs.
            c->AddRef();
            if (c->m_dirty) {
                c->m_dirty = false;
                c->OnRepaint();
            }
            CRepaintCallback* next = c->m_next;
            c->Release();
            c = next;
        }
    }
}
