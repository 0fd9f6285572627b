// Walking a disk's device path for the nodes that tell where it is connected. Paths come from
// other drivers: every walk is bounded by the path's measured length.
#pragma once

#include "uefi.h"
#include "uefi/protocols/device_path.h"

struct PCI_NODE_LOCATION {
    UINT8 Function;
    UINT8 Device;
};

// The first or last node of a type (and subtype, unless ANY_SUBTYPE) before the end; NULL when
// there is none.
inline constexpr UINT16 ANY_SUBTYPE = 0x100;
const EFI_DEVICE_PATH_PROTOCOL* FindFirstNode(const EFI_DEVICE_PATH_PROTOCOL* path, UINT8 type, UINT16 subType);
const EFI_DEVICE_PATH_PROTOCOL* FindLastNode(const EFI_DEVICE_PATH_PROTOCOL* path, UINT8 type, UINT16 subType);

// Device and function of a PCI node (function at byte 4, device at byte 5).
bool ReadPciNode(const EFI_DEVICE_PATH_PROTOCOL* node, PCI_NODE_LOCATION* location);

// The handle's device path, or NULL.
EFI_DEVICE_PATH_PROTOCOL* HandleDevicePath(EFI_HANDLE handle);
