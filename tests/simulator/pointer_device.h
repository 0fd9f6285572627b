// The simple pointer of the simulated firmware: a test moves it and clicks, and the driver
// reads relative motion and button states as a mouse would report them.
#pragma once

#include "uefi.h"
#include "uefi/protocols/simple_pointer.h"

#include <deque>

class CPointerDevice {
public:
    CPointerDevice() = default;
    CPointerDevice(const CPointerDevice&) = delete;
    CPointerDevice& operator=(const CPointerDevice&) = delete;

    // Installs on the console-input handle, as the console splitter does.
    void Install(EFI_HANDLE consoleIn);
    [[nodiscard]] EFI_SIMPLE_POINTER_PROTOCOL* Protocol() { return &m_protocol; }

    // Counts per pixel of the screen; the driver scales by the mode's resolution.
    static constexpr UINT64 COUNTS_PER_PIXEL = 1;

    void Move(INT32 dx, INT32 dy);
    void SetButtons(bool left, bool right);
    // Moves from where the simulator believes the pointer is to (x, y), presses and releases.
    void Click(INT32 x, INT32 y, bool right = false);
    // Where the moves so far put the pointer, starting from the origin given.
    void SetPosition(INT32 x, INT32 y)
    {
        m_x = x;
        m_y = y;
    }
    [[nodiscard]] INT32 X() const { return m_x; }
    [[nodiscard]] INT32 Y() const { return m_y; }
    [[nodiscard]] size_t PendingReports() const { return m_reports.size(); }

private:
    static CPointerDevice& Self();
    static EFI_STATUS EFIAPI Reset(EFI_SIMPLE_POINTER_PROTOCOL* self, BOOLEAN extended);
    static EFI_STATUS EFIAPI GetState(EFI_SIMPLE_POINTER_PROTOCOL* self, EFI_SIMPLE_POINTER_STATE* state);
    static void EFIAPI WaitForInputNotify(EFI_EVENT event, void* context);

    EFI_SIMPLE_POINTER_PROTOCOL m_protocol{};
    EFI_SIMPLE_POINTER_MODE m_mode{};
    std::deque<EFI_SIMPLE_POINTER_STATE> m_reports;
    bool m_left = false;
    bool m_right = false;
    INT32 m_x = 0;
    INT32 m_y = 0;
};
