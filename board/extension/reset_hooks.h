// Board work done just before the platform reset that ends setup, and after a legacy boot
// came back.
#pragma once

#include "uefi.h"

// Clears the board's flag bit in extended CMOS register 0x84; handler of the before-reset hook.
EFI_STATUS ClearCmosFlagHook();

// After a legacy boot of a BBS group came back: tries the group's other devices, one boot
// each; handler of the after-legacy-boot hook.
EFI_STATUS RetryLegacyBootGroup();
