#include "reference/gui/tablet_pointer.h"

#include "efi_globals.h"
#include "pool_buffer.h"
#include "tpl_scope.h"
#include "uefi/protocols/usb_io.h"

namespace {

constexpr UINT8 USB_CLASS_HID = 0x03;
constexpr UINT8 HID_PROTOCOL_KEYBOARD = 0x01;
constexpr UINT8 BUTTON_PRIMARY = 0x01;
constexpr UINT8 BUTTON_SECONDARY = 0x02;
constexpr UINT8 BUTTON_THIRD = 0x04;
constexpr UINTN REPORT_WITH_POSITION = 5;
constexpr UINTN REPORT_WITH_WHEEL = 6;
constexpr UINTN DEFAULT_POLL_INTERVAL_MS = 10;

struct TABLET_REPORT {
    UINT8 Buttons = 0;
    UINT32 X = TABLET_AXIS_MAXIMUM / 2;
    UINT32 Y = TABLET_AXIS_MAXIMUM / 2;
    // Notches not yet reported: positive up, negative down.
    INT32 Wheel = 0;
};

struct TABLET_POINTER {
    VENDOR_POINTER_PROTOCOL Protocol{};
    EFI_HANDLE Handle = nullptr;
    EFI_USB_IO_PROTOCOL* Usb = nullptr;
    UINT8 Endpoint = 0;
    bool Paused = false;
    // Written by the transfer's callback, read under a raised TPL.
    TABLET_REPORT Latest;
    INT32 Left = 0;
    INT32 Top = 0;
    INT32 Right = 0;
    INT32 Bottom = 0;
    UINT32 ReportMode = 0;
    UINT32 CursorState = POINTER_CURSOR_HIDDEN;
    // The state of the last poll.
    INT32 X = 0;
    INT32 Y = 0;
    UINT32 Code = POINTER_CODE_NONE;
};

TABLET_POINTER gTablet;

bool IsOurs(const VENDOR_POINTER_PROTOCOL* self)
{
    return self == &gTablet.Protocol;
}

EFI_STATUS EFIAPI OnTabletReport(void* data, UINTN length, void*, UINT32 status)
{
    if (status != 0 || data == nullptr || length < REPORT_WITH_POSITION) {
        return EFI_SUCCESS;
    }
    const auto* bytes = static_cast<const UINT8*>(data);
    TABLET_REPORT& report = gTablet.Latest;
    report.Buttons = bytes[0];
    report.X = static_cast<UINT32>(bytes[1] | (bytes[2] << 8)) & TABLET_AXIS_MAXIMUM;
    report.Y = static_cast<UINT32>(bytes[3] | (bytes[4] << 8)) & TABLET_AXIS_MAXIMUM;
    if (length >= REPORT_WITH_WHEEL) {
        report.Wheel += static_cast<INT8>(bytes[5]);
    }
    return EFI_SUCCESS;
}

// The interrupt-in endpoint of a HID interface that is not a keyboard, or 0.
UINT8 FindPointerEndpoint(EFI_USB_IO_PROTOCOL* usb, UINTN& interval)
{
    EFI_USB_INTERFACE_DESCRIPTOR interface {
    };
    if (EFI_ERROR(usb->UsbGetInterfaceDescriptor(usb, &interface)) || interface.InterfaceClass != USB_CLASS_HID ||
        interface.InterfaceProtocol == HID_PROTOCOL_KEYBOARD) {
        return 0;
    }
    for (UINT8 i = 0; i < interface.NumEndpoints; ++i) {
        EFI_USB_ENDPOINT_DESCRIPTOR endpoint{};
        if (EFI_ERROR(usb->UsbGetEndpointDescriptor(usb, i, &endpoint))) {
            continue;
        }
        if ((endpoint.EndpointAddress & USB_ENDPOINT_DIRECTION_IN) != 0 &&
            (endpoint.Attributes & USB_ENDPOINT_TYPE_MASK) == USB_ENDPOINT_INTERRUPT) {
            interval = endpoint.Interval != 0 ? endpoint.Interval : DEFAULT_POLL_INTERVAL_MS;
            return endpoint.EndpointAddress;
        }
    }
    return 0;
}

// Starts the reports of the first tablet found; true when one is reporting.
bool BindTablet()
{
    if (gTablet.Usb != nullptr) {
        return true;
    }
    UINTN count = 0;
    CPoolBuffer<EFI_HANDLE> handles;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &EFI_USB_IO_PROTOCOL_GUID, nullptr, &count, handles.Adopt())) ||
        !handles) {
        return false;
    }
    for (UINTN i = 0; i < count; ++i) {
        void* interface = nullptr;
        if (EFI_ERROR(gBS->HandleProtocol(handles[i], &EFI_USB_IO_PROTOCOL_GUID, &interface))) {
            continue;
        }
        auto* usb = static_cast<EFI_USB_IO_PROTOCOL*>(interface);
        UINTN interval = DEFAULT_POLL_INTERVAL_MS;
        const UINT8 endpoint = FindPointerEndpoint(usb, interval);
        if (endpoint == 0) {
            continue;
        }
        gTablet.Latest = {};
        if (!EFI_ERROR(usb->UsbAsyncInterruptTransfer(usb, endpoint, TRUE, interval, REPORT_WITH_WHEEL + 2,
                                                      OnTabletReport, nullptr))) {
            gTablet.Usb = usb;
            gTablet.Endpoint = endpoint;
            return true;
        }
    }
    return false;
}

