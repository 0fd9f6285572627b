#include "post/boot/legacy_groups.h"

#include <algorithm>

#include "byte_reader.h"
#include "efi_globals.h"
#include "engine/library/device_path.h"
#include "engine/variables/variable_cache.h"
#include "pool_buffer.h"
#include "post/boot/device_path_nodes.h"
#include "uefi/protocols/device_path.h"
#include "vendor/legacy_bios.h"

const BOOT_OPTION* gCurrentLegacyGroup = nullptr;

namespace {

constexpr CHAR16 kDisabledInBbsOrder[] = u"Disabled in BBS Order";
// The working value may hold the marker in any slot, so only the index byte bounds entries.
constexpr size_t kAnyIndex = size_t(LEGACY_ENTRY_INDEX_MASK) + 1;

bool IsLegacyGroupOption(const BOOT_OPTION& option)
{
    return IsLegacyDevicePath(option.FilePaths);
}

// A disabled entry: the marker in the working value, the high byte set in the stored one.
bool IsDisabledEntry(UINT16 entry)
{
    return entry == gDisabledBootMarker || (entry & LEGACY_ENTRY_DISABLED) == LEGACY_ENTRY_DISABLED;
}

} // namespace

void SelectLegacyGroup(UINTN n)
{
    for (const BOOT_OPTION& option : gBootOptions) {
        if (IsLegacyGroupOption(option) && n-- == 0) {
            gCurrentLegacyGroup = &option;
            return;
        }
    }
}

const BOOT_OPTION* CurrentLegacyGroup()
{
    const BOOT_OPTION* current = gCurrentLegacyGroup;
    if (current == nullptr || gBootOptions.empty() || current < gBootOptions.data() ||
        current >= gBootOptions.data() + gBootOptions.size()) {
        return nullptr;
    }
    return current;
}

std::optional<UINT16> CurrentLegacyGroupNumber()
{
    const BOOT_OPTION* current = CurrentLegacyGroup();
    if (current == nullptr) {
        gCurrentLegacyGroup = nullptr;
        return std::nullopt;
    }
    return current->Number;
}

void ReselectLegacyGroup(std::optional<UINT16> number)
{
    gCurrentLegacyGroup = nullptr;
    if (!number) {
        return;
    }
    const BOOT_OPTION* found = FindBootOption(*number);
    if (found == nullptr || !IsLegacyGroupOption(*found)) {
        return;
    }
    gCurrentLegacyGroup = found;
    const UINT16 count = UINT16(found->GroupDevices.size());
    (void)WriteCacheValue(VARIABLE_LEGACY_GROUP_DEVICE_COUNT, 0, sizeof(count), &count);
}

const CHAR16* GetLegacyDeviceName(const BOOT_OPTION& option)
{
    UINTN size = 0;
    CPoolBuffer<UINT8> value(static_cast<UINT8*>(ReadVariableCachedFirst(VARIABLE_LEGACY_DEV_ORDER, &size)));
    if (!value) {
        return nullptr;
    }
    const auto group = ReadLegacyGroupAt({value.Get(), size_t(size)}, size_t(option.GroupOffset), kAnyIndex);
    if (!group) {
        return nullptr;
    }
    if (group->Entries.empty() || option.GroupDevices.empty()) {
        return option.Description.c_str();
    }
    const UINT16 first = group->Entries.front();
    if (IsDisabledEntry(first)) {
        return kDisabledInBbsOrder;
    }
    for (const BBS_GROUP_DEVICE& device : option.GroupDevices) {
        if (device.BbsIndex == first) {
            return device.Name.c_str();
        }
    }
    return option.Description.c_str();
}

