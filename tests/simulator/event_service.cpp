#include "tests/simulator/event_service.h"

#include "tests/simulator/simulated_firmware.h"

#include <algorithm>

namespace {

constexpr UINT32 EVENT_TYPE_BITS = EVT_TIMER | EVT_RUNTIME | EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL;

// The two group types are whole values, not bits to combine.
bool IsKnownType(UINT32 type)
{
    return type == EVT_SIGNAL_EXIT_BOOT_SERVICES || type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE ||
           (type & ~EVENT_TYPE_BITS) == 0;
}
// A periodic timer of period 0 fires on every tick of the platform timer.
constexpr VIRTUAL_TIME TIMER_TICK = 10 * TICKS_PER_MILLISECOND;

CSimulatedFirmware& Fw()
{
    return CSimulatedFirmware::Current();
}

} // namespace

void CEventService::Install(EFI_BOOT_SERVICES& bs)
{
    bs.RaiseTPL = RaiseTPL;
    bs.RestoreTPL = RestoreTPL;
    bs.CreateEvent = CreateEvent;
    bs.CreateEventEx = CreateEventEx;
    bs.SetTimer = SetTimer;
    bs.WaitForEvent = WaitForEvent;
    bs.SignalEvent = SignalEvent;
    bs.CloseEvent = CloseEvent;
    bs.CheckEvent = CheckEvent;
    bs.Stall = Stall;
}

SIM_EVENT* CEventService::Find(EFI_EVENT event) const
{
    for (const auto& e : m_events) {
        if (e.get() == event) {
            return e.get();
        }
    }
    return nullptr;
}

bool CEventService::IsEvent(EFI_EVENT event) const
{
    return Find(event) != nullptr;
}

EFI_STATUS CEventService::Create(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify, void* context,
                                 const EFI_GUID* group, EFI_EVENT* event)
{
    if (event == nullptr || !IsKnownType(type)) {
        return EFI_INVALID_PARAMETER;
    }
    if ((type & EVT_NOTIFY_SIGNAL) != 0 && (type & EVT_NOTIFY_WAIT) != 0) {
        return EFI_INVALID_PARAMETER;
    }
    const bool notifies = (type & (EVT_NOTIFY_SIGNAL | EVT_NOTIFY_WAIT)) != 0;
    if (notifies && (notify == nullptr || notifyTpl <= TPL_APPLICATION || notifyTpl >= TPL_HIGH_LEVEL)) {
        return EFI_INVALID_PARAMETER;
    }
    auto e = std::make_unique<SIM_EVENT>();
    e->type = type;
    e->notifyTpl = notifyTpl;
    e->notify = notifies ? notify : nullptr;
    e->context = context;
    if (group != nullptr) {
        e->group = *group;
    } else if (type == EVT_SIGNAL_EXIT_BOOT_SERVICES) {
        e->group = EFI_EVENT_GROUP_EXIT_BOOT_SERVICES;
    } else if (type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE) {
        e->group = EFI_EVENT_GROUP_VIRTUAL_ADDRESS_CHANGE;
    }
    *event = e.get();
    m_events.push_back(std::move(e));
    return EFI_SUCCESS;
}

void CEventService::Queue(SIM_EVENT& event)
{
    if (!event.queued) {
        event.queued = true;
        m_pending.push_back(&event);
    }
}

void CEventService::Signal(EFI_EVENT handle)
{
    SIM_EVENT* event = Find(handle);
    if (event == nullptr) {
        return;
    }
    if (event->group) {
        SignalGroup(*event->group);
        return;
    }
    if (!event->signaled) {
        event->signaled = true;
        if ((event->type & EVT_NOTIFY_SIGNAL) != 0) {
            Queue(*event);
        }
    }
    DispatchAbove(m_tpl);
}

void CEventService::SignalGroup(const EFI_GUID& group)
{
    for (const auto& e : m_events) {
        if (e->group && *e->group == group && !e->signaled) {
            e->signaled = true;
            if ((e->type & EVT_NOTIFY_SIGNAL) != 0) {
                Queue(*e);
            }
        }
    }
    DispatchAbove(m_tpl);
}

// Runs the queued notifications whose level is above `level`, highest first, at their own TPL.
void CEventService::DispatchAbove(EFI_TPL level)
{
    const EFI_TPL caller = m_tpl;
    for (;;) {
        auto best = m_pending.end();
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            if ((*it)->notifyTpl > level && (best == m_pending.end() || (*it)->notifyTpl > (*best)->notifyTpl)) {
                best = it;
            }
        }
        if (best == m_pending.end()) {
            break;
        }
        SIM_EVENT* event = *best;
        m_pending.erase(best);
        event->queued = false;
        if ((event->type & EVT_NOTIFY_SIGNAL) != 0) {
            event->signaled = false;
        }
        m_tpl = event->notifyTpl;
        event->notify(event, event->context);
        if (m_tpl != event->notifyTpl) {
            Fw().Violation("notify function returned at another TPL than it was called at");
        }
    }
    m_tpl = caller;
}