void UnbindTablet()
{
    if (gTablet.Usb != nullptr) {
        (void)gTablet.Usb->UsbAsyncInterruptTransfer(gTablet.Usb, gTablet.Endpoint, FALSE, 0, 0, nullptr, nullptr);
        gTablet.Usb = nullptr;
        gTablet.Endpoint = 0;
    }
}

INT32 Scale(UINT32 raw, INT32 low, INT32 high)
{
    if (high <= low) {
        return low;
    }
    const INT64 span = static_cast<INT64>(high) - low;
    const INT64 scaled = low + static_cast<INT64>(raw) * span / (TABLET_AXIS_MAXIMUM + 1);
    return static_cast<INT32>(scaled);
}

UINT32 CodeOf(UINT8 buttons)
{
    if ((buttons & BUTTON_PRIMARY) != 0) {
        return POINTER_CODE_PRIMARY_HELD;
    }
    if ((buttons & BUTTON_SECONDARY) != 0) {
        return POINTER_CODE_SECONDARY_HELD;
    }
    if ((buttons & BUTTON_THIRD) != 0) {
        return POINTER_CODE_THIRD_ACTION;
    }
    return POINTER_CODE_NONE;
}

bool IsWheelCode(UINT32 code)
{
    return code == POINTER_CODE_WHEEL_UP || code == POINTER_CODE_WHEEL_DOWN;
}

