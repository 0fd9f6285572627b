// The board's memory slots and the SPD data of the modules fitted: DIMM_A1 holds a 16 GB
// DDR4-3200 module, DIMM_B1 is empty. A slot's description is decoded from its SPD bytes.
#pragma once

#include <span>

#include "uefi.h"
#include "vendor/board_sensors.h"

inline constexpr UINTN DDR4_SPD_SIZE = 384;

// The SPD bytes of a slot; empty for an empty slot or one the board does not have.
std::span<const UINT8> MemoryModuleSpd(UINT8 slot);

// The maker, size and speed of a module from its SPD bytes; EFI_NOT_FOUND for an empty slot,
// EFI_UNSUPPORTED for SPD data that is not of a DDR4 module.
EFI_STATUS DecodeMemoryModule(std::span<const UINT8> spd, DIMM_INFO_RECORD* record);
EFI_STATUS DescribeMemoryModule(UINT8 slot, DIMM_INFO_RECORD* record);
