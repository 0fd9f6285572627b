// The board's hardware-access protocol: every raw access of the product reaches the machine
// through it. The parts of the machine that QEMU lacks and the product touches are modelled
// (hardware_model.h): the extended CMOS bank, the POST code port, the reset-control register,
// the hardware-monitor chip, the board's fan-output and TPM registers, the memory controller's
// management network and the PCI window at 0xF8000000; the processor's identity and the MSRs
// of the legacy region. The rest goes on to the hardware-access protocol that the board's took
// the place of, if there was one, else to the real instruction.
#pragma once

#include "uefi.h"

// Installs the protocol, taking the place of one that is already installed. Success at once
// when it is installed.
[[nodiscard]] EFI_STATUS InstallBoardHardware();
