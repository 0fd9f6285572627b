// The board's side of booting, called by the launcher once every driver of the product volume
// has started: connect the machine, make the boot disk bootable, and hand over to the setup
// utility's POST and boot flow. Each step is logged on the debug console.
#pragma once

#include "vendor/board_boot_manager.h"

// The protocol instance that the board installs.
[[nodiscard]] VENDOR_BOARD_BOOT_MANAGER_PROTOCOL* BoardBootManager();
