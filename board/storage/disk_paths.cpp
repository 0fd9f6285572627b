#include "board/storage/disk_paths.h"

#include "efi_globals.h"
#include "engine/library/device_path.h"

namespace {

constexpr UINT16 PCI_NODE_LENGTH = 6;

bool Matches(const EFI_DEVICE_PATH_PROTOCOL* node, UINT8 type, UINT16 subType)
{
    return node->Type == type && (subType == ANY_SUBTYPE || node->SubType == subType);
}

// Calls visit on every node before the end, within the path's measured length.
template <typename VISIT>
void ForEachNode(const EFI_DEVICE_PATH_PROTOCOL* path, VISIT visit)
{
    if (path == nullptr) {
        return;
    }
    const UINTN length = DevicePathLength(path);
    const auto* bytes = reinterpret_cast<const UINT8*>(path);
    UINTN offset = 0;
    while (offset + sizeof(EFI_DEVICE_PATH_PROTOCOL) <= length) {
        const auto* node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes + offset);
        const UINT16 size = DevicePathNodeLength(node);
        if (IsDevicePathEndNode(node) || size < sizeof(EFI_DEVICE_PATH_PROTOCOL) || offset + size > length) {
            return;
        }
        if (!visit(node)) {
            return;
        }
        offset += size;
    }
}

} // namespace

const EFI_DEVICE_PATH_PROTOCOL* FindFirstNode(const EFI_DEVICE_PATH_PROTOCOL* path, UINT8 type, UINT16 subType)
{
    const EFI_DEVICE_PATH_PROTOCOL* found = nullptr;
    ForEachNode(path, [&](const EFI_DEVICE_PATH_PROTOCOL* node) {
        if (Matches(node, type, subType)) {
            found = node;
            return false;
        }
        return true;
    });
    return found;
}

const EFI_DEVICE_PATH_PROTOCOL* FindLastNode(const EFI_DEVICE_PATH_PROTOCOL* path, UINT8 type, UINT16 subType)
{
    const EFI_DEVICE_PATH_PROTOCOL* found = nullptr;
    ForEachNode(path, [&](const EFI_DEVICE_PATH_PROTOCOL* node) {
        if (Matches(node, type, subType)) {
            found = node;
        }
        return true;
    });
    return found;
}

bool ReadPciNode(const EFI_DEVICE_PATH_PROTOCOL* node, PCI_NODE_LOCATION* location)
{
    if (node == nullptr || location == nullptr || DevicePathNodeLength(node) < PCI_NODE_LENGTH) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const UINT8*>(node);
    location->Function = bytes[4];
    location->Device = bytes[5];
    return true;
}

EFI_DEVICE_PATH_PROTOCOL* HandleDevicePath(EFI_HANDLE handle)
{
    void* interface = nullptr;
    if (handle == nullptr || EFI_ERROR(gBS->HandleProtocol(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &interface))) {
        return nullptr;
    }
    return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(interface);
}
