// The legacy groups rebuilt from the legacy BIOS's BBS table at every POST: each legacy group
// option finds its group in LegacyDevOrder again, disabled devices that the user did not
// disable come back, and every device gets the name the boot menu and the order pages show.
#include <algorithm>
#include <cstring>
#include <string>

#include "byte_reader.h"
#include "efi_globals.h"
#include "engine/library/device_path.h"
#include "engine/library/format.h"
#include "engine/library/nvram.h"
#include "engine/library/pool.h"
#include "engine/library/signal.h"
#include "engine/strings/hii_strings.h"
#include "hardware.h"
#include "pool_buffer.h"
#include "post/boot/device_path_nodes.h"
#include "post/boot/legacy_groups.h"
#include "uefi/protocols/block_io.h"
#include "vendor/legacy_bios.h"

namespace {

inline constexpr CHAR16 BOOT_ORDER_NAME[] = u"BootOrder";
inline constexpr CHAR16 LEGACY_DEV_COUNT_NAME[] = u"LegacyDev";
inline constexpr CHAR16 LEGACY_GROUP_NAME[] = u"LegacyGroup";
inline constexpr EFI_GUID LEGACY_ORDER_CHANGED_GUID = {
    0x1B6BC809, 0xC986, 0x4937, {0x93, 0x4F, 0x1E, 0xA5, 0x86, 0x22, 0xFE, 0x50}};

// A group taken by an option while rebuilding, so that no second option takes it.
constexpr UINT32 CONSUMED_GROUP_TYPE = 0xFF;
constexpr size_t DEVICE_NAME_MAX_CHARS = 50;
constexpr size_t NAME_BUFFER_CHARS = 160;
// The BBS node: its device type is the UINT16 after the header.
constexpr size_t BBS_NODE_DEVICE_TYPE_AT = 4;
// A BBS hard-disk node that names a legacy drive by PCI place and drive number.
constexpr UINT8 BBS_HARD_DISK_SUBTYPE = 0x09;
constexpr size_t BBS_DISK_BUS_AT = 4;
constexpr size_t BBS_DISK_DEVICE_AT = 5;
constexpr size_t BBS_DISK_FUNCTION_AT = 6;
constexpr size_t BBS_DISK_DRIVE_AT = 7;

// IDENTIFY word 76: the SATA capabilities; bits 1 and 2 are the first two link speeds.
constexpr size_t IDENTIFY_SATA_CAPABILITIES = 76;
constexpr UINT16 IDENTIFY_WORD_ABSENT = 0xFFFF;
constexpr UINT16 SATA_SPEED_BITS = 0x0006;

constexpr UINT8 MSG_1394 = 0x04;
constexpr UINT8 MSG_FIBRE_CHANNEL = 0x03;
constexpr UINT8 MSG_I2O = 0x06;
constexpr UINT8 MSG_INFINIBAND = 0x09;
constexpr UINT8 MSG_VENDOR = 0x0A;
constexpr UINT8 MSG_IPV6 = 0x0D;
constexpr UINT8 MSG_UART = 0x0E;
constexpr UINT8 MSG_USB_CLASS = 0x0F;
constexpr UINT8 MSG_LOGICAL_UNIT = 0x11;
constexpr UINT8 MSG_ISCSI = 0x13;
constexpr UINT8 USB_CLASS_PHYSICAL = 0x05;
constexpr UINT8 USB_CLASS_MASS_STORAGE = 0x08;
constexpr size_t MAC_ADDRESS_BYTES = 6;

enum LEGACY_STRING : EFI_STRING_ID {
    STR_TYPE_FLOPPY = 8,
    STR_TYPE_HARD_DISK = 9,
    STR_TYPE_CDROM = 10,
    STR_TYPE_EMBEDDED_NETWORK = 11,
    STR_TYPE_BEV = 12,
    STR_IDE_PRIMARY_MASTER = 13,
    STR_SATA_PORT = 17,
    STR_TYPE_USB = 84,
    STR_USB_PORT = 89,
    STR_SCSI = 90,
    STR_FIBRE_CHANNEL = 91,
    STR_1394 = 92,
    STR_I2O = 93,
    STR_INFINIBAND = 94,
    STR_VENDOR = 95,
    STR_MAC = 96,
    STR_IPV4 = 97,
    STR_IPV6 = 98,
    STR_UART = 99,
    STR_USB_CLASS = 100,
    STR_USB_PHYSICAL = 101,
    STR_USB_MASS_STORAGE = 102,
    STR_USB_LOGICAL_UNIT = 103,
    STR_USB_SATA = 104,
    STR_USB_ISCSI = 105,
};

// The legacy BIOS's tables; both stay the protocol's own.
struct BBS_VIEW {
    std::span<BBS_TABLE_ENTRY> Entries;
    std::span<const HDD_INFO> Hdd;
};

std::optional<BBS_VIEW> ReadBbsView()
{
    LEGACY_BIOS_PROTOCOL* bios = LocateLegacyBios();
    UINT16 hddCount = 0;
    HDD_INFO* hdd = nullptr;
    UINT16 bbsCount = 0;
    BBS_TABLE_ENTRY* bbs = nullptr;
    if (bios == nullptr || EFI_ERROR(bios->GetBbsInfo(bios, &hddCount, &hdd, &bbsCount, &bbs)) || bbs == nullptr) {
        return std::nullopt;
    }
    return BBS_VIEW{{bbs, size_t(bbsCount)}, {hdd, hdd == nullptr ? size_t(0) : size_t(hddCount)}};
}

std::u16string EngineString(EFI_STRING_ID id)
{
    return GetHiiText(ENGINE_PACKAGE_LIST, id);
}

template <typename... ARGS>
std::u16string FormatEngineString(EFI_STRING_ID id, ARGS... arguments)
{
    const std::u16string format = EngineString(id);
    if (format.empty()) {
        return {};
    }
    CHAR16 buffer[NAME_BUFFER_CHARS] = {};
    (void)SPrintWide(buffer, NAME_BUFFER_CHARS, format.c_str(), arguments...);
    return buffer;
}

std::span<const UINT8> HandleDevicePath(EFI_HANDLE handle)
{
    void* path = nullptr;
    if (handle == nullptr || EFI_ERROR(gBS->HandleProtocol(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &path)) ||
        path == nullptr) {
        return {};
    }
    const UINTN size = DevicePathLength(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(path));
    return {static_cast<const UINT8*>(path), size};
}

bool SamePath(std::span<const UINT8> a, std::span<const UINT8> b)
{
    return !a.empty() && std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// The ATAPI node's place: "SATA n" for a drive whose IDENTIFY data tells a SATA link, else
// the IDE channel's name.
std::u16string AtapiName(std::span<const UINT8> body, UINT16 bbsIndex, const BBS_VIEW& bbs)
{
    UINT8 secondary = 0;
    UINT8 slave = 0;
    CByteReader reader(body);
    if (!reader.ReadU8(secondary) || !reader.ReadU8(slave)) {
        return {};
    }
    const UINT32 channel = UINT32(secondary & 1) * 2 + (slave & 1);
    if (bbsIndex > 0) {
        const size_t hddIndex = (bbsIndex - 1) / 2;
        const size_t drive = (bbsIndex % 2 == 1) ? 0 : 1; // master data for an odd index
        if (hddIndex < bbs.Hdd.size()) {
            const UINT16 sata = bbs.Hdd[hddIndex].IdentifyDrive[drive][IDENTIFY_SATA_CAPABILITIES];
            if (sata != IDENTIFY_WORD_ABSENT && (sata & SATA_SPEED_BITS) != 0) {
                return FormatEngineString(STR_SATA_PORT, channel);
            }
        }
    }
    return EngineString(EFI_STRING_ID(STR_IDE_PRIMARY_MASTER + channel));
}

std::u16string MacName(std::span<const UINT8> body)
{
    if (body.size() < MAC_ADDRESS_BYTES) {
        return {};
    }
    static constexpr char16_t DIGITS[] = u"0123456789ABCDEF";
    std::u16string hex;
    for (size_t i = 0; i < MAC_ADDRESS_BYTES; ++i) {
        hex.push_back(DIGITS[body[i] >> 4]);
        hex.push_back(DIGITS[body[i] & 0xF]);
    }
    return FormatEngineString(STR_MAC, hex.c_str());
}

// The name of one messaging node; empty for a node of another kind or one too short to read.
std::u16string MessagingNodeName(const DEVICE_PATH_NODE& node, UINT16 bbsIndex, const BBS_VIEW& bbs)
{
    const std::span<const UINT8> body = node.Body();
    CByteReader reader(body);
    UINT8 u8 = 0;
    UINT16 a16 = 0;
    UINT16 b16 = 0;
    UINT32 u32 = 0;
    UINT64 a64 = 0;
    UINT64 b64 = 0;
    switch (node.SubType) {
    case MSG_ATAPI_DP:
        return AtapiName(body, bbsIndex, bbs);
    case MSG_SCSI_DP:
        return reader.ReadU16(a16) && reader.ReadU16(b16) ? FormatEngineString(STR_SCSI, UINT32(a16), UINT32(b16))
                                                          : std::u16string();
    case MSG_FIBRE_CHANNEL:
        return reader.Skip(sizeof(UINT32)) && reader.ReadU64(a64) && reader.ReadU64(b64)
                   ? FormatEngineString(STR_FIBRE_CHANNEL, a64, b64)
                   : std::u16string();
    case MSG_1394:
        return EngineString(STR_1394);
    case MSG_USB_DP:
        return reader.ReadU8(u8) ? FormatEngineString(STR_USB_PORT, UINT32(u8)) : std::u16string();
    case MSG_I2O:
        return reader.ReadU32(u32) ? FormatEngineString(STR_I2O, u32) : std::u16string();
    case MSG_INFINIBAND:
        // Flags, port GID, service id and target port id come before the device id.
        return reader.Skip(sizeof(UINT32) + 16 + 2 * sizeof(UINT64)) && reader.ReadU64(a64)
                   ? FormatEngineString(STR_INFINIBAND, a64)
                   : std::u16string();
    case MSG_VENDOR:
        return EngineString(STR_VENDOR);
    case MSG_MAC_ADDR_DP:
        return MacName(body);
    case MSG_IPv4_DP:
        return reader.Skip(2 * sizeof(UINT32)) && reader.ReadU16(a16) ? FormatEngineString(STR_IPV4, UINT32(a16))
                                                                      : std::u16string();
    case MSG_IPV6:
        return reader.Skip(2 * 16) && reader.ReadU16(a16) ? FormatEngineString(STR_IPV6, UINT32(a16))
                                                          : std::u16string();
    case MSG_UART:
        return reader.Skip(sizeof(UINT32)) && reader.ReadU64(a64) ? FormatEngineString(STR_UART, a64)
                                                                  : std::u16string();
    case MSG_USB_CLASS:
        if (!reader.Skip(2 * sizeof(UINT16)) || !reader.ReadU8(u8)) {
            return {};
        }
        return FormatEngineString(u8 == USB_CLASS_PHYSICAL       ? STR_USB_PHYSICAL
                                  : u8 == USB_CLASS_MASS_STORAGE ? STR_USB_MASS_STORAGE
                                                                 : STR_USB_CLASS,
                                  UINT32(u8));
    case MSG_LOGICAL_UNIT:
        return reader.ReadU8(u8) ? FormatEngineString(STR_USB_LOGICAL_UNIT, UINT32(u8)) : std::u16string();
    case MSG_SATA_DP:
        return reader.ReadU16(a16) ? FormatEngineString(STR_USB_SATA, UINT32(a16)) : std::u16string();
    case MSG_ISCSI:
        return reader.Skip(2 * sizeof(UINT16)) && reader.ReadU64(a64) ? FormatEngineString(STR_USB_ISCSI, a64)
                                                                      : std::u16string();
    default:
        return {};
    }
}

// The controller's place from its device path: the last messaging node that has a name.
std::u16string LegacyDeviceTypeName(std::span<const UINT8> path, UINT16 bbsIndex, const BBS_VIEW& bbs)
{
    std::u16string name;
    CDevicePathWalker walker(path);
    while (const auto node = walker.Next()) {
        if (node->Type != MESSAGING_DEVICE_PATH) {
            continue;
        }
        std::u16string nodeName = MessagingNodeName(*node, bbsIndex, bbs);
        if (!nodeName.empty()) {
            name = std::move(nodeName);
        }
    }
    return name;
}

EFI_STRING_ID DeviceTypeString(UINT16 type)
{
    switch (type) {
    case BBS_TYPE_FLOPPY:
        return STR_TYPE_FLOPPY;
    case BBS_TYPE_HARD_DISK:
        return STR_TYPE_HARD_DISK;
    case BBS_TYPE_CDROM:
        return STR_TYPE_CDROM;
    case BBS_TYPE_USB:
        return STR_TYPE_USB;
    case BBS_TYPE_EMBEDDED_NETWORK:
        return STR_TYPE_EMBEDDED_NETWORK;
    case BBS_TYPE_BEV:
        return STR_TYPE_BEV;
    default:
        return 0;
    }
}

// The entry's own ASCII description, read where the compatibility module left it.
std::u16string BbsDescription(const BBS_TABLE_ENTRY& entry)
{
    const UINTN address = RealModeAddress(entry.DescStringSegment, entry.DescStringOffset);
    std::u16string text;
    if (address == 0) {
        return text;
    }
    for (size_t i = 0; i < DEVICE_NAME_MAX_CHARS; ++i) {
        const UINT8 c = MmioRead8(address + i);
        if (c == 0) {
            break;
        }
        text.push_back(CHAR16(c));
    }
    return text;
}

// A legacy drive that its controller does not name: the Block I/O path whose BBS hard-disk
// node matches the entry's PCI place and drive number.
std::vector<UINT8> FindLegacyDiskPath(const BBS_TABLE_ENTRY& entry)
{
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &EFI_BLOCK_IO_PROTOCOL_GUID, nullptr, &count, &handles))) {
        return {};
    }
    std::vector<UINT8> found;
    for (UINTN i = 0; i < count && found.empty(); ++i) {
        const std::span<const UINT8> path = HandleDevicePath(handles[i]);
        CDevicePathWalker walker(path);
        while (const auto node = walker.Next()) {
            UINT64 drive = 0;
            const std::span<const UINT8> bytes = node->Bytes;
            if (node->Type != BBS_DEVICE_PATH || node->SubType != BBS_HARD_DISK_SUBTYPE ||
                bytes.size() < BBS_DISK_DRIVE_AT + sizeof(drive)) {
                continue;
            }
            std::memcpy(&drive, bytes.data() + BBS_DISK_DRIVE_AT, sizeof(drive));
            if (bytes[BBS_DISK_BUS_AT] == UINT8(entry.Bus) && bytes[BBS_DISK_DEVICE_AT] == UINT8(entry.Device) &&
                bytes[BBS_DISK_FUNCTION_AT] == UINT8(entry.Function) && drive == entry.AssignedDriveNumber) {
                found.assign(path.begin(), path.end());
                break;
            }
        }
    }
    (void)FreeAndClear(&handles);
    return found;
}

