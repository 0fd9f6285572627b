#include "post/boot/boot_options.h"

#include <algorithm>

#include "efi_globals.h"
#include "engine/library/device_path.h"
#include "engine/library/nvram.h"
#include "engine/library/pool.h"
#include "post/boot/boot_menu.h"
#include "post/boot/device_path_nodes.h"
#include "post/boot/hot_keys.h"
#include "post/boot/legacy_groups.h"
#include "uefi/protocols/block_io.h"

std::vector<BOOT_OPTION> gBootOptions;
bool gBootOptionListComplete = false;
std::vector<BOOT_OPTION> gDriverOptions;
UINT16 gDisabledBootMarker = 0xFFFF;
UINT16 gDisabledDriverMarker = 0xFFFF;

namespace {

// Variable names longer than this are not load options; the walk still steps over them.
constexpr UINTN NAME_BUFFER_INITIAL_BYTES = 80;
constexpr UINTN NAME_BUFFER_MAX_BYTES = 0x2000;
// A load option larger than one variable can hold is damage.
constexpr UINTN LOAD_OPTION_MAX_BYTES = 0x10000;

inline constexpr CHAR16 BOOT_ORDER_NAME[] = u"BootOrder";
inline constexpr CHAR16 DRIVER_ORDER_NAME[] = u"DriverOrder";
inline constexpr CHAR16 BOOT_MANAGER_NAME[] = u"BootManager";
inline constexpr CHAR16 DRIVER_MANAGER_NAME[] = u"DriverManager";
inline constexpr EFI_GUID BOOT_MANAGER_GUID = {
    0xB4909CF3, 0x7B93, 0x4751, {0x9B, 0xD8, 0x5B, 0xA8, 0x22, 0x0B, 0x9B, 0xB2}};
inline constexpr CHAR16 BOOT_NOW_COUNT_NAME[] = u"BootNowCount";
inline constexpr EFI_GUID BOOT_NOW_COUNT_GUID = {
    0x052E6EB0, 0xF240, 0x42C5, {0x83, 0x09, 0x45, 0x87, 0x45, 0x45, 0xC6, 0xB4}};
inline constexpr EFI_GUID DRIVER_MANAGER_GUID = {
    0xC0B4FB05, 0x15E5, 0x4588, {0x9F, 0xE9, 0xB3, 0xD3, 0x9C, 0x06, 0x77, 0x15}};

bool ReadValue(const CHAR16* name, const EFI_GUID& guid, std::vector<UINT8>& value)
{
    UINTN size = 0;
    EFI_STATUS status = gRT->GetVariable(name, &guid, nullptr, &size, nullptr);
    if (status != EFI_BUFFER_TOO_SMALL || size > LOAD_OPTION_MAX_BYTES) {
        value.clear();
        return status == EFI_SUCCESS;
    }
    value.resize(size);
    status = gRT->GetVariable(name, &guid, nullptr, &size, value.data());
    value.resize(EFI_ERROR(status) ? 0 : size);
    return !EFI_ERROR(status);
}

// Nodes after which a path names a disk whose size is worth showing.
constexpr UINT8 MSG_USB_CLASS_NODE = 0x05;
constexpr UINT8 BBS_HARD_DISK_NODE = 0x09;
constexpr UINT32 UNKNOWN_BLOCK_SIZE = 0xFFFF;
constexpr int BYTES_PER_MEGABYTE_SHIFT = 20;

bool NamesADisk(const DEVICE_PATH_NODE& node)
{
    if (node.Type == MESSAGING_DEVICE_PATH) {
        return node.SubType == MSG_ATAPI_DP || node.SubType == MSG_USB_CLASS_NODE || node.SubType == MSG_SATA_DP ||
               node.SubType == MSG_NVME_NAMESPACE_DP;
    }
    return node.Type == BBS_DEVICE_PATH && node.SubType == BBS_HARD_DISK_NODE;
}

// The whole disk's Block I/O: the path up to its first media node (a partition or a file).
EFI_BLOCK_IO_PROTOCOL* WholeDiskBlockIo(std::span<const UINT8> path)
{
    CDevicePathWalker walker(path);
    size_t diskBytes = 0;
    while (const auto node = walker.Next()) {
        if (node->Type == MEDIA_DEVICE_PATH) {
            break;
        }
        diskBytes = walker.Offset();
    }
    EFI_DEVICE_PATH_PROTOCOL* disk = DuplicateDevicePathBytes(path.first(diskBytes));
    if (disk == nullptr) {
        return nullptr;
    }
    EFI_DEVICE_PATH_PROTOCOL* remaining = disk;
    EFI_HANDLE handle = nullptr;
    void* interface = nullptr;
    const bool found = !EFI_ERROR(gBS->LocateDevicePath(&EFI_BLOCK_IO_PROTOCOL_GUID, &remaining, &handle)) &&
                       !EFI_ERROR(gBS->HandleProtocol(handle, &EFI_BLOCK_IO_PROTOCOL_GUID, &interface));
    (void)FreeAndClear(&disk);
    return found ? static_cast<EFI_BLOCK_IO_PROTOCOL*>(interface) : nullptr;
}

std::u16string SizeTextOf(std::span<const UINT8> path)
{
    CDevicePathWalker walker(path);
    bool disk = false;
    while (const auto node = walker.Next()) {
        if (NamesADisk(*node)) {
            disk = true;
            break;
        }
    }
    EFI_BLOCK_IO_PROTOCOL* blockIo = disk ? WholeDiskBlockIo(path) : nullptr;
    if (blockIo == nullptr || blockIo->Media == nullptr || !blockIo->Media->MediaPresent ||
        blockIo->Media->BlockSize == UNKNOWN_BLOCK_SIZE) {
        return {};
    }
    const UINT64 megabytes = ((blockIo->Media->LastBlock + 1) * blockIo->Media->BlockSize) >> BYTES_PER_MEGABYTE_SHIFT;
    std::u16string digits;
    for (UINT64 rest = megabytes;; rest /= 10) {
        digits.insert(digits.begin(), CHAR16(u'0' + rest % 10));
        if (rest < 10) {
            break;
        }
    }
    return u" (" + digits + u"MB) ";
}

BOOT_OPTION MakeRecord(UINT16 number, const LOAD_OPTION_VIEW& view)
{
    BOOT_OPTION option{};
    option.Number = number;
    option.Attributes = view.Attributes;
    option.Description = view.Description;
    option.FilePaths.assign(view.FilePathList.begin(), view.FilePathList.end());
    option.OptionalData.assign(view.OptionalData.begin(), view.OptionalData.end());
    return option;
}

void AddOption(std::vector<BOOT_OPTION>& list, BOOT_OPTION option)
{
    // One record per number: the name may be reported again under another namespace.
    const bool known =
        std::any_of(list.begin(), list.end(), [&](const BOOT_OPTION& o) { return o.Number == option.Number; });
    if (!known) {
        list.push_back(std::move(option));
    }
}

void ReadNamedOption(std::u16string_view name, std::vector<BOOT_OPTION>& boot, std::vector<BOOT_OPTION>& drivers,
                     std::vector<KEY_OPTION>& keys)
{
    const auto parsed = ParseLoadOptionName(name);
    if (!parsed) {
        return;
    }
    const std::u16string terminated(name);
    std::vector<UINT8> value;
    if (!ReadValue(terminated.c_str(), EFI_GLOBAL_VARIABLE_GUID, value)) {
        return;
    }
    if (parsed->Kind == LOAD_OPTION_KIND::KEY) {
        if (const auto key = ParseKeyOption(value)) {
            keys.push_back(*key);
        }
        return;
    }
    const auto view = ParseLoadOption(value);
    if (!view) {
        return;
    }
    BOOT_OPTION record = MakeRecord(parsed->Number, *view);
    if (parsed->Kind == LOAD_OPTION_KIND::BOOT) {
        const std::u16string size = SizeTextOf(record.FilePaths);
        if (!size.empty()) {
            while (!record.Description.empty() && record.Description.back() == u' ') {
                record.Description.pop_back();
            }
            record.Description += size;
        }
    }
    AddOption(parsed->Kind == LOAD_OPTION_KIND::BOOT ? boot : drivers, std::move(record));
}

EFI_STATUS WriteOrder(const CHAR16* name, std::span<const UINT16> order)
{
    const std::vector<UINT8> bytes = StoredOrderBytes(order);
    return gRT->SetVariable(name, &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, bytes.size(),
                            bytes.empty() ? nullptr : bytes.data());
}

void WriteCount(const CHAR16* name, const EFI_GUID& guid, UINT16 count)
{
    // A count only informs other drivers: the boot goes on without it.
    (void)gRT->SetVariable(name, &guid, EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(count), &count);
}

void NormaliseOrder(const CHAR16* name, std::span<const BOOT_OPTION> options)
{
    const std::vector<UINT16> stored = ReadStoredOrder(ReadGlobalVariable(name));
    const auto orderOptions = OrderOptionsOf(options);
    const std::vector<UINT16> normal = NormaliseLoadOrder(stored, orderOptions);
    if (normal != stored) {
        (void)WriteOrder(name, normal); // a refused write leaves the stored order, still bootable
    }
}

} // namespace

