#include "board/storage/storage_ports.h"

#include <cstring>
#include <iterator>

#include "board/storage/disk_paths.h"
#include "efi_globals.h"
#include "engine/library/format.h"
#include "engine/library/pool.h"
#include "hardware.h"
#include "pool_buffer.h"
#include "uefi/protocols/disk_info.h"
#include "uefi/protocols/pci_io.h"

namespace {

constexpr EFI_GUID CHIPSET_INFO_PROTOCOL_GUID = {
    0xDB4A79AC, 0x5BBB, 0x4625, {0xA6, 0x9E, 0xFE, 0xBF, 0x9D, 0x6D, 0x95, 0xEB}};
constexpr UINTN CHIPSET_INFO_RECORD_POINTER = 24;
constexpr UINTN CHIPSET_ROOT_PORT_BYTE = 29;
constexpr UINT8 NO_ROOT_PORT = 0xFF;

constexpr UINT64 PCI_WINDOW = 0xF8000000;
constexpr UINT32 PCI_SECONDARY_BUS = 0x19;
constexpr UINT32 PCI_SUBCLASS = 0x0A;
constexpr UINT32 PCI_CLASS_WORD = 0x0A;
constexpr UINT8 SATA_MODE_IDE = 0x01;

constexpr UINT32 EXTENDED_SIGNATURE_LEAF = 0x80000001;
constexpr UINT32 SIGNATURE_MASK = 0x0FFF0F00;
constexpr UINT32 PACKAGE_TYPE_SHIFT = 28;
constexpr UINT32 DESKTOP_PACKAGE = 2;
constexpr UINT32 MAX_DISKS = 255;

constexpr UINT32 FAMILY_15H_DESKTOP = 0x660F00;
constexpr UINT32 FAMILY_17H_FIRST = 0x800F00;
constexpr UINT32 FAMILY_17H_SECOND = 0x810F00;
constexpr UINT32 FAMILY_17H_THIRD = 0x870F00;

struct STORAGE_CPU_ROW {
    UINT32 Signature;
    UINT8 Device;
    UINT8 Function;
};
// The bridge that leads to the processor's own SATA controller (for 0x660F00 the controller
// itself is bus 0 device 0x11 function 0).
constexpr STORAGE_CPU_ROW PROCESSOR_SATA_BRIDGES[] = {
    {FAMILY_15H_DESKTOP, 0, 0}, {FAMILY_17H_FIRST, 8, 1}, {FAMILY_17H_SECOND, 8, 2}, {FAMILY_17H_THIRD, 8, 3}};
constexpr STORAGE_CPU_ROW CHIPSET_BRIDGES[] = {{FAMILY_15H_DESKTOP, 2, 4}, {FAMILY_17H_FIRST, 1, 3},
                                               {FAMILY_17H_SECOND, 1, 2},  {0x820F00, 1, 2},
                                               {0x810F80, 1, 2},           {FAMILY_17H_THIRD, 1, 3}};
constexpr UINT8 FAMILY_15H_SATA_DEVICE = 0x11;

// Configuration offsets of bus 0 of the root ports that may lead to the chipset.
constexpr UINT32 CHIPSET_ROOT_PORTS[] = {0x11000, 0x12000, 0x13000, 0x14000, 0x15000, 0x9000, 0xA000, 0xB000};

struct M2_RULE {
    UINT32 Signature;
    UINT32 Port;
};
constexpr M2_RULE M2_PORTS[] = {
    {FAMILY_15H_DESKTOP, 1}, {FAMILY_17H_FIRST, 3}, {FAMILY_17H_SECOND, 1}, {FAMILY_17H_THIRD, 5}};

constexpr UINT32 CHIPSET_SATA_IDS[] = {0x43B51022, 0x43B61022, 0x43B71022, 0x43B81022, 0x43C81022};
constexpr UINT32 CHIPSET_SATA_RAID_ID = 0x43BD1022;
constexpr UINT16 CLASS_SATA_AHCI = 0x0106;
constexpr UINT16 CLASS_NVME = 0x0108;

// IDENTIFY data, in 16-bit words.
constexpr UINTN IDENTIFY_SIZE = 512;
constexpr UINTN IDENTIFY_MAX_SIZE = 4096;
constexpr UINTN MODEL_OFFSET = 54;
constexpr UINTN MODEL_SIZE = 40;
constexpr UINTN WORD_CONFIG = 0;
constexpr UINTN WORD_SECTORS_28 = 60;
constexpr UINTN WORD_FEATURES_83 = 83;
constexpr UINTN WORD_SECTORS_48 = 100;
constexpr UINTN WORD_SECTOR_SIZE_INFO = 106;
constexpr UINTN WORD_LOGICAL_SECTOR_SIZE = 117;
constexpr UINT16 CONFIG_ATAPI = 1u << 15;
constexpr UINT16 FEATURE_48_BIT = 1u << 10;
constexpr UINT16 SECTOR_INFO_VALID_MASK = 0xC000;
constexpr UINT16 SECTOR_INFO_VALID = 0x4000;
constexpr UINT16 SECTOR_INFO_LONG_LOGICAL = 1u << 12;
constexpr UINT64 DEFAULT_SECTOR_SIZE = 512;
constexpr UINT64 BYTES_PER_GB = 1000000000ULL;
constexpr UINT64 BYTES_PER_TENTH_GB = 100000000ULL;

CHAR16* gStoragePortTexts[STORAGE_PORT_COUNT] = {};

struct DISK_PLACE {
    PCI_NODE_LOCATION Node;
    bool BehindChipset;
    UINT8 Mode;
};

UINT32 ConfigRead32(UINT32 offset)
{
    return MmioRead32(PCI_WINDOW + offset);
}

UINT8 ConfigRead8(UINT32 offset)
{
    return MmioRead8(PCI_WINDOW + offset);
}

constexpr UINT32 ConfigOffset(UINT32 bus, UINT32 device, UINT32 function, UINT32 reg)
{
    return bus << 20 | device << 15 | function << 12 | reg;
}

void WritePortText(UINT32 port, const CHAR16* format, const void* first, UINT32 whole = 0, UINT32 tenths = 0)
{
    CHAR16* text = gStoragePortTexts[port];
    const INTN label = port == STORAGE_PORT_M2
                           ? SPrintWide(text, STORAGE_TEXT_CHARS, u"\x1b[;37;mM.2: \x1b[;45;m")
                           : SPrintWide(text, STORAGE_TEXT_CHARS, u"\x1b[;37;mSATA6G_%d: \x1b[;45;m", port + 1);
    if (label < 0) {
        return;
    }
    (void)SPrintWide(text + label, STORAGE_TEXT_CHARS - UINTN(label), format, first, whole, tenths);
}

const STORAGE_CPU_ROW* FindRow(const STORAGE_CPU_ROW* rows, UINTN count, UINT32 signature)
{
    for (UINTN i = 0; i < count; ++i) {
        if (rows[i].Signature == signature) {
            return &rows[i];
        }
    }
    return nullptr;
}

// The processor's signature when its package is the desktop one, else 0.
UINT32 ProcessorSignature()
{
    const CPUID_REGISTERS registers = CpuidRead(EXTENDED_SIGNATURE_LEAF);
    if ((registers.Ebx >> PACKAGE_TYPE_SHIFT) != DESKTOP_PACKAGE) {
        return 0;
    }
    return registers.Eax & SIGNATURE_MASK;
}

enum PLACE_RESULT {
    PlaceFound,
    PlaceSkip,
    PlaceStop
};

PLACE_RESULT PlaceBehindChipset(const EFI_DEVICE_PATH_PROTOCOL* path, DISK_PLACE* place)
{
    if (IsAddOnStorageController(path)) {
        return PlaceSkip;
    }
    void* info = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&CHIPSET_INFO_PROTOCOL_GUID, nullptr, &info)) || info == nullptr) {
        return PlaceStop;
    }
    const UINT8* record = nullptr;
    std::memcpy(&record, static_cast<const UINT8*>(info) + CHIPSET_INFO_RECORD_POINTER, sizeof(record));
    if (record == nullptr || record[CHIPSET_ROOT_PORT_BYTE] == NO_ROOT_PORT ||
        record[CHIPSET_ROOT_PORT_BYTE] >= std::size(CHIPSET_ROOT_PORTS)) {
        return PlaceStop;
    }
    const UINT8 bus = ConfigRead8(CHIPSET_ROOT_PORTS[record[CHIPSET_ROOT_PORT_BYTE]] + PCI_SECONDARY_BUS);
    place->BehindChipset = true;
    place->Mode = ConfigRead8(ConfigOffset(bus, 0, 1, PCI_SUBCLASS));
    return PlaceFound;
}

