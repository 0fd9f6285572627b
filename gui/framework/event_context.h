// The one object through which input, timers and frame work reach the framework, and the loops that
// drive it. The front end creates no UEFI events: every pass polls.
#pragma once

#include <cstdint>

#include "uefi.h"
#include "uefi/protocols/simple_pointer.h"
#include "uefi/protocols/simple_text_input_ex.h"
#include "vendor/key_code.h"

class CElement;
class CGuiPointerDevice;

// A key receiver (the focus manager) gets engine key actions and the focus broadcasts.
class IKeyReceiver {
public:
    virtual void OnKey(uint32_t action) = 0;
    virtual void Register(CElement* element, bool enabled) = 0;
    virtual void FocusFirst() = 0;
    virtual void Reset() = 0;
    virtual void SetFocus(CElement* element) = 0;
    // The focused element; focuses the first focusable one when nothing valid has the focus.
    virtual CElement* GetFocused() = 0;
    virtual void FindFocusTarget(uint32_t direction, CElement** out) = 0;
    virtual void AddChain(CElement* const* elements, int32_t count) = 0;
    virtual void InsertChain(CElement* after, CElement* const* elements, int32_t count) = 0;
    virtual void RemoveChain(CElement* element, CElement* const* elements, int32_t count) = 0;

protected:
    ~IKeyReceiver() = default;
};

// A pointer receiver (the dispatcher, a drag tracker) gets pointer transitions in screen pixels.
class IPointerReceiver {
public:
    virtual void OnPointerMove(int32_t x, int32_t y, uint32_t flags) = 0;
    virtual void OnPrimaryDown(int32_t, int32_t, uint32_t) {}
    virtual void OnPrimaryUp(int32_t, int32_t, uint32_t) {}
    virtual void OnSecondaryDown(int32_t, int32_t, uint32_t) {}
    virtual void OnSecondaryUp(int32_t, int32_t, uint32_t) {}
    virtual void OnThirdAction(int32_t, int32_t, uint32_t) {}
    virtual void ClearTarget() {}
    // Ends a press without a click.
    virtual void ReleaseCapture() { OnPrimaryUp(0, 0, 0); }

protected:
    ~IPointerReceiver() = default;
};

class IEventListener {
public:
    virtual void OnEvent(uint32_t kind, uint32_t argument) = 0;

protected:
    ~IEventListener() = default;
};

class ITimerTarget {
public:
    virtual void OnTimerTick() = 0;

protected:
    ~ITimerTarget() = default;
};

constexpr uint32_t NO_SLOT = 0xFFFFFFFF;

enum GUI_LISTENER_KIND : uint32_t {
    LISTENER_LAYOUT = 1,
    LISTENER_PAINT = 2,
    LISTENER_ANIMATION = 3,
};

struct GUI_EVENT_CONTEXT {
    static constexpr int32_t KEY_RECEIVERS = 5;
    static constexpr int32_t POINTER_RECEIVERS = 5;
    static constexpr int32_t TIMERS = 20;
    static constexpr int32_t LISTENERS = 10;

    struct TIMER {
        ITimerTarget* Target = nullptr;
        int32_t Period = 0;
        uint64_t LastRun = 0;
    };
    struct LISTENER {
        IEventListener* Listener = nullptr;
        uint32_t Kind = 0;
        uint32_t Argument = 0;
    };

    bool Quit = false;
    bool ModalQuit = false;
    bool LayoutRequest = false;
    bool RepaintRequest = false;
    bool AnimationRequest = false;
    int32_t PointerX = 0;
    int32_t PointerY = 0;
    bool PrimaryDown = false;
    bool ThirdAction = false;
    bool SecondaryDown = false;
    EFI_SIMPLE_POINTER_PROTOCOL* SimplePointer = nullptr;
    UINT32 PointerResolutionX = 0;
    UINT32 PointerResolutionY = 0;
    EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* TextInputEx = nullptr;
    VENDOR_KEY_CODE_PROTOCOL* KeyCode = nullptr;
    // The key of this pass, as the engine's key mapping takes it.
    VENDOR_KEY_RECORD CurrentKey = {};
    CGuiPointerDevice* PointerDevice = nullptr;
    IKeyReceiver* KeyReceivers[KEY_RECEIVERS] = {};
    IPointerReceiver* PointerReceivers[POINTER_RECEIVERS] = {};
    TIMER Timers[TIMERS];
    LISTENER Listeners[LISTENERS];
};

GUI_EVENT_CONTEXT& GetEventContext();
void InitEventContext(GUI_EVENT_CONTEXT& context);

uint32_t AddEventListener(GUI_EVENT_CONTEXT& context, IEventListener* listener, uint32_t kind, uint32_t argument);
void RemoveEventListener(GUI_EVENT_CONTEXT& context, IEventListener* listener);
void NotifyListeners(GUI_EVENT_CONTEXT& context, uint32_t kind);
// The index of the timer slot, or NO_SLOT when all are taken.
uint32_t AddContextTimer(GUI_EVENT_CONTEXT& context, ITimerTarget* target, int32_t period, uint64_t now);
void RemoveContextTimer(GUI_EVENT_CONTEXT& context, ITimerTarget* target);
// Runs every due timer as often as its period fits into the time since its last run. The last run is
// advanced before the calls, so a handler that opens a modal loop does not run the same ticks again.
void RunDueTimers(GUI_EVENT_CONTEXT& context, uint64_t now);
// Serves the layout, repaint and animation requests, each cleared before it runs so that requests
// made during the work are kept for the next pass.
void RunFrameWork(GUI_EVENT_CONTEXT& context);

int32_t AddKeyReceiver(GUI_EVENT_CONTEXT& context, IKeyReceiver* receiver);
int32_t AddPointerReceiver(GUI_EVENT_CONTEXT& context, IPointerReceiver* receiver);
void RemoveReceiver(GUI_EVENT_CONTEXT& context, const void* receiver);
void DispatchKeyAction(GUI_EVENT_CONTEXT& context, uint32_t action);
void RegisterFocusable(GUI_EVENT_CONTEXT& context, CElement* element, bool enabled);
void FocusFirst(GUI_EVENT_CONTEXT& context);
void ResetFocus(GUI_EVENT_CONTEXT& context);
void SetFocus(GUI_EVENT_CONTEXT& context, CElement* element);
void EnsureFocus(GUI_EVENT_CONTEXT& context);
void ClearPointerTarget(GUI_EVENT_CONTEXT& context);
// Ends every press without a click; the receivers after the first (trackers) leave their slots.
void ResetPointerReceivers(GUI_EVENT_CONTEXT& context);

// Pointer state as reported by the pointer device for one poll.
struct POINTER_SAMPLE {
    int32_t X = 0;
    int32_t Y = 0;
    bool Primary = false;
    bool Secondary = false;
    bool Third = false;
};
// Turns one pointer sample into the button transitions sent to every pointer receiver, and moves the
// cursor element.
void DeliverPointerSample(GUI_EVENT_CONTEXT& context, const POINTER_SAMPLE& sample);
