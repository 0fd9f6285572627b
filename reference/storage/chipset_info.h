// The chipset's information protocol: among other things, which of the processor's PCI Express
// root ports leads to the chipset. On this board it is the one at bus 0 device 1 function 3,
// entry 7 of the board's root-port list.
#pragma once

#include "uefi.h"

[[nodiscard]] EFI_STATUS InstallChipsetInfo();
