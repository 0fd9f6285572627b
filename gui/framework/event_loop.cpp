#include "gui/framework/event_loop.h"

#include "efi_globals.h"
#include "engine/forms/package_notifications.h"
#include "engine/input/input_actions.h"
#include "engine/values/control_values.h"
#include "gui/framework/animation.h"
#include "gui/framework/clock.h"
#include "gui/framework/compositor.h"
#include "gui/framework/element.h"

bool gModalSinglePass = false;
bool gModalInputLocked = false;

namespace {

GUI_MAIN_LOOP_SERVICES gMainLoopServices;
POINTER_FILTER gPointerFilter = nullptr;

// A record with only a shift or toggle change and no key.
bool IsShiftOnlyReport(const VENDOR_KEY_RECORD& record)
{
    return (record.Key.KeyState.KeyToggleState & EFI_KEY_STATE_EXPOSED) != 0 && record.Key.Key.ScanCode == 0 &&
           record.Key.Key.UnicodeChar == 0;
}

bool ReadKeyCodeRecord(VENDOR_KEY_CODE_PROTOCOL* protocol, VENDOR_KEY_RECORD& record)
{
    return !EFI_ERROR(protocol->ReadKey(protocol, &record)) && !IsShiftOnlyReport(record);
}

void DropPendingInput(GUI_EVENT_CONTEXT& context)
{
    VENDOR_KEY_RECORD record{};
    if (context.KeyCode != nullptr) {
        while (ReadKeyCodeRecord(context.KeyCode, record)) {
        }
    } else if (context.TextInputEx != nullptr) {
        EFI_KEY_DATA data{};
        while (!EFI_ERROR(context.TextInputEx->ReadKeyStrokeEx(context.TextInputEx, &data))) {
        }
    }
    POINTER_STATE state;
    if (context.PointerDevice != nullptr) {
        while (context.PointerDevice->GetState(state) == POINTER_POLL::NEW_STATE) {
        }
    }
}

// Steps of a pass shared by both loops: the frame work, then input and timers.
void RunFrameAndInput(GUI_EVENT_CONTEXT& context)
{
    RunFrameWork(context);
    if (gModalInputLocked) {
        DropPendingInput(context);
        return;
    }
    PollKeyboard(context);
    PollPointer(context);
    RunDueTimers(context, GetMilliseconds());
}

} // namespace

CGuiPointerDevice::CGuiPointerDevice(VENDOR_POINTER_PROTOCOL* protocol, UINT32 screenWidth, UINT32 screenHeight)
    : m_protocol(protocol), m_screenWidth(screenWidth), m_screenHeight(screenHeight)
{
    if (m_protocol == nullptr) {
        return;
    }
    INT32 wheel = 0;
    (void)m_protocol->Poll(m_protocol);
    (void)m_protocol->GetPosition(m_protocol, &m_lastX, &m_lastY, &wheel);
    (void)m_protocol->GetStateCode(m_protocol, &m_lastCode);
}

POINTER_POLL CGuiPointerDevice::GetState(POINTER_STATE& state)
{
    if (m_protocol == nullptr) {
        return POINTER_POLL::NO_DEVICE;
    }
    INT32 x = m_lastX;
    INT32 y = m_lastY;
    INT32 wheel = 0;
    UINT32 code = POINTER_CODE_NONE;
    (void)m_protocol->Poll(m_protocol);
    if (EFI_ERROR(m_protocol->GetPosition(m_protocol, &x, &y, &wheel)) ||
        EFI_ERROR(m_protocol->GetStateCode(m_protocol, &code))) {
        return POINTER_POLL::UNCHANGED;
    }
    if (x == m_lastX && y == m_lastY && code == m_lastCode) {
        return POINTER_POLL::UNCHANGED;
    }
    m_lastX = x;
    m_lastY = y;
    m_lastCode = code;
    state = POINTER_STATE{};
    state.X = x;
    state.Y = y;
    state.Primary = code == POINTER_CODE_PRIMARY_HELD;
    state.Secondary = code == POINTER_CODE_SECONDARY_HELD;
    state.Third = code == POINTER_CODE_THIRD_ACTION;
    state.ScrollUp = code == POINTER_CODE_WHEEL_UP;
    state.ScrollDown = code == POINTER_CODE_WHEEL_DOWN;
    return POINTER_POLL::NEW_STATE;
}

void SetMainLoopServices(const GUI_MAIN_LOOP_SERVICES& services)
{
    gMainLoopServices = services;
}

void SetPointerFilter(POINTER_FILTER filter)
{
    gPointerFilter = filter;
}

