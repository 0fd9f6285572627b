// What driver health needs from the POST flow, defined there.
#pragma once

#include "uefi.h"
#include "uefi/protocols/device_path.h"

// The compact text of a device path that the boot lists show; a pool string or NULL.
CHAR16* DevicePathShortTextAlloc(const EFI_DEVICE_PATH_PROTOCOL* path);