EFI_STATUS CEventService::Check(EFI_EVENT handle, bool poll)
{
    SIM_EVENT* event = Find(handle);
    if (event == nullptr) {
        Fw().Violation("CheckEvent: not an event (closed?)");
        return EFI_INVALID_PARAMETER;
    }
    if ((event->type & EVT_NOTIFY_SIGNAL) != 0) {
        return EFI_INVALID_PARAMETER;
    }
    if (poll) {
        Advance(Fw().Config().pollStep);
        if (Find(handle) == nullptr) {
            return EFI_INVALID_PARAMETER; // a timer's notify closed it
        }
    }
    if (!event->signaled && (event->type & EVT_NOTIFY_WAIT) != 0) {
        Queue(*event);
        DispatchAbove(m_tpl);
    }
    if (event->signaled) {
        event->signaled = false;
        return EFI_SUCCESS;
    }
    return EFI_NOT_READY;
}

void CEventService::Close(EFI_EVENT handle)
{
    std::erase(m_pending, static_cast<SIM_EVENT*>(handle));
    auto it = std::find_if(m_events.begin(), m_events.end(), [handle](const auto& e) { return e.get() == handle; });
    if (it != m_events.end()) {
        m_closed.push_back(std::move(*it));
        m_events.erase(it);
    }
}

void CEventService::CloseAll()
{
    m_pending.clear();
    m_events.clear();
}

std::optional<VIRTUAL_TIME> CEventService::NextDeadline() const
{
    std::optional<VIRTUAL_TIME> next;
    for (const auto& e : m_events) {
        if (e->timerType != TimerCancel && (!next || e->deadline < *next)) {
            next = e->deadline;
        }
    }
    return next;
}

void CEventService::Advance(VIRTUAL_TIME ticks)
{
    const VIRTUAL_TIME target = m_now + ticks;
    for (;;) {
        SIM_EVENT* due = nullptr;
        for (const auto& e : m_events) {
            if (e->timerType != TimerCancel && e->deadline <= target &&
                (due == nullptr || e->deadline < due->deadline)) {
                due = e.get();
            }
        }
        if (due == nullptr) {
            break;
        }
        m_now = std::max(m_now, due->deadline);
        if (due->timerType == TimerPeriodic) {
            due->deadline += due->period;
        } else {
            due->timerType = TimerCancel;
        }
        Signal(due);
        Fw().CheckWatchdog();
    }
    m_now = target;
    Fw().CheckWatchdog();
}

void CEventService::Raise(EFI_TPL newTpl)
{
    if (newTpl < m_tpl) {
        Fw().Violation("RaiseTPL to a lower TPL than the current one");
    }
    if (newTpl > TPL_HIGH_LEVEL) {
        Fw().Violation("RaiseTPL above TPL_HIGH_LEVEL");
    }
    m_tpl = newTpl;
}

void CEventService::Restore(EFI_TPL oldTpl)
{
    if (oldTpl > m_tpl) {
        Fw().Violation("RestoreTPL to a higher TPL than the current one");
        return;
    }
    DispatchAbove(oldTpl);
    m_tpl = oldTpl;
}

EFI_TPL EFIAPI CEventService::RaiseTPL(EFI_TPL newTpl)
{
    CEventService& self = Fw().Events();
    const EFI_TPL old = self.m_tpl;
    self.Raise(newTpl);
    return old;
}

void EFIAPI CEventService::RestoreTPL(EFI_TPL oldTpl)
{
    Fw().Events().Restore(oldTpl);
}

EFI_STATUS EFIAPI CEventService::CreateEvent(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify, void* context,
                                             EFI_EVENT* event)
{
    if (!Fw().CheckBootServices("CreateEvent") || !Fw().CheckTpl("CreateEvent", TPL_NOTIFY)) {
        return EFI_UNSUPPORTED;
    }
    return Fw().Events().Create(type, notifyTpl, notify, context, nullptr, event);
}

