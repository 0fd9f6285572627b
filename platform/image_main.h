// The one function that each UEFI image of ours defines. The runtime's entry point keeps the
// firmware's tables in platform/efi_globals.h, runs the static constructors, and then calls it;
// its status is the image's exit status (an error makes the firmware unload a driver).
#pragma once

#include "uefi.h"

EFI_STATUS ImageMain(EFI_HANDLE imageHandle, EFI_SYSTEM_TABLE* systemTable);
