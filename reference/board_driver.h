// The reference board: what a real mainboard's other drivers supply to the setup utility, on
// top of the stock firmware that QEMU runs. Its image is loaded before the product volume, so
// everything the setup utility finds at its own start is in place when this returns.
#pragma once

#include "uefi.h"

// Installs the board's protocols and takes over the firmware members that the board answers
// for. Fails, leaving nothing behind, only when the boot-manager protocol cannot be installed;
// any other part that fails is logged and left out.
[[nodiscard]] EFI_STATUS StartReferenceBoard(EFI_HANDLE imageHandle);
