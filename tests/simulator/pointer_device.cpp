/*
 * Queues the mouse reports a test makes and hands them to the driver one per GetState call, oldest
 * first. Move and SetButtons append reports, Click is built from both, and WaitForInput is
 * signalled when it is checked while reports are queued. The protocol callbacks reach the one
 * device through the current simulated firmware.
 */
#include "tests/simulator/pointer_device.h"

#include "tests/simulator/simulated_firmware.h"

namespace {

CSimulatedFirmware& Fw()
{
    return CSimulatedFirmware::Current();
}

} // namespace

CPointerDevice& CPointerDevice::Self()
{
    return Fw().Pointer();
}

void CPointerDevice::Install(EFI_HANDLE consoleIn)
{
    m_mode = EFI_SIMPLE_POINTER_MODE{COUNTS_PER_PIXEL, COUNTS_PER_PIXEL, 0, TRUE, TRUE};
    m_protocol.Reset = Reset;
    m_protocol.GetState = GetState;
    m_protocol.Mode = &m_mode;
    (void)Fw().Events().Create(EVT_NOTIFY_WAIT, TPL_NOTIFY, WaitForInputNotify, nullptr, nullptr,
                               &m_protocol.WaitForInput);
    Fw().Events().MarkInput(m_protocol.WaitForInput);
    Fw().Protocols().Add(consoleIn, EFI_SIMPLE_POINTER_PROTOCOL_GUID, &m_protocol);
}

void CPointerDevice::Move(INT32 dx, INT32 dy)
{
    // The report carries the buttons held at the time, so a move between press and release reads
    // as a drag.
    m_x += dx;
    m_y += dy;
    m_reports.push_back(EFI_SIMPLE_POINTER_STATE{dx, dy, 0, m_left ? TRUE : FALSE, m_right ? TRUE : FALSE});
}

void CPointerDevice::SetButtons(bool left, bool right)
{
    m_left = left;
    m_right = right;
    m_reports.push_back(EFI_SIMPLE_POINTER_STATE{0, 0, 0, left ? TRUE : FALSE, right ? TRUE : FALSE});
}

void CPointerDevice::Click(INT32 x, INT32 y, bool right)
{
    // From (10, 10), a click at (15, 8) queues a move of (5, -2), a press and a release.
    if (x != m_x || y != m_y) {
        Move(x - m_x, y - m_y);
    }
    SetButtons(!right, right);
    SetButtons(false, false);
}

EFI_STATUS EFIAPI CPointerDevice::Reset(EFI_SIMPLE_POINTER_PROTOCOL*, BOOLEAN)
{
    Self().m_reports.clear();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CPointerDevice::GetState(EFI_SIMPLE_POINTER_PROTOCOL* self, EFI_SIMPLE_POINTER_STATE* state)
{
    if (!Fw().CheckBootServices("GetState") || !Fw().CheckTpl("GetState", TPL_NOTIFY)) {
        return EFI_UNSUPPORTED;
    }
    CPointerDevice& pointer = Self();
    if (self != &pointer.m_protocol || state == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    // The queue is tested again after polling, so a report that arrives meanwhile is returned by
    // this call.
    Fw().Poll(pointer.m_reports.empty());
    if (pointer.m_reports.empty()) {
        return EFI_NOT_READY;
    }
    *state = pointer.m_reports.front();
    pointer.m_reports.pop_front();
    return EFI_SUCCESS;
}

void EFIAPI CPointerDevice::WaitForInputNotify(EFI_EVENT event, void*)
{
    if (!Self().m_reports.empty()) {
        Fw().Events().Signal(event);
    }
}
