#include "board/boot/boot_device_names.h"

#include <cstring>
#include <vector>

#include "board/info/board_text.h"
#include "board/storage/disk_paths.h"
#include "board/storage/storage_ports.h"
#include "efi_globals.h"
#include "engine/library/device_path.h"
#include "engine/library/format.h"
#include "engine/library/lookups.h"
#include "engine/library/pool.h"
#include "engine/library/wide_string.h"
#include "hardware.h"
#include "pool_buffer.h"
#include "post/boot/boot_options.h"
#include "post/boot/launch.h"
#include "uefi/protocols/block_io.h"
#include "uefi/protocols/disk_info.h"
#include "uefi/protocols/pci_io.h"
#include "uefi/protocols/simple_file_system.h"

namespace {

constexpr UINT64 PCI_WINDOW = 0xF8000000;
constexpr UINT32 IDE_PORT_TABLE[] = {0, 1, 2, 3, 4, 5};
constexpr UINT8 IDE_SECOND_FUNCTION = 5;
constexpr UINT32 IDE_SECOND_FUNCTION_DEVICE_STEP = 2;
constexpr UINT8 PROCESSOR_SATA_OLDER_DEVICE = 0x11;
constexpr UINT16 PROCESSOR_SATA_IDS[] = {0x7901, 0x7904};
constexpr UINT32 NO_CONTROLLER_ID = 0xFFFFFFFF;
// Room for the connector and the name after the old description.
constexpr UINTN LABEL_EXTRA_CHARS = DISK_NAME_CHARS + 32;

struct DISK_CONTROLLER {
    PCI_NODE_LOCATION Node;
    UINT32 Id; // vendor in the low half, device in the high half
};

std::vector<UINT8> PathBytes(const EFI_DEVICE_PATH_PROTOCOL* path)
{
    const UINTN size = DevicePathLength(path);
    const auto* bytes = reinterpret_cast<const UINT8*>(path);
    return {bytes, bytes + size};
}

EFI_HANDLE LocateOnPath(const EFI_GUID& protocol, std::vector<UINT8>& path)
{
    if (path.empty()) {
        return nullptr;
    }
    auto* remaining = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(path.data());
    EFI_HANDLE handle = nullptr;
    return EFI_ERROR(gBS->LocateDevicePath(&protocol, &remaining, &handle)) ? nullptr : handle;
}

// The path with only its first count nodes, terminated.
std::vector<UINT8> FirstNodes(const EFI_DEVICE_PATH_PROTOCOL* path, UINTN count)
{
    const std::vector<UINT8> whole = PathBytes(path);
    UINTN offset = 0;
    for (UINTN i = 0; i < count && offset + sizeof(EFI_DEVICE_PATH_PROTOCOL) <= whole.size(); ++i) {
        const auto* node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(whole.data() + offset);
        if (IsDevicePathEndNode(node)) {
            break;
        }
        offset += DevicePathNodeLength(node);
    }
    std::vector<UINT8> prefix(whole.begin(), whole.begin() + offset);
    prefix.insert(prefix.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
    return prefix;
}

UINTN NodeCount(const EFI_DEVICE_PATH_PROTOCOL* path)
{
    const std::vector<UINT8> bytes = PathBytes(path);
    UINTN count = 0;
    UINTN offset = 0;
    while (offset + sizeof(EFI_DEVICE_PATH_PROTOCOL) <= bytes.size()) {
        const auto* node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes.data() + offset);
        if (IsDevicePathEndNode(node) || DevicePathNodeLength(node) < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
            break;
        }
        offset += DevicePathNodeLength(node);
        ++count;
    }
    return count;
}

bool IsPartition(EFI_HANDLE handle)
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handle, &EFI_BLOCK_IO_PROTOCOL_GUID, &interface))) {
        return false;
    }
    const auto* blocks = static_cast<EFI_BLOCK_IO_PROTOCOL*>(interface);
    return blocks->Media != nullptr && blocks->Media->LogicalPartition;
}

