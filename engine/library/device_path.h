// Device-path building. Paths reach the engine from outside (Boot#### and other drivers), so
// every walk stops at a node that cannot be a real node: one shorter than its 4-byte header,
// of type 0, or running past the size bound. What comes before such a node is the path, and
// every copy and append ends with a proper end node.
#pragma once

#include <span>

#include "uefi.h"
#include "uefi/protocols/device_path.h"

// Largest path the engine walks when the caller gives no bound.
constexpr UINTN DEVICE_PATH_MAX_SIZE = 0x10000;

UINT16 DevicePathNodeLength(const EFI_DEVICE_PATH_PROTOCOL* node);
bool IsDevicePathEndNode(const EFI_DEVICE_PATH_PROTOCOL* node);

// Bytes of the well-formed nodes before the end, without the end node.
UINTN DevicePathNodesSize(std::span<const UINT8> path);

// The size of the path with its end node (the size that a copy has); 0 for NULL.
UINTN DevicePathLength(const EFI_DEVICE_PATH_PROTOCOL* path, UINTN maxSize = DEVICE_PATH_MAX_SIZE);

EFI_DEVICE_PATH_PROTOCOL* DuplicateDevicePath(const EFI_DEVICE_PATH_PROTOCOL* path);
// A terminated copy of a path held in outside bytes (a load option, for instance).
EFI_DEVICE_PATH_PROTOCOL* DuplicateDevicePathBytes(std::span<const UINT8> path);

// Both: first without its end node, then the whole second. One: a copy of it. Neither: an
// end node alone.
EFI_DEVICE_PATH_PROTOCOL* AppendDevicePath(const EFI_DEVICE_PATH_PROTOCOL* first,
                                           const EFI_DEVICE_PATH_PROTOCOL* second);
// The path without its end node, the node, and an end node. NULL node: a copy of the path.
EFI_DEVICE_PATH_PROTOCOL* AppendDevicePathNode(const EFI_DEVICE_PATH_PROTOCOL* path,
                                               const EFI_DEVICE_PATH_PROTOCOL* node);
// A media file-path node holding fileName, after the handle's device path when a handle is given.
EFI_DEVICE_PATH_PROTOCOL* BuildFilePathDevicePath(EFI_HANDLE device, const CHAR16* fileName);
