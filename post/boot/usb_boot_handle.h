// Boot options that describe a USB device instead of naming its place: a USB class node
// (vendor, product, class, subclass, protocol) or a USB WWID node (vendor, product, serial
// number). The device is found among the attached ones and booted from its removable-media
// file, wherever it is plugged in.
#pragma once

#include <span>

#include "uefi.h"

// The path starts with a USB class or USB WWID node.
bool IsUsbDescriptionPath(std::span<const UINT8> path);

// The file system of the first attached device that the path describes and whose
// removable-media file loads; NULL when there is none.
EFI_HANDLE FindUsbBootHandle(std::span<const UINT8> path);
