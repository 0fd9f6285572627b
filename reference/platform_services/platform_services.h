// Services of the board's other drivers that the setup utility calls around booting: the
// board's boot notices, which log each EFI boot and its return, and the PCR banks that the
// TPM driver leaves for setup.
//
// No TPM setting defaults are offered: setup writes them over "Setup" bytes 0x09-0x20, where
// the board's own forms keep other questions.
#pragma once

#include "uefi.h"

[[nodiscard]] EFI_STATUS InstallPlatformServices();
