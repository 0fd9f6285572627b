#include "reference/hardware/reset_control.h"

#include "efi_globals.h"

void CResetControl::WritePort(UINT16 port, HARDWARE_ACCESS_WIDTH width, UINT32 value)
{
    (void)port;
    (void)width;
    const auto bits = static_cast<UINT8>(value);
    // The reset bit acts and is not kept; the kind of reset is.
    mValue = bits & (RESET_CONTROL_SYSTEM_RESET | RESET_CONTROL_FULL_RESET);
    if ((bits & RESET_CONTROL_RESET_CPU) == 0) {
        return;
    }
    const EFI_RESET_TYPE type = (bits & RESET_CONTROL_FULL_RESET) != 0 ? EfiResetCold : EfiResetWarm;
    gRT->ResetSystem(type, EFI_SUCCESS, 0, nullptr);
}
