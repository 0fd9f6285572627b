// Board boot-manager protocol: the board's side of booting (connect devices, publish the
// setup volume's services, run POST and boot). The launcher calls it once every driver on
// the firmware disk has started and the setup volume has been dispatched.
#pragma once

#include "uefi/base.h"

inline constexpr EFI_GUID VENDOR_BOARD_BOOT_MANAGER_PROTOCOL_GUID = {
    0xF01CDA59, 0xD663, 0x430F, {0x82, 0x94, 0x47, 0x68, 0xB3, 0xEA, 0x94, 0x06}};

struct VENDOR_BOARD_BOOT_MANAGER_PROTOCOL {
    // Returns only if no boot option could be started.
    EFI_STATUS(EFIAPI* RunBootManager)(VENDOR_BOARD_BOOT_MANAGER_PROTOCOL* self);
};
