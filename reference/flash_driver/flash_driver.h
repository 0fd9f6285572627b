// The reference board's flash driver: the second image that every capsule for this board
// carries. Started by the flash utility, it installs the firmware-update protocol; Validate
// accepts a capsule only when its ROM is signed by the board's update key and fits the flash
// part, and Flash writes the ROM block by block.
#pragma once

#include "uefi.h"

// Installs the protocol on the driver's image handle.
[[nodiscard]] EFI_STATUS StartFlashDriver(EFI_HANDLE imageHandle);
