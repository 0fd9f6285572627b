// Board work done just before the platform reset that ends setup.
#pragma once

#include "uefi.h"

// Clears the board's flag bit in extended CMOS register 0x84; handler of the before-reset hook.
EFI_STATUS ClearCmosFlagHook();
