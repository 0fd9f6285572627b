// The engine's handler of HOOK_BEFORE_SYSTEM_RESET that makes unlocked secured SATA drives
// lose their unlocked state across the coming reset.
#pragma once

#include "uefi.h"

EFI_STATUS DisableDriveSettingsPreservation();
