// Before a device is booted a second time, a driver that reports the device unhealthy gets the
// chance to repair it. Only devices that a driver-health driver manages (directly or through a
// chain of drivers that opened it) are asked about.
#pragma once

#include <span>

#include "uefi.h"

// Success when the path's device is under driver health and healthy now (repaired if it had
// to be); EFI_UNSUPPORTED when it is not under driver health or stays unhealthy.
EFI_STATUS ConnectDevicePathController(std::span<const UINT8> path);

bool IsDeviceUnderDriverHealth(EFI_HANDLE device);
