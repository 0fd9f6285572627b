// The device-path-to-text protocol: the text form of a device path or of one node.
#pragma once

#include "uefi/base.h"
#include "uefi/protocols/device_path.h"

inline constexpr EFI_GUID EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID = {
    0x8B843E20, 0x8132, 0x4852, {0x90, 0xCC, 0x55, 0x1A, 0x4E, 0x4A, 0x7F, 0x1C}};

// Both return a pool string that the caller frees, or NULL.
struct EFI_DEVICE_PATH_TO_TEXT_PROTOCOL {
    CHAR16*(EFIAPI* ConvertDeviceNodeToText)(const EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly,
                                             BOOLEAN allowShortcuts);
    CHAR16*(EFIAPI* ConvertDevicePathToText)(const EFI_DEVICE_PATH_PROTOCOL* path, BOOLEAN displayOnly,
                                             BOOLEAN allowShortcuts);
};