void OpenEventInput(GUI_EVENT_CONTEXT& context)
{
    if (gBS == nullptr || gST == nullptr) {
        return;
    }
    void* pointer = nullptr;
    if (!EFI_ERROR(gBS->LocateProtocol(&EFI_SIMPLE_POINTER_PROTOCOL_GUID, nullptr, &pointer)) && pointer != nullptr) {
        context.SimplePointer = static_cast<EFI_SIMPLE_POINTER_PROTOCOL*>(pointer);
        if (context.SimplePointer->Mode != nullptr) {
            context.PointerResolutionX = static_cast<UINT32>(context.SimplePointer->Mode->ResolutionX);
            context.PointerResolutionY = static_cast<UINT32>(context.SimplePointer->Mode->ResolutionY);
        }
    }
    void* keys = nullptr;
    if (!EFI_ERROR(gBS->HandleProtocol(gST->ConsoleInHandle, &VENDOR_KEY_CODE_PROTOCOL_GUID, &keys)) &&
        keys != nullptr) {
        context.KeyCode = static_cast<VENDOR_KEY_CODE_PROTOCOL*>(keys);
        return;
    }
    void* textInput = nullptr;
    if (!EFI_ERROR(gBS->HandleProtocol(gST->ConsoleInHandle, &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, &textInput))) {
        context.TextInputEx = static_cast<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*>(textInput);
    }
}

void SetPointerDevice(GUI_EVENT_CONTEXT& context, CGuiPointerDevice* device)
{
    context.PointerDevice = device;
}

CGuiPointerDevice* GetPointerDevice(const GUI_EVENT_CONTEXT& context)
{
    return context.PointerDevice;
}

void DispatchCurrentKey(GUI_EVENT_CONTEXT& context)
{
    const VENDOR_KEY_RECORD key = context.CurrentKey;
    DispatchKeyAction(context, MapKeyToAction(key));
}

bool PollKeyboard(GUI_EVENT_CONTEXT& context)
{
    if (context.KeyCode != nullptr) {
        if (!ReadKeyCodeRecord(context.KeyCode, context.CurrentKey)) {
            return false;
        }
        // Only the first key of a pass counts: a held key cannot flood the handlers with repeats.
        VENDOR_KEY_RECORD dropped{};
        while (ReadKeyCodeRecord(context.KeyCode, dropped)) {
        }
    } else if (context.TextInputEx != nullptr) {
        EFI_KEY_DATA data{};
        if (EFI_ERROR(context.TextInputEx->ReadKeyStrokeEx(context.TextInputEx, &data))) {
            return false;
        }
        context.CurrentKey.Key = data;
    } else {
        return false;
    }
    DispatchCurrentKey(context);
    return true;
}

bool PollPointer(GUI_EVENT_CONTEXT& context)
{
    if (context.PointerDevice == nullptr) {
        return false;
    }
    POINTER_STATE state;
    if (context.PointerDevice->GetState(state) != POINTER_POLL::NEW_STATE) {
        return false;
    }
    if (gPointerFilter != nullptr && gPointerFilter(state.X, state.Y)) {
        return true;
    }
    if (state.ScrollUp || state.ScrollDown) {
        context.CurrentKey.Key.Key.ScanCode = state.ScrollUp ? SCAN_UP : SCAN_DOWN;
        context.CurrentKey.Key.Key.UnicodeChar = 0;
        DispatchCurrentKey(context);
        return true;
    }
    POINTER_SAMPLE sample;
    sample.X = state.X;
    sample.Y = state.Y;
    sample.Primary = state.Primary != 0;
    sample.Secondary = state.Secondary != 0;
    sample.Third = state.Third != 0;
    DeliverPointerSample(context, sample);
    return true;
}

void RunEventLoop(GUI_EVENT_CONTEXT& context)
{
    context.Quit = false;
    do {
        RunFrameAndInput(context);
        if (gMainLoopServices.RebuildPendingPage != nullptr) {
            gMainLoopServices.RebuildPendingPage();
        }
        // Forms that came or went while a pass ran are parsed again here, between passes, never
        // inside a driver's call; the pages then bind their rows to the new tables.
        bool reparsed = false;
        if (PackageChangePending() && ProcessPackageListChanges(&reparsed) == EFI_SUCCESS && reparsed &&
            gMainLoopServices.ApplyPackageListChanges != nullptr) {
            gMainLoopServices.ApplyPackageListChanges();
        }
        // Questions whose refresh group a driver signalled are read again here, never inside
        // the notify function.
        (void)RunPendingRefreshEvents();
        ProcessRepaints();
        if (CGuiPointerDevice* device = context.PointerDevice; device != nullptr && device->Protocol() != nullptr) {
            VENDOR_POINTER_PROTOCOL* protocol = device->Protocol();
            (void)protocol->Service(protocol, device);
        }
    } while (!context.Quit);
}

void RunModalLoop(GUI_EVENT_CONTEXT& context)
{
    context.ModalQuit = false;
    do {
        RunFrameAndInput(context);
        ProcessRepaints();
        if (gModalSinglePass) {
            context.ModalQuit = true;
        }
    } while (!context.ModalQuit);
}