std::u16string DiskSizeText(std::span<const UINT8> path)
{
    return SizeTextOf(path);
}

std::vector<UINT8> ReadGlobalVariable(const CHAR16* name, bool* found)
{
    std::vector<UINT8> value;
    const bool ok = ReadValue(name, EFI_GLOBAL_VARIABLE_GUID, value);
    if (found != nullptr) {
        *found = ok;
    }
    return value;
}

std::vector<ORDER_OPTION> OrderOptionsOf(std::span<const BOOT_OPTION> options)
{
    std::vector<ORDER_OPTION> order;
    order.reserve(options.size());
    for (const BOOT_OPTION& option : options) {
        order.push_back({option.Number, option.Active()});
    }
    return order;
}

EFI_STATUS ReadLoadOptions(std::vector<BOOT_OPTION>& boot, std::vector<BOOT_OPTION>& drivers,
                           std::vector<KEY_OPTION>& keys)
{
    std::vector<CHAR16> name(NAME_BUFFER_INITIAL_BYTES / sizeof(CHAR16), 0);
    EFI_GUID guid{};
    while (true) {
        UINTN size = name.size() * sizeof(CHAR16);
        const EFI_STATUS status = gRT->GetNextVariableName(&size, name.data(), &guid);
        if (status == EFI_BUFFER_TOO_SMALL && size <= NAME_BUFFER_MAX_BYTES) {
            name.resize(size / sizeof(CHAR16) + 1, 0);
            continue;
        }
        if (status == EFI_NOT_FOUND) {
            return EFI_SUCCESS;
        }
        if (EFI_ERROR(status)) {
            return status;
        }
        if (!(guid == EFI_GLOBAL_VARIABLE_GUID)) {
            continue;
        }
        const auto end = std::find(name.begin(), name.end(), CHAR16(0));
        ReadNamedOption(std::u16string_view(name.data(), size_t(end - name.begin())), boot, drivers, keys);
    }
}