EFI_STATUS EFIAPI CEventService::CreateEventEx(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify,
                                               const void* context, const EFI_GUID* eventGroup, EFI_EVENT* event)
{
    if (!Fw().CheckBootServices("CreateEventEx") || !Fw().CheckTpl("CreateEventEx", TPL_NOTIFY)) {
        return EFI_UNSUPPORTED;
    }
    if (eventGroup != nullptr && (type == EVT_SIGNAL_EXIT_BOOT_SERVICES || type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE)) {
        return EFI_INVALID_PARAMETER;
    }
    return Fw().Events().Create(type, notifyTpl, notify, const_cast<void*>(context), eventGroup, event);
}

EFI_STATUS EFIAPI CEventService::SetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 triggerTime100ns)
{
    if (!Fw().CheckBootServices("SetTimer") || !Fw().CheckTpl("SetTimer", TPL_NOTIFY)) {
        return EFI_UNSUPPORTED;
    }
    CEventService& self = Fw().Events();
    SIM_EVENT* e = self.Find(event);
    if (e == nullptr) {
        Fw().Violation("SetTimer: not an event (closed?)");
        return EFI_INVALID_PARAMETER;
    }
    if ((e->type & EVT_TIMER) == 0 || type > TimerRelative) {
        return EFI_INVALID_PARAMETER;
    }
    e->timerType = type;
    if (type == TimerPeriodic) {
        e->period = triggerTime100ns == 0 ? TIMER_TICK : triggerTime100ns;
        e->deadline = self.m_now + e->period;
    } else if (type == TimerRelative) {
        e->deadline = self.m_now + triggerTime100ns;
    }
    return EFI_SUCCESS;
}

EFI_STATUS CEventService::Wait(UINTN count, EFI_EVENT* events, UINTN* index)
{
    if (count == 0 || events == nullptr || index == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    for (;;) {
        for (UINTN i = 0; i < count; ++i) {
            EFI_STATUS status = Check(events[i], false);
            if (status != EFI_NOT_READY) {
                *index = i;
                return status;
            }
        }
        if (Fw().Idle(SIM_IDLE_KIND::Blocked)) {
            continue;
        }
        std::optional<VIRTUAL_TIME> next = NextDeadline();
        if (!next) {
            Fw().Violation("WaitForEvent: nothing can ever signal these events");
            return EFI_DEVICE_ERROR;
        }
        Advance(*next > m_now ? *next - m_now : 0);
    }
}

EFI_STATUS EFIAPI CEventService::WaitForEvent(UINTN count, EFI_EVENT* events, UINTN* index)
{
    if (!Fw().CheckBootServices("WaitForEvent")) {
        return EFI_UNSUPPORTED;
    }
    if (Fw().Events().m_tpl != TPL_APPLICATION) {
        Fw().Violation("WaitForEvent above TPL_APPLICATION");
        return EFI_UNSUPPORTED;
    }
    return Fw().Events().Wait(count, events, index);
}

EFI_STATUS EFIAPI CEventService::SignalEvent(EFI_EVENT event)
{
    if (!Fw().CheckBootServices("SignalEvent")) {
        return EFI_UNSUPPORTED;
    }
    CEventService& self = Fw().Events();
    if (!self.IsEvent(event)) {
        Fw().Violation("SignalEvent: not an event (closed?)");
        return EFI_INVALID_PARAMETER;
    }
    self.Signal(event);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CEventService::CloseEvent(EFI_EVENT event)
{
    if (!Fw().CheckBootServices("CloseEvent") || !Fw().CheckTpl("CloseEvent", TPL_NOTIFY)) {
        return EFI_UNSUPPORTED;
    }
    CEventService& self = Fw().Events();
    if (!self.IsEvent(event)) {
        Fw().Violation("CloseEvent: not an event (closed twice?)");
        return EFI_INVALID_PARAMETER;
    }
    Fw().Protocols().Forget(event);
    self.Close(event);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CEventService::CheckEvent(EFI_EVENT event)
{
    if (!Fw().CheckBootServices("CheckEvent") || !Fw().CheckTpl("CheckEvent", TPL_NOTIFY)) {
        return EFI_UNSUPPORTED;
    }
    CEventService& self = Fw().Events();
    EFI_STATUS status = self.Check(event, true);
    SIM_EVENT* e = self.Find(event);
    if (status == EFI_NOT_READY && e != nullptr && e->input) {
        (void)Fw().Idle(SIM_IDLE_KIND::EmptyPoll);
    }
    return status;
}

EFI_STATUS EFIAPI CEventService::Stall(UINTN microseconds)
{
    if (!Fw().CheckBootServices("Stall")) {
        return EFI_UNSUPPORTED;
    }
    Fw().Events().Advance(microseconds * TICKS_PER_MICROSECOND);
    return EFI_SUCCESS;
}