PLACE_RESULT PlaceBehindProcessor(UINT32 signature, const STORAGE_CPU_ROW& bridge, DISK_PLACE* place)
{
    const PCI_NODE_LOCATION node = place->Node;
    if (signature == FAMILY_15H_DESKTOP) {
        if (node.Device != FAMILY_15H_SATA_DEVICE || node.Function != 0) {
            return PlaceSkip;
        }
        place->Mode = ConfigRead8(ConfigOffset(0, FAMILY_15H_SATA_DEVICE, 0, PCI_SUBCLASS));
        return PlaceFound;
    }
    if (node.Device != bridge.Device || node.Function != bridge.Function) {
        return PlaceSkip;
    }
    const UINT8 bus = ConfigRead8(ConfigOffset(0, bridge.Device, bridge.Function, PCI_SECONDARY_BUS));
    const UINT32 function = signature == FAMILY_17H_FIRST ? 2 : 0;
    place->Mode = ConfigRead8(ConfigOffset(bus, 0, function, PCI_SUBCLASS));
    return PlaceFound;
}

// The connector of a disk, or a value of 5 or more for none.
UINT32 PortOf(UINT32 signature, const DISK_PLACE& place, UINT32 channel, UINT32 device)
{
    if (place.Mode == SATA_MODE_IDE) {
        UINT32 port = device + 2 * channel;
        if (port == 1 || port == 2) {
            port = 3 - port;
        }
        return place.Node.Function == 5 ? port + 4 : port;
    }
    UINT32 port = channel;
    if (place.BehindChipset) {
        return port < std::size(CHIPSET_PORT_MAP) ? CHIPSET_PORT_MAP[port] - 1U : STORAGE_PORT_NONE;
    }
    for (const M2_RULE& rule : M2_PORTS) {
        if (rule.Signature == signature && rule.Port == port) {
            port = STORAGE_PORT_M2;
        }
    }
    return port;
}

