// The board's measuring drivers, as a real board's firmware would install them: clocks, the
// sensors of the hardware monitor, the processor's name, the power rails, the memory modules
// (decoded from their SPD data), the memory-profile service, the board's status register and
// the monitor's register access. Readings come from the machine of reference/hardware.
#pragma once

#include "uefi.h"

// Installs every protocol on one new handle and leaves the monitor's fan features in NVRAM.
[[nodiscard]] EFI_STATUS InstallBoardSensors();
