// BBS boot priorities: before a legacy boot, the legacy BIOS boots the device of the lowest
// priority number, so the groups' orders of LegacyDevOrder become consecutive priorities in
// BootOrder order. Priorities with a meaning of their own (do not boot, lowest, ignore) stay.
#include <algorithm>

#include "efi_globals.h"
#include "engine/library/nvram.h"
#include "pool_buffer.h"
#include "post/boot/device_path_nodes.h"
#include "post/boot/legacy_groups.h"
#include "vendor/legacy_bios.h"

namespace {

inline constexpr CHAR16 BOOT_ORDER_NAME[] = u"BootOrder";
constexpr UINT16 LEGACY_ENTRY_ENABLED_LIMIT = 0x100;

std::span<BBS_TABLE_ENTRY> ReadBbsTable()
{
    LEGACY_BIOS_PROTOCOL* bios = LocateLegacyBios();
    UINT16 hddCount = 0;
    HDD_INFO* hdd = nullptr;
    UINT16 bbsCount = 0;
    BBS_TABLE_ENTRY* bbs = nullptr;
    if (bios == nullptr || EFI_ERROR(bios->GetBbsInfo(bios, &hddCount, &hdd, &bbsCount, &bbs)) || bbs == nullptr) {
        return {};
    }
    return {bbs, bbsCount};
}

bool KeepsItsPriority(UINT16 priority)
{
    return priority == BBS_PRIORITY_DO_NOT_BOOT || priority == BBS_PRIORITY_LOWEST || priority == BBS_PRIORITY_IGNORE;
}

void ClearPriorities(std::span<BBS_TABLE_ENTRY> bbs)
{
    for (BBS_TABLE_ENTRY& entry : bbs) {
        if (!KeepsItsPriority(entry.BootPriority)) {
            entry.BootPriority = BBS_PRIORITY_UNPRIORITIZED;
        }
    }
}

std::vector<UINT8> ReadStoredLegacyOrder()
{
    UINTN size = 0;
    UINT32 attributes = 0;
    CPoolBuffer<UINT8> value(
        static_cast<UINT8*>(ReadVariableAlloc(LEGACY_DEV_ORDER_NAME, &LEGACY_DEV_ORDER_GUID, &attributes, &size)));
    return value ? std::vector<UINT8>(value.Get(), value.Get() + size) : std::vector<UINT8>();
}

// The option's group: its devices that the group no longer names are not booted, and its
// enabled entries take the next priorities. assignable tells which entries may take one.
template <typename ASSIGNABLE>
EFI_STATUS PrioritiseGroup(const BOOT_OPTION& option, std::span<const UINT8> order, std::span<BBS_TABLE_ENTRY> bbs,
                           UINT16& next, ASSIGNABLE assignable)
{
    const std::optional<LEGACY_GROUP> group = ReadLegacyGroupAt(order, size_t(option.GroupOffset), bbs.size());
    if (!group) {
        return EFI_VOLUME_CORRUPTED;
    }
    for (const BBS_GROUP_DEVICE& device : option.GroupDevices) {
        const bool named =
            std::find(group->Entries.begin(), group->Entries.end(), device.BbsIndex) != group->Entries.end();
        if (!named && device.BbsIndex < bbs.size()) {
            bbs[device.BbsIndex].BootPriority = BBS_PRIORITY_DO_NOT_BOOT;
        }
    }
    for (UINT16 entry : group->Entries) {
        if (entry >= LEGACY_ENTRY_ENABLED_LIMIT) {
            continue;
        }
        // The table is packed: its fields are read and written by value.
        if (assignable(UINT16(bbs[entry].BootPriority))) {
            bbs[entry].BootPriority = next++;
        }
    }
    return EFI_SUCCESS;
}

bool StillUnprioritised(UINT16 priority)
{
    return priority == BBS_PRIORITY_UNPRIORITIZED;
}

bool NotYetFirstOrBarred(UINT16 priority)
{
    return priority != 0 && !KeepsItsPriority(priority);
}

EFI_STATUS AssignGroupBbsPriorities(const BOOT_OPTION& option, std::span<BBS_TABLE_ENTRY> bbs, UINT16& next)
{
    return PrioritiseGroup(option, ReadStoredLegacyOrder(), bbs, next, NotYetFirstOrBarred);
}

} // namespace

EFI_STATUS SetBbsPrioritiesFromBootOrder(UINT16 firstPriority)
{
    const std::span<BBS_TABLE_ENTRY> bbs = ReadBbsTable();
    if (bbs.empty()) {
        return EFI_NOT_FOUND;
    }
    const std::vector<UINT8> order = ReadStoredLegacyOrder();
    UINT16 next = firstPriority;
    for (UINT16 number : ReadStoredOrder(ReadGlobalVariable(BOOT_ORDER_NAME))) {
        const BOOT_OPTION* option = FindBootOption(number);
        if (option == nullptr || !IsLegacyDevicePath(option->FilePaths)) {
            continue;
        }
        if (EFI_ERROR(PrioritiseGroup(*option, order, bbs, next, StillUnprioritised))) {
            break; // a damaged group ends the assignment there
        }
    }
    return EFI_SUCCESS;
}

EFI_STATUS PrioritizeLegacyBootOptions(const BOOT_OPTION& option, std::span<const UINT16> order)
{
    const std::span<BBS_TABLE_ENTRY> bbs = ReadBbsTable();
    if (bbs.empty()) {
        return EFI_NOT_FOUND;
    }
    ClearPriorities(bbs);
    UINT16 next = 0;
    if (order.empty()) {
        return IsLegacyDevicePath(option.FilePaths) ? AssignGroupBbsPriorities(option, bbs, next) : EFI_SUCCESS;
    }
    for (UINT16 number : order) {
        const BOOT_OPTION* listed = FindBootOption(number);
        if (listed == nullptr || !IsLegacyDevicePath(listed->FilePaths)) {
            continue;
        }
        if (EFI_ERROR(AssignGroupBbsPriorities(*listed, bbs, next))) {
            break;
        }
    }
    return EFI_SUCCESS;
}

EFI_STATUS SelectSingleBootDevice(const BOOT_OPTION& option, UINTN deviceIndex)
{
    const std::span<BBS_TABLE_ENTRY> bbs = ReadBbsTable();
    if (bbs.empty() || deviceIndex >= option.GroupDevices.size() ||
        option.GroupDevices[deviceIndex].BbsIndex >= bbs.size()) {
        return EFI_NOT_FOUND;
    }
    ClearPriorities(bbs);
    bbs[option.GroupDevices[deviceIndex].BbsIndex].BootPriority = 0;
    return SetBbsPrioritiesFromBootOrder(1);
}