// The PCI identity of the controller the disk hangs off: its path's last PCI node, and the
// configuration identity of the PCI function that path leads to (all ones without one).
bool FindDiskController(const EFI_DEVICE_PATH_PROTOCOL* path, DISK_CONTROLLER* controller)
{
    if (!ReadPciNode(FindLastNode(path, HARDWARE_DEVICE_PATH, HW_PCI_DP), &controller->Node)) {
        return false;
    }
    controller->Id = NO_CONTROLLER_ID;
    std::vector<UINT8> bytes = PathBytes(path);
    EFI_HANDLE pciHandle = LocateOnPath(EFI_PCI_IO_PROTOCOL_GUID, bytes);
    void* interface = nullptr;
    if (pciHandle == nullptr || EFI_ERROR(gBS->HandleProtocol(pciHandle, &EFI_PCI_IO_PROTOCOL_GUID, &interface))) {
        return true;
    }
    auto* pci = static_cast<EFI_PCI_IO_PROTOCOL*>(interface);
    UINTN segment = 0;
    UINTN bus = 0;
    UINTN device = 0;
    UINTN function = 0;
    if (!EFI_ERROR(pci->GetLocation(pci, &segment, &bus, &device, &function))) {
        controller->Id = MmioRead32(PCI_WINDOW + (bus << 20 | device << 15 | function << 12));
    }
    return true;
}

bool IsProcessorSataId(UINT32 id)
{
    for (UINT16 device : PROCESSOR_SATA_IDS) {
        if ((id >> 16) == device) {
            return true;
        }
    }
    return false;
}

UINT32 ConnectorOfSataPort(const DISK_CONTROLLER& controller, UINT32 channel)
{
    const PCI_NODE_LOCATION node = controller.Node;
    if (node.Device == 0 && node.Function == 1 && IsChipsetSataController(controller.Id)) {
        return channel < std::size(CHIPSET_PORT_MAP) ? CHIPSET_PORT_MAP[channel] - 1U : STORAGE_PORT_NONE;
    }
    if (node.Device == PROCESSOR_SATA_OLDER_DEVICE && node.Function == 0) {
        return channel == 1 ? STORAGE_PORT_M2 : channel;
    }
    if (node.Device == 0 && node.Function == 2 && IsProcessorSataId(controller.Id)) {
        return channel == 3 ? STORAGE_PORT_M2 : channel;
    }
    if (node.Device == 0 && node.Function == 0 && IsProcessorSataId(controller.Id)) {
        return channel == 1 || channel == 5 ? STORAGE_PORT_M2 : channel;
    }
    return STORAGE_PORT_NONE;
}

} // namespace

EFI_HANDLE FindWholeDiskHandle(EFI_HANDLE handle)
{
    if (!IsPartition(handle)) {
        return handle;
    }
    const EFI_DEVICE_PATH_PROTOCOL* path = HandleDevicePath(handle);
    for (UINTN count = NodeCount(path); count-- > 0;) {
        std::vector<UINT8> shorter = FirstNodes(path, count);
        EFI_HANDLE parent = LocateOnPath(EFI_BLOCK_IO_PROTOCOL_GUID, shorter);
        if (parent != nullptr && !IsPartition(parent)) {
            return parent;
        }
    }
    return handle;
}

UINTN GetDiskDeviceName(EFI_HANDLE diskHandle, CHAR16* nameBuffer)
{
    if (nameBuffer == nullptr) {
        return 0;
    }
    nameBuffer[0] = 0;
    EFI_HANDLE disk = FindWholeDiskHandle(diskHandle);
    const CHAR16* name = nullptr;
    BOOLEAN matched = FALSE;
    if (!GetControllerName(disk, nullptr, &name, &matched) || name == nullptr) {
        // Asked of each controller on the way to the disk, the disk as its child.
        const EFI_DEVICE_PATH_PROTOCOL* path = HandleDevicePath(disk);
        const UINTN nodes = NodeCount(path);
        name = nullptr;
        for (UINTN count = 1; count <= nodes && name == nullptr; ++count) {
            std::vector<UINT8> prefix = FirstNodes(path, count);
            EFI_HANDLE controller = LocateOnPath(EFI_DEVICE_PATH_PROTOCOL_GUID, prefix);
            if (controller == nullptr || !GetControllerName(controller, disk, &name, &matched)) {
                name = nullptr;
            }
        }
    }
    if (name == nullptr) {
        return 0;
    }
    (void)SPrintWide(nameBuffer, DISK_NAME_CHARS + 1, u"%s", name);
    return TrimTrailingBlanks(nameBuffer);
}

