#include "gui/framework/event_context.h"

#include "gui/framework/compositor.h"
#include "gui/framework/deferred_release.h"
#include "gui/framework/element.h"

GUI_EVENT_CONTEXT& GetEventContext()
{
    static GUI_EVENT_CONTEXT context;
    return context;
}

void InitEventContext(GUI_EVENT_CONTEXT& context)
{
    context = GUI_EVENT_CONTEXT{};
}

uint32_t AddEventListener(GUI_EVENT_CONTEXT& context, IEventListener* listener, uint32_t kind, uint32_t argument)
{
    for (uint32_t i = 0; i < GUI_EVENT_CONTEXT::LISTENERS; ++i) {
        if (context.Listeners[i].Listener == nullptr) {
            context.Listeners[i] = {listener, kind, argument};
            return i;
        }
    }
    return NO_SLOT;
}

void RemoveEventListener(GUI_EVENT_CONTEXT& context, IEventListener* listener)
{
    for (auto& slot : context.Listeners) {
        if (slot.Listener == listener) {
            slot = {};
        }
    }
}

void NotifyListeners(GUI_EVENT_CONTEXT& context, uint32_t kind)
{
    for (const auto& slot : context.Listeners) {
        if (slot.Listener != nullptr && slot.Kind == kind) {
            slot.Listener->OnEvent(kind, slot.Argument);
        }
    }
}

uint32_t AddContextTimer(GUI_EVENT_CONTEXT& context, ITimerTarget* target, int32_t period, uint64_t now)
{
    for (uint32_t i = 0; i < GUI_EVENT_CONTEXT::TIMERS; ++i) {
        if (context.Timers[i].Target == nullptr) {
            context.Timers[i] = {target, period, now};
            return i;
        }
    }
    return NO_SLOT;
}

void RemoveContextTimer(GUI_EVENT_CONTEXT& context, ITimerTarget* target)
{
    for (auto& timer : context.Timers) {
        if (timer.Target == target) {
            timer = {};
        }
    }
}

void RunDueTimers(GUI_EVENT_CONTEXT& context, uint64_t now)
{
    const CDispatchScope dispatch;
    for (auto& timer : context.Timers) {
        if (timer.Target == nullptr || timer.Period <= 0) {
            continue;
        }
        const auto elapsed = static_cast<int32_t>(now - timer.LastRun);
        if (elapsed < timer.Period) {
            continue;
        }
        const int32_t runs = elapsed / timer.Period;
        timer.LastRun += static_cast<uint64_t>(runs) * static_cast<uint64_t>(timer.Period);
        for (int32_t k = 0; k < runs && timer.Target != nullptr; ++k) {
            timer.Target->OnTimerTick();
        }
    }
}

void RunFrameWork(GUI_EVENT_CONTEXT& context)
{
    if (context.LayoutRequest) {
        context.LayoutRequest = false;
        NotifyListeners(context, LISTENER_LAYOUT);
    }
    if (context.RepaintRequest) {
        context.RepaintRequest = false;
        NotifyListeners(context, LISTENER_PAINT);
    }
    if (context.AnimationRequest) {
        context.AnimationRequest = false;
        NotifyListeners(context, LISTENER_ANIMATION);
    }
}

int32_t AddKeyReceiver(GUI_EVENT_CONTEXT& context, IKeyReceiver* receiver)
{
    for (int32_t i = 0; i < GUI_EVENT_CONTEXT::KEY_RECEIVERS; ++i) {
        if (context.KeyReceivers[i] == nullptr) {
            context.KeyReceivers[i] = receiver;
            return i;
        }
    }
    return -1;
}

int32_t AddPointerReceiver(GUI_EVENT_CONTEXT& context, IPointerReceiver* receiver)
{
    for (int32_t i = 0; i < GUI_EVENT_CONTEXT::POINTER_RECEIVERS; ++i) {
        if (context.PointerReceivers[i] == nullptr) {
            context.PointerReceivers[i] = receiver;
            return i;
        }
    }
    return -1;
}

void RemoveReceiver(GUI_EVENT_CONTEXT& context, const void* receiver)
{
    for (auto& slot : context.KeyReceivers) {
        if (slot == receiver) {
            slot = nullptr;
        }
    }
    for (auto& slot : context.PointerReceivers) {
        if (slot == receiver) {
            slot = nullptr;
        }
    }
}

// A receiver may leave its slot during the call; each slot is read again before it is used. Each
// call is a dispatch: what its handlers take down is freed when it returns.
#define VEXA_FOR_EACH_KEY_RECEIVER(CALL)                                                                               \
    const CDispatchScope dispatch;                                                                                     \
    for (int32_t i = 0; i < GUI_EVENT_CONTEXT::KEY_RECEIVERS; ++i) {                                                   \
        if (IKeyReceiver* receiver = context.KeyReceivers[i]) {                                                        \
            receiver->CALL;                                                                                            \
        }                                                                                                              \
    }

