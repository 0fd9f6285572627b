// The namespace of the reference board's own NVRAM variables.
#pragma once

#include "uefi/base.h"

inline constexpr EFI_GUID REFERENCE_BOARD_VARIABLE_GUID = {
    0x21B3E624, 0x32FA, 0x4320, {0x88, 0xF9, 0x9B, 0xD9, 0x59, 0xD3, 0x25, 0x82}};
