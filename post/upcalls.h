// What the POST flow needs from the layers above it: the board's boot-flow table and the
// graphical setup. The board layer and the front end define them.
#pragma once

#include "uefi.h"

// The board's action for the requested boot flow. EFI_UNSUPPORTED keeps the machine in setup;
// EFI_NOT_STARTED skips the POST wait.
EFI_STATUS RunBootFlowAction();
// Asked when nothing of BootOrder booted. EFI_NOT_STARTED: nothing to boot yet, ask again.
EFI_STATUS RunBootFlowTarget();
// Runs the setup front end until the user leaves it.
EFI_STATUS EnterGraphicalSetup();
// The default of HOOK_POLL_HOT_KEYS: reads the keys typed during POST and sets the setup and
// boot-flow requests.
EFI_STATUS PollPostHotKeys(UINTN first, UINTN second);