std::u16string BbsDeviceName(UINT16 index, const BBS_VIEW& bbs)
{
    const BBS_TABLE_ENTRY& entry = bbs.Entries[index];
    const std::span<const UINT8> controllerPath = HandleDevicePath(BbsEntryController(entry));
    std::u16string name = BbsDescription(entry);
    if (name.empty()) {
        std::u16string place = LegacyDeviceTypeName(controllerPath, index, bbs);
        if (place.empty()) {
            place = u"Unknown";
        }
        const EFI_STRING_ID typeId = DeviceTypeString(entry.DeviceType);
        std::u16string type = typeId != 0 ? EngineString(typeId) : std::u16string();
        if (type.empty()) {
            type = u"Unknown";
        }
        name = place + u" " + type;
    }
    std::vector<UINT8> diskPath(controllerPath.begin(), controllerPath.end());
    if (diskPath.empty() && entry.DeviceType != BBS_TYPE_CDROM) {
        diskPath = FindLegacyDiskPath(entry);
    }
    const std::u16string size = DiskSizeText(diskPath);
    if (!size.empty()) {
        while (!name.empty() && name.back() == u' ') {
            name.pop_back();
        }
        name += u" " + size;
    }
    if (name.size() > DEVICE_NAME_MAX_CHARS) {
        name.resize(DEVICE_NAME_MAX_CHARS);
    }
    return name;
}