EFI_STATUS BuildBootOptionList(bool fastFlow)
{
    std::vector<BOOT_OPTION> boot;
    std::vector<BOOT_OPTION> drivers;
    std::vector<KEY_OPTION> keys;
    EFI_STATUS status = EFI_SUCCESS;
    if (fastFlow) {
        const std::vector<UINT16> order = ReadStoredOrder(ReadGlobalVariable(BOOT_ORDER_NAME));
        if (!order.empty()) {
            CHAR16 name[] = u"Boot0000";
            constexpr char HEX[] = "0123456789ABCDEF";
            for (int i = 0; i < 4; ++i) {
                name[4 + i] = CHAR16(HEX[(order[0] >> (12 - 4 * i)) & 0xF]);
            }
            ReadNamedOption(name, boot, drivers, keys);
        }
    } else {
        status = ReadLoadOptions(boot, drivers, keys);
    }
    gBootOptions = std::move(boot);
    gDriverOptions = std::move(drivers);
    SetHotKeyOptions(keys); // the fast flow reads no Key#### and has no hot keys
    gBootOptionListComplete = !fastFlow;
    gDisabledBootMarker = FindUnusedOptionNumber(OrderOptionsOf(gBootOptions));
    gDisabledDriverMarker = FindUnusedOptionNumber(OrderOptionsOf(gDriverOptions));
    if (!fastFlow) {
        NormaliseOrder(BOOT_ORDER_NAME, gBootOptions);
        BuildLegacyDeviceGroups(); // may drop legacy options without devices from BootOrder
        NormaliseOrder(DRIVER_ORDER_NAME, gDriverOptions);
        WriteCount(BOOT_MANAGER_NAME, BOOT_MANAGER_GUID, UINT16(gBootOptions.size()));
        WriteCount(DRIVER_MANAGER_NAME, DRIVER_MANAGER_GUID, UINT16(gDriverOptions.size()));
        WriteCount(BOOT_NOW_COUNT_NAME, BOOT_NOW_COUNT_GUID, CountBootMenuEntries());
    }
    return status;
}

const BOOT_OPTION* FindBootOption(UINT16 number)
{
    const auto found = std::find_if(gBootOptions.begin(), gBootOptions.end(),
                                    [number](const BOOT_OPTION& o) { return o.Number == number; });
    return found == gBootOptions.end() ? nullptr : &*found;
}

const CHAR16* GetBootOptionName(const BOOT_OPTION& option)
{
    return IsLegacyDevicePath(option.FilePaths) ? GetLegacyDeviceName(option) : option.Description.c_str();
}

const BOOT_OPTION* FindDriverOption(UINT16 number)
{
    const auto found = std::find_if(gDriverOptions.begin(), gDriverOptions.end(),
                                    [number](const BOOT_OPTION& o) { return o.Number == number; });
    return found == gDriverOptions.end() ? nullptr : &*found;
}
