// The board's console-control protocol. The stock firmware has none, so the board supplies it
// over the system table's text outputs: in graphics mode their drawing members answer success
// and draw nothing, and the cursor is hidden; back in text mode they draw again.
#pragma once

#include "vendor/console_control.h"

// Installs the protocol on a handle of its own and takes over the drawing members of the
// console output and standard error. Success at once when it is already installed.
[[nodiscard]] EFI_STATUS InstallConsoleControl();