// The instances of a FilePathList, each with its end node.
std::vector<std::span<const UINT8>> PathInstances(std::span<const UINT8> list)
{
    std::vector<std::span<const UINT8>> instances;
    size_t at = 0;
    while (at < list.size()) {
        const auto size = MeasureDevicePath(list.subspan(at));
        if (!size) {
            break;
        }
        instances.push_back(list.subspan(at, *size));
        at += *size;
    }
    return instances;
}

std::optional<UINT16> BbsNodeDeviceType(const BOOT_OPTION& option)
{
    const auto first = FirstDevicePathNode(option.FilePaths);
    UINT16 type = 0;
    if (!first || !ReadU16At(first->Bytes, BBS_NODE_DEVICE_TYPE_AT, type)) {
        return std::nullopt;
    }
    return type;
}

// Whether the group's first device is the device this option was made for.
bool IsOptionOfGroup(const BOOT_OPTION& option, EFI_HANDLE controller, UINT32 groupType, UINT16 nodeType)
{
    const auto instances = PathInstances(option.FilePaths);
    const std::span<const UINT8> controllerPath = HandleDevicePath(controller);
    if (instances.size() < 2 || controllerPath.empty()) {
        return true; // the BBS node alone, or a device without a path: any group of its type
    }
    if (SamePath(instances[1], controllerPath)) {
        return true;
    }
    return controllerPath[0] == groupType || controllerPath[0] == nodeType;
}

