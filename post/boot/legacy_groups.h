// The groups of LegacyDevOrder: for each legacy device type, the BBS indexes of its devices in
// boot priority order; a disabled device keeps its place with the high byte set. The value is
// NVRAM that other drivers write, so every group is checked before it is read.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "post/boot/boot_options.h"
#include "uefi.h"

#pragma pack(push, 1)
struct LEGACY_GROUP_HEADER {
    UINT32 BbsType;
    UINT16 Length; // bytes of this field and of the entries
};
#pragma pack(pop)
static_assert(sizeof(LEGACY_GROUP_HEADER) == 6);

inline constexpr CHAR16 LEGACY_DEV_ORDER_NAME[] = u"LegacyDevOrder";
inline constexpr EFI_GUID LEGACY_DEV_ORDER_GUID = {
    0xA56074DB, 0x65FE, 0x45F7, {0xBD, 0x21, 0x2D, 0x2B, 0xDD, 0x8E, 0x96, 0x52}};
// The device paths, each with its end node, of the legacy devices the user disabled.
inline constexpr CHAR16 DISABLED_DEVICES_NAME[] = u"DisabledDevs";
inline constexpr EFI_GUID DISABLED_DEVICES_GUID = {
    0xB4909CF3, 0x7B93, 0x4751, {0x9B, 0xD8, 0x5B, 0xA8, 0x22, 0x0B, 0x9B, 0xB2}};

constexpr UINT16 LEGACY_ENTRY_DISABLED = 0xFF00;
constexpr UINT16 LEGACY_ENTRY_INDEX_MASK = 0x00FF;

struct LEGACY_GROUP {
    UINT32 BbsType;
    size_t Offset; // of the group's header in the value
    std::vector<UINT16> Entries;
    size_t ByteSize() const { return sizeof(LEGACY_GROUP_HEADER) + Entries.size() * sizeof(UINT16); }
};

// The group at offset. Nothing when it does not lie inside the value, its length is odd or
// below 2, or an entry names a BBS index at or past bbsCount.
std::optional<LEGACY_GROUP> ReadLegacyGroupAt(std::span<const UINT8> value, size_t offset, size_t bbsCount);

// Every group of the value; nothing when any of them is damaged.
std::optional<std::vector<LEGACY_GROUP>> ReadLegacyGroups(std::span<const UINT8> value, size_t bbsCount);

std::vector<UINT8> LegacyGroupBytes(const LEGACY_GROUP& group);

// The engine variable that holds the device count of the group on the device-order page.
constexpr UINT32 VARIABLE_LEGACY_GROUP_DEVICE_COUNT = 15;

// The legacy group option whose device-order page is open; NULL when none is.
extern const BOOT_OPTION* gCurrentLegacyGroup;

// Makes the n-th legacy group option (counting only those, in list order) the current one;
// nothing changes when there is no such option.
void SelectLegacyGroup(UINTN n);
// The current group when it still points into the option list; NULL otherwise.
const BOOT_OPTION* CurrentLegacyGroup();
// After the option list or the working values were built again: the group of that number
// becomes current once more and its device count goes to the working values.
void ReselectLegacyGroup(std::optional<UINT16> number);
// The number of the current group, to find it again with ReselectLegacyGroup.
std::optional<UINT16> CurrentLegacyGroupNumber();

// The name shown for a legacy group option, from LegacyDevOrder (the working value first):
// "Disabled in BBS Order" when the group's first entry is disabled, else the name of the device
// of that entry, else (no devices, or none with that index) the option's description. NULL
// when the group cannot be read. The text belongs to the option or is a constant.
const CHAR16* GetLegacyDeviceName(const BOOT_OPTION& option);

// The entry before (towards previous) or after a device-order question's slot in the current
// group of the working LegacyDevOrder: before the first slot the first entry, after the last
// one (or before a disabled one) the slot's own entry; a disabled slot gives the marker.
// EFI_NOT_READY without a current group, EFI_INVALID_PARAMETER for an offset outside its slots
// or a damaged group.
EFI_STATUS GetNeighbourOrderEntry(UINTN questionOffset, bool towardsPrevious, UINT16* entry);

// The platform's legacy BIOS, located once; NULL when the platform has none.
struct LEGACY_BIOS_PROTOCOL;
LEGACY_BIOS_PROTOCOL* LocateLegacyBios();
// The device path of the controller of a BBS entry; empty without a controller or a path.
std::span<const UINT8> BbsEntryDevicePath(UINT16 bbsIndex);

// The LegacyDevOrder that saving stores, built from the working value in BootOrder order.
struct SAVED_LEGACY_ORDER {
    std::vector<UINT8> Stored;           // disabled devices as index with the high byte set
    std::vector<UINT8> Working;          // the same groups with the markers kept
    std::vector<UINT16> DisabledDevices; // BBS indexes, in the order they were found
};
// Nothing when a group of the working value is damaged. Group options get their new offsets.
std::optional<SAVED_LEGACY_ORDER> BuildSavedLegacyOrder(std::span<const UINT16> bootOrder,
                                                        std::span<const UINT8> working, UINT16 marker);

// Finds each legacy group option's group in LegacyDevOrder again from the legacy BIOS's
// devices: re-enables devices the user did not disable, puts disabled ones last, names the
// devices, and drops from BootOrder a legacy option that no group is left for. Nothing is
// written when a group is damaged; nothing happens without a legacy BIOS.
void BuildLegacyDeviceGroups();

// The working LegacyDevOrder that loading defaults gives: for each legacy group option, in
// BootOrder order, the first default group of its type that holds its first device; the
// options get their new offsets. Nothing when a default group is damaged or there is no
// legacy BIOS.
std::optional<std::vector<UINT8>> BuildDefaultLegacyDevOrder(std::span<const UINT8> defaults);

// BBS priorities before a boot: every group of the order's legacy options (or the option's
// alone, with an empty order), in that order, takes consecutive priorities from 0.
EFI_STATUS PrioritizeLegacyBootOptions(const BOOT_OPTION& option, std::span<const UINT16> order);
// Priorities from firstPriority on, for the groups in BootOrder order; entries that already
// have one keep it.
EFI_STATUS SetBbsPrioritiesFromBootOrder(UINT16 firstPriority);
// A one-time boot of one device of a group: that device alone gets priority 0.
EFI_STATUS SelectSingleBootDevice(const BOOT_OPTION& option, UINTN deviceIndex);
