// The loops of the graphical front end: the main loop of a front-end run and the nested modal loop
// of dialogs. Neither sleeps: every pass serves the frame work, polls one key and the pointer, and
// runs the due timers. The pointer is the board's vendor pointer protocol, read through a wrapper that
// turns its state codes into button states and drops unchanged reports.
#pragma once

#include <cstdint>

#include "gui/framework/event_context.h"
#include "vendor/pointer.h"

struct POINTER_STATE {
    INT32 X = 0;
    INT32 Y = 0;
    UINT8 Primary = 0;
    UINT8 Secondary = 0;
    UINT8 Third = 0;
    UINT8 ScrollUp = 0;
    UINT8 ScrollDown = 0;
};

enum class POINTER_POLL {
    NEW_STATE,
    UNCHANGED,
    NO_DEVICE,
};

class CGuiPointerDevice {
public:
    // Reads the first position and state code, so that the first poll reports only changes.
    CGuiPointerDevice(VENDOR_POINTER_PROTOCOL* protocol, UINT32 screenWidth, UINT32 screenHeight);

    POINTER_POLL GetState(POINTER_STATE& state);
    VENDOR_POINTER_PROTOCOL* Protocol() const { return m_protocol; }

private:
    VENDOR_POINTER_PROTOCOL* m_protocol;
    UINT32 m_lastCode = POINTER_CODE_NONE;
    INT32 m_lastX = 0;
    INT32 m_lastY = 0;
    UINT32 m_screenWidth;
    UINT32 m_screenHeight;
};

// While set, RunModalLoop returns after one pass (a progress callback that runs inside a timer).
extern bool gModalSinglePass;
// While set, every pass reads the keyboard and the pointer and drops what they report: the screen
// is repainted, but no handler runs (a firmware write in progress).
extern bool gModalInputLocked;

// The work that the main loop does between passes for the layers above the framework: the pending
// page rebuild, and binding the pages to the tables after the loop has parsed forms that arrived or
// left while setup runs. Either may be NULL.
struct GUI_MAIN_LOOP_SERVICES {
    void (*RebuildPendingPage)() = nullptr;
    void (*ApplyPackageListChanges)() = nullptr;
};
void SetMainLoopServices(const GUI_MAIN_LOOP_SERVICES& services);

// Asked for each new pointer state; true takes the state away from the front end (a window of
// another driver under the pointer). NULL keeps every state.
using POINTER_FILTER = bool (*)(INT32 x, INT32 y);
void SetPointerFilter(POINTER_FILTER filter);

// Opens the console's key input (the key-code protocol, else Simple Text Input Ex) and the Simple
// Pointer's resolution into the context.
void OpenEventInput(GUI_EVENT_CONTEXT& context);
void SetPointerDevice(GUI_EVENT_CONTEXT& context, CGuiPointerDevice* device);
CGuiPointerDevice* GetPointerDevice(const GUI_EVENT_CONTEXT& context);

// true when a key was read and dispatched.
bool PollKeyboard(GUI_EVENT_CONTEXT& context);
// true when the pointer reported a new state (a wheel notch becomes an Up or Down key).
bool PollPointer(GUI_EVENT_CONTEXT& context);
// Maps the context's current key record to an engine action and hands it to the key receivers.
void DispatchCurrentKey(GUI_EVENT_CONTEXT& context);

void RunEventLoop(GUI_EVENT_CONTEXT& context);
void RunModalLoop(GUI_EVENT_CONTEXT& context);