std::vector<std::vector<UINT8>> ReadDisabledDevices(bool& exists)
{
    UINTN size = 0;
    UINT32 attributes = 0;
    CPoolBuffer<UINT8> value(
        static_cast<UINT8*>(ReadVariableAlloc(DISABLED_DEVICES_NAME, &DISABLED_DEVICES_GUID, &attributes, &size)));
    exists = bool(value);
    std::vector<std::vector<UINT8>> paths;
    if (!value) {
        return paths;
    }
    for (const std::span<const UINT8> path : PathInstances({value.Get(), size_t(size)})) {
        paths.emplace_back(path.begin(), path.end());
    }
    return paths;
}

// 1 when the device is one the user disabled, or cannot be told from the others.
bool IsDeviceDisabled(const BBS_TABLE_ENTRY& entry, const std::vector<std::vector<UINT8>>& disabled, bool listExists)
{
    const std::span<const UINT8> path = HandleDevicePath(BbsEntryController(entry));
    if (path.empty()) {
        return true;
    }
    if (!listExists) {
        return false;
    }
    return std::any_of(disabled.begin(), disabled.end(),
                       [&](const std::vector<UINT8>& other) { return SamePath(path, other); });
}

// The group as it is kept: devices re-enabled unless the user disabled them, enabled ones first.
void RestoreGroupEntries(LEGACY_GROUP& group, const BBS_VIEW& bbs, const std::vector<std::vector<UINT8>>& disabled,
                         bool listExists)
{
    for (UINT16& entry : group.Entries) {
        if ((entry & LEGACY_ENTRY_DISABLED) == 0) {
            continue;
        }
        const BBS_TABLE_ENTRY& device = bbs.Entries[entry & LEGACY_ENTRY_INDEX_MASK];
        if (group.BbsType == BBS_TYPE_EMBEDDED_NETWORK || !IsDeviceDisabled(device, disabled, listExists)) {
            entry &= LEGACY_ENTRY_INDEX_MASK;
        }
    }
    std::vector<UINT16> ordered;
    ordered.reserve(group.Entries.size());
    for (const bool enabled : {true, false}) {
        for (UINT16 entry : group.Entries) {
            if (((entry & LEGACY_ENTRY_DISABLED) == 0) == enabled) {
                ordered.push_back(entry);
            }
        }
    }
    group.Entries = std::move(ordered);
}