EFI_STATUS GetNeighbourOrderEntry(UINTN questionOffset, bool towardsPrevious, UINT16* entry)
{
    const BOOT_OPTION* current = CurrentLegacyGroup();
    if (entry == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (current == nullptr) {
        return EFI_NOT_READY;
    }
    UINTN size = 0;
    CPoolBuffer<UINT8> value(static_cast<UINT8*>(CopyWorkingCacheEntry(VARIABLE_LEGACY_DEV_ORDER, &size)));
    if (!value) {
        return EFI_NOT_READY;
    }
    const auto group = ReadLegacyGroupAt({value.Get(), size_t(size)}, size_t(current->GroupOffset), kAnyIndex);
    const size_t first = size_t(current->GroupOffset) + sizeof(LEGACY_GROUP_HEADER);
    if (!group || questionOffset < first) {
        return EFI_INVALID_PARAMETER;
    }
    const size_t slot = (questionOffset - first) / sizeof(UINT16);
    if (slot >= group->Entries.size()) {
        return EFI_INVALID_PARAMETER;
    }
    const UINT16 own = group->Entries[slot];
    if (own == gDisabledBootMarker) {
        *entry = own;
    } else if (towardsPrevious) {
        *entry = group->Entries[slot == 0 ? 0 : slot - 1];
    } else {
        const bool hasNext = slot + 1 < group->Entries.size() && group->Entries[slot + 1] != gDisabledBootMarker;
        *entry = hasNext ? group->Entries[slot + 1] : own;
    }
    return EFI_SUCCESS;
}

std::optional<LEGACY_GROUP> ReadLegacyGroupAt(std::span<const UINT8> value, size_t offset, size_t bbsCount)
{
    CByteReader reader(value);
    LEGACY_GROUP group{};
    UINT16 length = 0;
    if (!reader.Seek(offset) || !reader.ReadU32(group.BbsType) || !reader.ReadU16(length) || length < sizeof(UINT16) ||
        length % sizeof(UINT16) != 0 || length - sizeof(UINT16) > reader.Remaining()) {
        return std::nullopt;
    }
    group.Offset = offset;
    group.Entries.resize((length - sizeof(UINT16)) / sizeof(UINT16));
    for (UINT16& entry : group.Entries) {
        if (!reader.ReadU16(entry) || (entry & LEGACY_ENTRY_INDEX_MASK) >= bbsCount) {
            return std::nullopt;
        }
    }
    return group;
}

std::optional<std::vector<LEGACY_GROUP>> ReadLegacyGroups(std::span<const UINT8> value, size_t bbsCount)
{
    std::vector<LEGACY_GROUP> groups;
    for (size_t offset = 0; offset < value.size();) {
        auto group = ReadLegacyGroupAt(value, offset, bbsCount);
        if (!group) {
            return std::nullopt;
        }
        offset += group->ByteSize();
        groups.push_back(std::move(*group));
    }
    return groups;
}

std::vector<UINT8> LegacyGroupBytes(const LEGACY_GROUP& group)
{
    std::vector<UINT8> bytes;
    bytes.reserve(group.ByteSize());
    const UINT16 length = UINT16(sizeof(UINT16) * (group.Entries.size() + 1));
    for (size_t i = 0; i < sizeof(UINT32); ++i) {
        bytes.push_back(UINT8(group.BbsType >> (8 * i)));
    }
    bytes.push_back(UINT8(length));
    bytes.push_back(UINT8(length >> 8));
    for (UINT16 entry : group.Entries) {
        bytes.push_back(UINT8(entry));
        bytes.push_back(UINT8(entry >> 8));
    }
    return bytes;
}

LEGACY_BIOS_PROTOCOL* LocateLegacyBios()
{
    static LEGACY_BIOS_PROTOCOL* located = nullptr;
    if (located == nullptr) {
        void* interface = nullptr;
        if (!EFI_ERROR(gBS->LocateProtocol(&LEGACY_BIOS_PROTOCOL_GUID, nullptr, &interface))) {
            located = static_cast<LEGACY_BIOS_PROTOCOL*>(interface);
        }
    }
    return located;
}

std::span<const UINT8> BbsEntryDevicePath(UINT16 bbsIndex)
{
    LEGACY_BIOS_PROTOCOL* bios = LocateLegacyBios();
    UINT16 hddCount = 0;
    HDD_INFO* hdd = nullptr;
    UINT16 bbsCount = 0;
    BBS_TABLE_ENTRY* bbs = nullptr;
    if (bios == nullptr || EFI_ERROR(bios->GetBbsInfo(bios, &hddCount, &hdd, &bbsCount, &bbs)) || bbs == nullptr ||
        bbsIndex >= bbsCount) {
        return {};
    }
    EFI_HANDLE controller = BbsEntryController(bbs[bbsIndex]);
    void* path = nullptr;
    if (controller == nullptr || EFI_ERROR(gBS->HandleProtocol(controller, &EFI_DEVICE_PATH_PROTOCOL_GUID, &path)) ||
        path == nullptr) {
        return {};
    }
    const UINTN size = DevicePathLength(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(path));
    return {static_cast<const UINT8*>(path), size};
}

std::optional<SAVED_LEGACY_ORDER> BuildSavedLegacyOrder(std::span<const UINT16> bootOrder,
                                                        std::span<const UINT8> working, UINT16 marker)
{
    SAVED_LEGACY_ORDER saved;
    std::vector<std::pair<BOOT_OPTION*, UINT64>> offsets;
    for (UINT16 number : bootOrder) {
        auto option = std::find_if(gBootOptions.begin(), gBootOptions.end(),
                                   [&](const BOOT_OPTION& o) { return o.Number == number; });
        if (option == gBootOptions.end()) {
            break;
        }
        if (!IsLegacyGroupOption(*option)) {
            continue;
        }
        // Marker values may stand in any slot of the working value.
        auto group = ReadLegacyGroupAt(working, size_t(option->GroupOffset), size_t(LEGACY_ENTRY_INDEX_MASK) + 1);
        if (!group) {
            return std::nullopt;
        }
        offsets.emplace_back(&*option, saved.Working.size());
        const std::vector<UINT8> workingBytes = LegacyGroupBytes(*group);
        saved.Working.insert(saved.Working.end(), workingBytes.begin(), workingBytes.end());
        // Each device that no entry names is disabled and takes the place of the next marker.
        auto nextMarker = group->Entries.begin();
        for (const BBS_GROUP_DEVICE& device : option->GroupDevices) {
            const bool named =
                std::find(group->Entries.begin(), group->Entries.end(), device.BbsIndex) != group->Entries.end();
            if (named) {
                continue;
            }
            nextMarker = std::find(nextMarker, group->Entries.end(), marker);
            if (nextMarker == group->Entries.end()) {
                break;
            }
            *nextMarker = UINT16(LEGACY_ENTRY_DISABLED | (device.BbsIndex & LEGACY_ENTRY_INDEX_MASK));
            saved.DisabledDevices.push_back(device.BbsIndex);
        }
        const std::vector<UINT8> storedBytes = LegacyGroupBytes(*group);
        saved.Stored.insert(saved.Stored.end(), storedBytes.begin(), storedBytes.end());
    }
    for (auto& [option, offset] : offsets) {
        option->GroupOffset = offset;
    }
    return saved;
}
