// The board's vendor pointer protocol over the USB tablet: the tablet's reports (buttons, 16-bit
// absolute x and y, wheel) arrive through an asynchronous interrupt transfer, and each poll turns the
// latest one into a position in the range the front end set and a state code. The protocol is there
// even before a tablet is: each poll looks for one until it finds it.
#pragma once

#include "uefi.h"
#include "vendor/pointer.h"

// The tablet's coordinates run from 0 to this value on both axes.
constexpr UINT32 TABLET_AXIS_MAXIMUM = 0x7FFF;

// Installs the protocol on a handle of its own.
[[nodiscard]] EFI_STATUS InstallTabletPointer();
VENDOR_POINTER_PROTOCOL* TabletPointer();