void WriteCount(const CHAR16* name, UINT16 count)
{
    // Counts inform other drivers only; the boot goes on without them.
    (void)gRT->SetVariable(name, &LEGACY_DEV_ORDER_GUID, EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(count), &count);
}

std::vector<UINT8> ReadWholeVariable(const CHAR16* name, const EFI_GUID& guid, UINT32* attributes, bool& found)
{
    UINTN size = 0;
    CPoolBuffer<UINT8> value(static_cast<UINT8*>(ReadVariableAlloc(name, &guid, attributes, &size)));
    found = bool(value);
    return found ? std::vector<UINT8>(value.Get(), value.Get() + size) : std::vector<UINT8>();
}

} // namespace

void BuildLegacyDeviceGroups()
{
    const std::optional<BBS_VIEW> bbs = ReadBbsView();
    if (!bbs) {
        return;
    }
    UINT32 attributes = 0;
    bool orderFound = false;
    bool bootOrderFound = false;
    const std::vector<UINT8> stored =
        ReadWholeVariable(LEGACY_DEV_ORDER_NAME, LEGACY_DEV_ORDER_GUID, &attributes, orderFound);
    UINT32 bootOrderAttributes = 0;
    const std::vector<UINT8> bootOrderBytes =
        ReadWholeVariable(BOOT_ORDER_NAME, EFI_GLOBAL_VARIABLE_GUID, &bootOrderAttributes, bootOrderFound);
    if (!orderFound || !bootOrderFound) {
        WriteCount(LEGACY_DEV_COUNT_NAME, 0);
        WriteCount(LEGACY_GROUP_NAME, 0);
        return;
    }
    // A damaged group anywhere stops the rebuild: the platform's value stays as it is.
    std::optional<std::vector<LEGACY_GROUP>> groups = ReadLegacyGroups(stored, bbs->Entries.size());
    if (!groups) {
        return;
    }
    bool disabledListExists = false;
    const auto disabled = ReadDisabledDevices(disabledListExists);

    std::vector<UINT16> newOrder;
    std::vector<UINT8> newValue;
    UINT16 groupCount = 0;
    for (UINT16 number : ReadStoredOrder(bootOrderBytes)) {
        auto option = std::find_if(gBootOptions.begin(), gBootOptions.end(),
                                   [&](const BOOT_OPTION& o) { return o.Number == number; });
        if (option == gBootOptions.end()) {
            continue;
        }
        if (!IsLegacyDevicePath(option->FilePaths)) {
            newOrder.push_back(number);
            continue;
        }
        const std::optional<UINT16> nodeType = BbsNodeDeviceType(*option);
        auto group = std::find_if(groups->begin(), groups->end(), [&](const LEGACY_GROUP& g) {
            if (g.Entries.empty() || !nodeType || g.BbsType != *nodeType) {
                return false;
            }
            const EFI_HANDLE controller = BbsEntryController(bbs->Entries[g.Entries[0] & LEGACY_ENTRY_INDEX_MASK]);
            return IsOptionOfGroup(*option, controller, g.BbsType, *nodeType);
        });
        option->GroupDevices.clear();
        if (group == groups->end()) {
            continue; // a legacy option without devices is not booted and not listed
        }
        newOrder.push_back(number);
        LEGACY_GROUP kept = *group;
        group->BbsType = CONSUMED_GROUP_TYPE;
        RestoreGroupEntries(kept, *bbs, disabled, disabledListExists);
        option->GroupOffset = newValue.size();
        for (UINT16 entry : kept.Entries) {
            const UINT16 index = entry & LEGACY_ENTRY_INDEX_MASK;
            option->GroupDevices.push_back({index, BbsDeviceName(index, *bbs)});
        }
        const std::vector<UINT8> bytes = LegacyGroupBytes(kept);
        newValue.insert(newValue.end(), bytes.begin(), bytes.end());
        ++groupCount;
    }
    if (newValue != stored) {
        (void)gRT->SetVariable(LEGACY_DEV_ORDER_NAME, &LEGACY_DEV_ORDER_GUID, attributes, newValue.size(),
                               newValue.empty() ? nullptr : newValue.data());
    }
    const std::vector<UINT8> orderBytes = StoredOrderBytes(newOrder);
    if (orderBytes != bootOrderBytes) {
        (void)gRT->SetVariable(BOOT_ORDER_NAME, &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, orderBytes.size(),
                               orderBytes.empty() ? nullptr : const_cast<UINT8*>(orderBytes.data()));
    }
    WriteCount(LEGACY_DEV_COUNT_NAME, groupCount);
    WriteCount(LEGACY_GROUP_NAME, 0);
}