UINT16 IdentifyWord(std::span<const UINT8> data, UINTN word)
{
    return UINT16(data[2 * word] | data[2 * word + 1] << 8);
}

UINT32 IdentifyDword(std::span<const UINT8> data, UINTN word)
{
    return IdentifyWord(data, word) | UINT32(IdentifyWord(data, word + 1)) << 16;
}

UINT64 IdentifySectors48(std::span<const UINT8> data)
{
    return IdentifyDword(data, WORD_SECTORS_48) | UINT64(IdentifyDword(data, WORD_SECTORS_48 + 2)) << 32;
}

// The IDENTIFY data in a buffer of its own size; empty when the drive gives none.
CPoolBuffer<UINT8> ReadIdentify(EFI_DISK_INFO_PROTOCOL* disk)
{
    CPoolBuffer<UINT8> data;
    UINT32 size = IDENTIFY_SIZE;
    if (!data.AllocateZeroed(size)) {
        return {};
    }
    EFI_STATUS status = disk->Identify(disk, data.Get(), &size);
    // A drive that asks for more gets a buffer of that size, once.
    if (status == EFI_BUFFER_TOO_SMALL && size > IDENTIFY_SIZE && size <= IDENTIFY_MAX_SIZE) {
        if (!data.AllocateZeroed(size)) {
            return {};
        }
        status = disk->Identify(disk, data.Get(), &size);
    }
    if (EFI_ERROR(status) || size < IDENTIFY_SIZE) {
        return {};
    }
    return data;
}