void DispatchKeyAction(GUI_EVENT_CONTEXT& context, uint32_t action)
{
    VEXA_FOR_EACH_KEY_RECEIVER(OnKey(action))
}
void RegisterFocusable(GUI_EVENT_CONTEXT& context, CElement* element, bool enabled)
{
    VEXA_FOR_EACH_KEY_RECEIVER(Register(element, enabled))
}
void FocusFirst(GUI_EVENT_CONTEXT& context)
{
    VEXA_FOR_EACH_KEY_RECEIVER(FocusFirst())
}
void ResetFocus(GUI_EVENT_CONTEXT& context)
{
    VEXA_FOR_EACH_KEY_RECEIVER(Reset())
}
void SetFocus(GUI_EVENT_CONTEXT& context, CElement* element)
{
    VEXA_FOR_EACH_KEY_RECEIVER(SetFocus(element))
}
void EnsureFocus(GUI_EVENT_CONTEXT& context)
{
    VEXA_FOR_EACH_KEY_RECEIVER(GetFocused())
}
#undef VEXA_FOR_EACH_KEY_RECEIVER

void ClearPointerTarget(GUI_EVENT_CONTEXT& context)
{
    const CDispatchScope dispatch;
    for (int32_t i = 0; i < GUI_EVENT_CONTEXT::POINTER_RECEIVERS; ++i) {
        if (IPointerReceiver* receiver = context.PointerReceivers[i]) {
            receiver->ClearTarget();
        }
    }
}

void ResetPointerReceivers(GUI_EVENT_CONTEXT& context)
{
    const CDispatchScope dispatch;
    for (int32_t i = 0; i < GUI_EVENT_CONTEXT::POINTER_RECEIVERS; ++i) {
        if (IPointerReceiver* receiver = context.PointerReceivers[i]) {
            receiver->ReleaseCapture();
            if (i > 0) {
                context.PointerReceivers[i] = nullptr;
            }
        }
    }
}

namespace {

template <class CALL>
void ForEachPointerReceiver(GUI_EVENT_CONTEXT& context, CALL call)
{
    for (int32_t i = 0; i < GUI_EVENT_CONTEXT::POINTER_RECEIVERS; ++i) {
        if (IPointerReceiver* receiver = context.PointerReceivers[i]) {
            call(*receiver);
        }
    }
}

} // namespace

void DeliverPointerSample(GUI_EVENT_CONTEXT& context, const POINTER_SAMPLE& sample)
{
    context.PointerX = sample.X;
    context.PointerY = sample.Y;
    const int32_t x = sample.X;
    const int32_t y = sample.Y;
    const CDispatchScope dispatch;
    // The cursor is where the sample is before anyone hears of it: a hint placed under the pointer
    // reads the cursor's position.
    if (CElement* cursor = GetCompositor().GetCursorElement()) {
        cursor->SetX(x);
        cursor->SetY(y);
    }
    const bool wasPrimary = context.PrimaryDown;
    const bool wasSecondary = context.SecondaryDown;
    if (sample.Primary) {
        ForEachPointerReceiver(
            context, [&](IPointerReceiver& r) { wasPrimary ? r.OnPointerMove(x, y, 0) : r.OnPrimaryDown(x, y, 0); });
        if (wasSecondary) {
            ForEachPointerReceiver(context, [&](IPointerReceiver& r) { r.OnSecondaryUp(x, y, 0); });
        }
        context.PrimaryDown = true;
        context.SecondaryDown = false;
        context.ThirdAction = false;
    } else if (sample.Secondary) {
        ForEachPointerReceiver(context, [&](IPointerReceiver& r) {
            wasSecondary ? r.OnPointerMove(x, y, 0) : r.OnSecondaryDown(x, y, 0);
        });
        if (wasPrimary) {
            ForEachPointerReceiver(context, [&](IPointerReceiver& r) { r.OnPrimaryUp(x, y, 0); });
        }
        context.SecondaryDown = true;
        context.PrimaryDown = false;
        context.ThirdAction = false;
    } else if (sample.Third) {
        ForEachPointerReceiver(context, [&](IPointerReceiver& r) { r.OnThirdAction(x, y, 0); });
        if (wasSecondary) {
            ForEachPointerReceiver(context, [&](IPointerReceiver& r) { r.OnSecondaryUp(x, y, 0); });
        }
        context.PrimaryDown = false;
        context.SecondaryDown = false;
        context.ThirdAction = true;
    } else {
        if (wasPrimary) {
            ForEachPointerReceiver(context, [&](IPointerReceiver& r) { r.OnPrimaryUp(x, y, 0); });
        }
        if (wasSecondary) {
            ForEachPointerReceiver(context, [&](IPointerReceiver& r) { r.OnSecondaryUp(x, y, 0); });
        }
        context.PrimaryDown = false;
        context.SecondaryDown = false;
        context.ThirdAction = false;
        ForEachPointerReceiver(context, [&](IPointerReceiver& r) { r.OnPointerMove(x, y, 0); });
    }
}