UINT32 GetDiskPortNumber(EFI_HANDLE diskHandle)
{
    const EFI_DEVICE_PATH_PROTOCOL* path = HandleDevicePath(diskHandle);
    const EFI_DEVICE_PATH_PROTOCOL* messaging = FindLastNode(path, MESSAGING_DEVICE_PATH, ANY_SUBTYPE);
    PCI_NODE_LOCATION node{};
    void* interface = nullptr;
    if (messaging == nullptr || !ReadPciNode(FindLastNode(path, HARDWARE_DEVICE_PATH, HW_PCI_DP), &node) ||
        EFI_ERROR(gBS->HandleProtocol(diskHandle, &EFI_DISK_INFO_PROTOCOL_GUID, &interface))) {
        return STORAGE_PORT_NONE;
    }
    auto* disk = static_cast<EFI_DISK_INFO_PROTOCOL*>(interface);
    UINT32 channel = 0;
    UINT32 device = 0;
    if (EFI_ERROR(disk->WhichIde(disk, &channel, &device))) {
        return STORAGE_PORT_NONE;
    }
    if (messaging->SubType == MSG_NVME_NAMESPACE_DP) {
        return STORAGE_PORT_NONE;
    }
    if (messaging->SubType == MSG_ATAPI_DP) {
        if (node.Function == IDE_SECOND_FUNCTION) {
            device += IDE_SECOND_FUNCTION_DEVICE_STEP;
        }
        const UINT32 index = channel + 2 * device;
        // The second function's slave drives lie beyond the table: no connector.
        return index < std::size(IDE_PORT_TABLE) ? IDE_PORT_TABLE[index] : STORAGE_PORT_NONE;
    }
    DISK_CONTROLLER controller{};
    if (!FindDiskController(path, &controller)) {
        return STORAGE_PORT_NONE;
    }
    return ConnectorOfSataPort(controller, channel);
}

CHAR16* BuildBootOptionDiskName(std::span<const UINT8> devicePath, const CHAR16* description)
{
    if (description == nullptr) {
        return nullptr;
    }
    std::vector<UINT8> full = ExpandHardDrivePath(devicePath);
    if (full.empty()) {
        return nullptr;
    }
    const UINTN size = WideStringLength(description) + LABEL_EXTRA_CHARS;
    CPoolBuffer<CHAR16> label;
    if (!label.AllocateZeroed(size)) {
        return nullptr;
    }
    std::vector<UINT8> forFileSystem = full;
    if (LocateOnPath(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, forFileSystem) == nullptr) {
        (void)SPrintWide(label.Get(), size, u"%s (Drive not present)", description);
        return label.Release();
    }
    EFI_HANDLE blocks = LocateOnPath(EFI_BLOCK_IO_PROTOCOL_GUID, full);
    if (blocks == nullptr) {
        return nullptr;
    }
    EFI_HANDLE disk = FindWholeDiskHandle(blocks);
    if (disk == blocks) {
        return nullptr;
    }
    CHAR16 name[DISK_NAME_CHARS + 1] = {};
    const UINTN nameLength = GetDiskDeviceName(disk, name);
    const UINT32 port = GetDiskPortNumber(disk);
    if (port == STORAGE_PORT_M2) {
        (void)SPrintWide(label.Get(), size, u"%s (M.2: %s)", description, name);
    } else if (port != STORAGE_PORT_NONE) {
        (void)SPrintWide(label.Get(), size, u"%s (SATA6G_%d: %s)", description, port + 1, name);
    } else if (nameLength != 0) {
        (void)SPrintWide(label.Get(), size, u"%s (%s)", description, name);
    } else {
        (void)SPrintWide(label.Get(), size, u"%s", description);
    }
    return label.Release();
}

EFI_STATUS LabelDiskBootOptions()
{
    for (BOOT_OPTION& option : gBootOptions) {
        if (option.FilePaths.size() < sizeof(EFI_DEVICE_PATH_PROTOCOL) || option.FilePaths[0] != MEDIA_DEVICE_PATH ||
            option.FilePaths[1] != MEDIA_HARDDRIVE_DP) {
            continue;
        }
        CHAR16* label =
            BuildBootOptionDiskName(option.FilePaths, reinterpret_cast<const CHAR16*>(option.Description.c_str()));
        if (label != nullptr) {
            option.Description = reinterpret_cast<const char16_t*>(label);
            (void)FreeAndClear(&label);
        }
    }
    return EFI_SUCCESS;
}