std::optional<std::vector<UINT8>> BuildDefaultLegacyDevOrder(std::span<const UINT8> defaults)
{
    const std::optional<BBS_VIEW> bbs = ReadBbsView();
    if (!bbs) {
        return std::nullopt;
    }
    const std::optional<std::vector<LEGACY_GROUP>> groups = ReadLegacyGroups(defaults, bbs->Entries.size());
    if (!groups) {
        return std::nullopt; // a damaged default group leaves the working value as it is
    }
    std::vector<UINT8> value;
    std::vector<UINT8> storedForm;
    std::vector<std::pair<BOOT_OPTION*, UINT64>> offsets;
    for (UINT16 number : ReadStoredOrder(ReadGlobalVariable(BOOT_ORDER_NAME))) {
        auto option = std::find_if(gBootOptions.begin(), gBootOptions.end(),
                                   [&](const BOOT_OPTION& o) { return o.Number == number; });
        if (option == gBootOptions.end()) {
            break;
        }
        const std::optional<UINT16> nodeType = BbsNodeDeviceType(*option);
        if (!IsLegacyDevicePath(option->FilePaths) || !nodeType || option->GroupDevices.empty()) {
            continue;
        }
        const UINT16 firstDevice = option->GroupDevices[0].BbsIndex;
        const auto group = std::find_if(groups->begin(), groups->end(), [&](const LEGACY_GROUP& g) {
            return !g.Entries.empty() && g.BbsType == *nodeType &&
                   std::any_of(g.Entries.begin(), g.Entries.end(),
                               [&](UINT16 entry) { return (entry & LEGACY_ENTRY_INDEX_MASK) == firstDevice; });
        });
        if (group == groups->end()) {
            continue;
        }
        offsets.emplace_back(&*option, value.size());
        const std::vector<UINT8> storedBytes = LegacyGroupBytes(*group);
        storedForm.insert(storedForm.end(), storedBytes.begin(), storedBytes.end());
        LEGACY_GROUP working = *group;
        // The working value shows a disabled device as the marker, as it does when read.
        for (UINT16& entry : working.Entries) {
            if ((entry & LEGACY_ENTRY_DISABLED) != 0) {
                entry = gDisabledBootMarker;
            }
        }
        const std::vector<UINT8> bytes = LegacyGroupBytes(working);
        value.insert(value.end(), bytes.begin(), bytes.end());
    }
    for (auto& [option, offset] : offsets) {
        option->GroupOffset = offset;
    }
    bool found = false;
    UINT32 attributes = 0;
    const std::vector<UINT8> stored =
        ReadWholeVariable(LEGACY_DEV_ORDER_NAME, LEGACY_DEV_ORDER_GUID, &attributes, found);
    if (stored != storedForm) {
        (void)SignalGuidEvent(&LEGACY_ORDER_CHANGED_GUID);
    }
    return value;
}
