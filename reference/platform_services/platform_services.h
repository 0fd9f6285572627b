// Services of the board's other drivers that the setup utility calls around saving and
// booting: the TPM driver's setting defaults, which the utility takes back after loading
// defaults (with the PCR banks it found), and the board's boot notices, which log each EFI
// boot and its return.
#pragma once

#include "uefi.h"

[[nodiscard]] EFI_STATUS InstallPlatformServices();