void DescribeDisk(UINT32 port, EFI_DISK_INFO_PROTOCOL* disk)
{
    CPoolBuffer<UINT8> data = ReadIdentify(disk);
    IDENTIFY_SUMMARY summary{};
    if (data.Get() == nullptr || !ParseIdentifyData({data.Get(), IDENTIFY_SIZE}, &summary)) {
        return;
    }
    if (summary.Atapi) {
        WritePortText(port, u"%a ATAPI", summary.Model);
        return;
    }
    WritePortText(port, u"%a (%d.%dGB)", summary.Model, UINT32(summary.Bytes / BYTES_PER_GB),
                  UINT32((summary.Bytes % BYTES_PER_GB) / BYTES_PER_TENTH_GB));
}

// One disk; false when the listing must stop.
bool ListDisk(EFI_HANDLE handle, UINT32 signature, const STORAGE_CPU_ROW& processor, const STORAGE_CPU_ROW& chipset)
{
    const EFI_DEVICE_PATH_PROTOCOL* path = HandleDevicePath(handle);
    DISK_PLACE place{};
    if (FindFirstNode(path, MESSAGING_DEVICE_PATH, MSG_SATA_DP) == nullptr ||
        !ReadPciNode(FindFirstNode(path, HARDWARE_DEVICE_PATH, HW_PCI_DP), &place.Node)) {
        return true;
    }
    const bool chipsetBridge = place.Node.Device == chipset.Device && place.Node.Function == chipset.Function;
    const PLACE_RESULT result =
        chipsetBridge ? PlaceBehindChipset(path, &place) : PlaceBehindProcessor(signature, processor, &place);
    if (result != PlaceFound) {
        return result == PlaceSkip;
    }
    void* interface = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handle, &EFI_DISK_INFO_PROTOCOL_GUID, &interface))) {
        return true;
    }
    auto* disk = static_cast<EFI_DISK_INFO_PROTOCOL*>(interface);
    UINT32 channel = 0;
    UINT32 device = 0;
    if (EFI_ERROR(disk->WhichIde(disk, &channel, &device))) {
        return true;
    }
    const UINT32 port = PortOf(signature, place, channel, device);
    if (port < STORAGE_PORT_COUNT) {
        DescribeDisk(port, disk);
    }
    return true;
}

} // namespace

bool ParseIdentifyData(std::span<const UINT8> data, IDENTIFY_SUMMARY* summary)
{
    if (summary == nullptr || data.size() < IDENTIFY_SIZE) {
        return false;
    }
    *summary = {};
    for (UINTN i = 0; i < MODEL_SIZE; i += 2) {
        summary->Model[i] = CHAR8(data[MODEL_OFFSET + i + 1]);
        summary->Model[i + 1] = CHAR8(data[MODEL_OFFSET + i]);
    }
    // The model ends at its first zero byte, if any, and loses its trailing blanks.
    UINTN length = 0;
    while (length < MODEL_SIZE && summary->Model[length] != 0) {
        ++length;
    }
    std::memset(summary->Model + length, 0, sizeof(summary->Model) - length);
    while (length > 0 && summary->Model[length - 1] == ' ') {
        summary->Model[--length] = 0;
    }
    summary->Atapi = (IdentifyWord(data, WORD_CONFIG) & CONFIG_ATAPI) != 0;
    if (summary->Atapi) {
        return true;
    }
    UINT64 sectors = IdentifyDword(data, WORD_SECTORS_28);
    UINT64 sectorSize = DEFAULT_SECTOR_SIZE;
    if ((IdentifyWord(data, WORD_FEATURES_83) & FEATURE_48_BIT) != 0) {
        sectors = IdentifySectors48(data);
        const UINT16 info = IdentifyWord(data, WORD_SECTOR_SIZE_INFO);
        if ((info & SECTOR_INFO_VALID_MASK) == SECTOR_INFO_VALID && (info & SECTOR_INFO_LONG_LOGICAL) != 0) {
            sectorSize = 2ULL * IdentifyDword(data, WORD_LOGICAL_SECTOR_SIZE);
        }
    }
    summary->Bytes = sectors * sectorSize;
    return true;
}

