// A pointer device for the tests of the graphical front end: it rests in the top right corner,
// away from the rows, reports no buttons and accepts every request.
#pragma once

#include "uefi.h"
#include "vendor/pointer.h"

namespace still_pointer {

inline EFI_STATUS EFIAPI Succeed(VENDOR_POINTER_PROTOCOL*)
{
    return EFI_SUCCESS;
}
inline EFI_STATUS EFIAPI SetRange(VENDOR_POINTER_PROTOCOL*, INT32, INT32, INT32, INT32)
{
    return EFI_SUCCESS;
}
inline EFI_STATUS EFIAPI SetValue(VENDOR_POINTER_PROTOCOL*, UINT32)
{
    return EFI_SUCCESS;
}
inline EFI_STATUS EFIAPI Position(VENDOR_POINTER_PROTOCOL*, INT32* x, INT32* y, INT32* wheel)
{
    *x = 1000;
    *y = 10;
    *wheel = 0;
    return EFI_SUCCESS;
}
inline EFI_STATUS EFIAPI StateCode(VENDOR_POINTER_PROTOCOL*, UINT32* code)
{
    *code = POINTER_CODE_NONE;
    return EFI_SUCCESS;
}
inline EFI_STATUS EFIAPI Service(VENDOR_POINTER_PROTOCOL*, VOID*)
{
    return EFI_SUCCESS;
}

} // namespace still_pointer

inline VENDOR_POINTER_PROTOCOL MakeStillPointer()
{
    VENDOR_POINTER_PROTOCOL p{};
    p.Reset = p.Poll = p.Resume = p.Pause = p.Stop = still_pointer::Succeed;
    p.SetRange = still_pointer::SetRange;
    p.GetPosition = still_pointer::Position;
    p.SetReportMode = p.SetCursorState = still_pointer::SetValue;
    p.GetStateCode = still_pointer::StateCode;
    p.Service = still_pointer::Service;
    return p;
}
