// The board's hardware-access protocol: every raw access of the product reaches the machine
// through it. It models what QEMU lacks and the product touches (the extended CMOS bank, the
// POST code port, the reset-control register, the PCI window at 0xF8000000) and hands the
// rest on: to the hardware-access protocol it replaced, if there was one, else to the real
// instruction.
#pragma once

#include "uefi.h"

inline constexpr UINT16 POST_CODE_PORT = 0x80;
inline constexpr UINT16 RESET_CONTROL_PORT = 0xCF9;
// Reset-control bits: a write with RESET_CPU resets; FULL_RESET makes it a cold one.
inline constexpr UINT8 RESET_CONTROL_SYSTEM_RESET = 0x02;
inline constexpr UINT8 RESET_CONTROL_RESET_CPU = 0x04;
inline constexpr UINT8 RESET_CONTROL_FULL_RESET = 0x08;

// Installs the protocol, taking the place of one that is already installed. Success at once
// when it is installed.
[[nodiscard]] EFI_STATUS InstallBoardHardware();