EFI_STATUS EFIAPI Reset(VENDOR_POINTER_PROTOCOL* self)
{
    if (!IsOurs(self)) {
        return EFI_INVALID_PARAMETER;
    }
    CRaisedTpl raised(TPL_NOTIFY);
    gTablet.Latest.Wheel = 0;
    gTablet.Code = POINTER_CODE_NONE;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Poll(VENDOR_POINTER_PROTOCOL* self)
{
    if (!IsOurs(self)) {
        return EFI_INVALID_PARAMETER;
    }
    if (gTablet.Paused || !BindTablet()) {
        gTablet.Code = POINTER_CODE_NONE;
        return EFI_NOT_READY;
    }
    TABLET_REPORT report;
    {
        CRaisedTpl raised(TPL_NOTIFY);
        report = gTablet.Latest;
        // A wheel code stands for one notch, and the state goes back to the buttons in between, so
        // that every notch is a change.
        if (report.Wheel != 0 && !IsWheelCode(gTablet.Code)) {
            gTablet.Latest.Wheel += report.Wheel > 0 ? -1 : 1;
        } else {
            report.Wheel = 0;
        }
    }
    gTablet.X = Scale(report.X, gTablet.Left, gTablet.Right);
    gTablet.Y = Scale(report.Y, gTablet.Top, gTablet.Bottom);
    if (report.Wheel != 0) {
        gTablet.Code = report.Wheel > 0 ? POINTER_CODE_WHEEL_UP : POINTER_CODE_WHEEL_DOWN;
    } else {
        gTablet.Code = CodeOf(report.Buttons);
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetRange(VENDOR_POINTER_PROTOCOL* self, INT32 left, INT32 top, INT32 right, INT32 bottom)
{
    if (!IsOurs(self) || right < left || bottom < top) {
        return EFI_INVALID_PARAMETER;
    }
    gTablet.Left = left;
    gTablet.Top = top;
    gTablet.Right = right;
    gTablet.Bottom = bottom;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Resume(VENDOR_POINTER_PROTOCOL* self)
{
    if (!IsOurs(self)) {
        return EFI_INVALID_PARAMETER;
    }
    gTablet.Paused = false;
    return EFI_SUCCESS;
}

// Pausing and stopping both give the tablet back; a later poll after Resume binds it again.
EFI_STATUS EFIAPI Pause(VENDOR_POINTER_PROTOCOL* self)
{
    if (!IsOurs(self)) {
        return EFI_INVALID_PARAMETER;
    }
    gTablet.Paused = true;
    UnbindTablet();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Stop(VENDOR_POINTER_PROTOCOL* self)
{
    if (!IsOurs(self)) {
        return EFI_INVALID_PARAMETER;
    }
    UnbindTablet();
    gTablet.Code = POINTER_CODE_NONE;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Unsupported(VENDOR_POINTER_PROTOCOL*)
{
    return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI GetPosition(VENDOR_POINTER_PROTOCOL* self, INT32* x, INT32* y, INT32* wheel)
{
    if (!IsOurs(self) || x == nullptr || y == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *x = gTablet.X;
    *y = gTablet.Y;
    if (wheel != nullptr) {
        *wheel = 0;
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetReportMode(VENDOR_POINTER_PROTOCOL* self, UINT32 mode)
{
    if (!IsOurs(self)) {
        return EFI_INVALID_PARAMETER;
    }
    gTablet.ReportMode = mode;
    gTablet.Paused = false;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetStateCode(VENDOR_POINTER_PROTOCOL* self, UINT32* code)
{
    if (!IsOurs(self) || code == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *code = gTablet.Code;
    return EFI_SUCCESS;
}

// The front end draws the cursor itself; the state is only kept.
EFI_STATUS EFIAPI SetCursorState(VENDOR_POINTER_PROTOCOL* self, UINT32 state)
{
    if (!IsOurs(self)) {
        return EFI_INVALID_PARAMETER;
    }
    gTablet.CursorState = state;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetBusy(VENDOR_POINTER_PROTOCOL* self, BOOLEAN* busy)
{
    if (!IsOurs(self) || busy == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *busy = FALSE;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Service(VENDOR_POINTER_PROTOCOL* self, VOID*)
{
    return IsOurs(self) ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

} // namespace

EFI_STATUS InstallTabletPointer()
{
    if (gTablet.Handle != nullptr) {
        return EFI_SUCCESS;
    }
    VENDOR_POINTER_PROTOCOL& p = gTablet.Protocol;
    p = {};
    p.Reset = Reset;
    p.Poll = Poll;
    p.SetRange = SetRange;
    p.Resume = Resume;
    p.Pause = Pause;
    p.Reserved5 = Unsupported;
    p.GetPosition = GetPosition;
    p.Reserved7 = Unsupported;
    p.SetReportMode = SetReportMode;
    p.GetStateCode = GetStateCode;
    p.Reserved10 = Unsupported;
    p.Reserved11 = Unsupported;
    p.Stop = Stop;
    p.Reserved13 = Unsupported;
    p.Reserved14 = Unsupported;
    p.Reserved15 = Unsupported;
    p.SetCursorState = SetCursorState;
    p.Reserved17 = Unsupported;
    p.Reserved18 = Unsupported;
    p.GetBusy = GetBusy;
    p.Service = Service;
    gTablet.Right = TABLET_AXIS_MAXIMUM;
    gTablet.Bottom = TABLET_AXIS_MAXIMUM;
    return gBS->InstallProtocolInterface(&gTablet.Handle, &VENDOR_POINTER_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                         &gTablet.Protocol);
}

VENDOR_POINTER_PROTOCOL* TabletPointer()
{
    return gTablet.Handle != nullptr ? &gTablet.Protocol : nullptr;
}