bool IsChipsetSataController(UINT32 vendorDevice)
{
    for (UINT32 id : CHIPSET_SATA_IDS) {
        if (id == vendorDevice) {
            return true;
        }
    }
    return false;
}

void ListStoragePorts()
{
    for (UINT32 port = 0; port < STORAGE_PORT_COUNT; ++port) {
        if (gStoragePortTexts[port] == nullptr) {
            gStoragePortTexts[port] = static_cast<CHAR16*>(AllocZeroedPool(STORAGE_TEXT_CHARS * sizeof(CHAR16)));
        }
        if (gStoragePortTexts[port] == nullptr) {
            return;
        }
        WritePortText(port, u"%s", u"N/A");
    }
    const UINT32 signature = ProcessorSignature();
    const STORAGE_CPU_ROW* processor = FindRow(PROCESSOR_SATA_BRIDGES, std::size(PROCESSOR_SATA_BRIDGES), signature);
    const STORAGE_CPU_ROW* chipset = FindRow(CHIPSET_BRIDGES, std::size(CHIPSET_BRIDGES), signature);
    void* rootBridge = nullptr;
    if (processor == nullptr || chipset == nullptr ||
        EFI_ERROR(gBS->LocateProtocol(&EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID, nullptr, &rootBridge))) {
        return;
    }
    CPoolBuffer<EFI_HANDLE> handles;
    UINTN count = 0;
    if (EFI_ERROR(
            gBS->LocateHandleBuffer(ByProtocol, &EFI_DISK_INFO_PROTOCOL_GUID, nullptr, &count, handles.Adopt()))) {
        return;
    }
    for (UINTN i = 0; i < count && i < MAX_DISKS; ++i) {
        if (!ListDisk(handles[i], signature, *processor, *chipset)) {
            return;
        }
    }
}

EFI_STATUS GetStoragePortText(UINTN port, CHAR16** text)
{
    if (text == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *text = port < STORAGE_PORT_COUNT ? gStoragePortTexts[port] : nullptr;
    return EFI_SUCCESS;
}

bool IsAddOnStorageController(const EFI_DEVICE_PATH_PROTOCOL* devicePath)
{
    auto* remaining = const_cast<EFI_DEVICE_PATH_PROTOCOL*>(devicePath);
    EFI_HANDLE handle = nullptr;
    void* interface = nullptr;
    if (devicePath == nullptr || EFI_ERROR(gBS->LocateDevicePath(&EFI_PCI_IO_PROTOCOL_GUID, &remaining, &handle)) ||
        EFI_ERROR(gBS->HandleProtocol(handle, &EFI_PCI_IO_PROTOCOL_GUID, &interface))) {
        return false;
    }
    auto* pci = static_cast<EFI_PCI_IO_PROTOCOL*>(interface);
    UINTN segment = 0;
    UINTN bus = 0;
    UINTN device = 0;
    UINTN function = 0;
    if (EFI_ERROR(pci->GetLocation(pci, &segment, &bus, &device, &function))) {
        return false;
    }
    const UINT32 base = ConfigOffset(UINT32(bus), UINT32(device), UINT32(function), 0);
    const UINT32 id = ConfigRead32(base);
    const UINT16 classWord = MmioRead16(PCI_WINDOW + base + PCI_CLASS_WORD);
    if (device == 0 && function == 1 && (IsChipsetSataController(id) || id == CHIPSET_SATA_RAID_ID)) {
        return false;
    }
    return classWord == CLASS_SATA_AHCI || classWord == CLASS_NVME;
}

void ResetStoragePorts()
{
    for (CHAR16*& text : gStoragePortTexts) {
        (void)FreeAndClear(&text);
    }
}
