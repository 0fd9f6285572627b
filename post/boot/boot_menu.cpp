#include "post/boot/boot_menu.h"

#include <vector>

#include "efi_globals.h"
#include "engine/hooks/hooks.h"
#include "engine/library/nvram.h"
#include "engine/library/pool.h"
#include "engine/variables/variable_cache.h"
#include "post/boot/boot_flow.h"
#include "post/boot/boot_options.h"
#include "post/boot/device_path_nodes.h"
#include "post/boot/launch.h"
#include "post/boot/legacy_groups.h"

BOOT_MENU_ENTRY* gBootMenuList = nullptr;
UINT32 gBootMenuCount = 0;
UINT16 gBootMenuSelection = 0;

namespace {

inline constexpr EFI_GUID LOAD_OPTION_IN_PROGRESS_GUID = {
    0xC8AC3A9A, 0x3AEA, 0x4526, {0xA2, 0xA3, 0xB5, 0x7E, 0x7F, 0x68, 0xC3, 0x7E}};
inline constexpr CHAR16 BOOT_CURRENT_NAME[] = u"BootCurrent";
inline constexpr CHAR16 BOOT_ORDER_NAME[] = u"BootOrder";

// A menu entry: its option, and the device of a legacy group it stands for.
struct MENU_POSITION {
    const BOOT_OPTION* Option;
    size_t Device; // legacy groups only
};

size_t EntriesOf(const BOOT_OPTION& option)
{
    return IsLegacyDevicePath(option.FilePaths) ? option.GroupDevices.size() : 1;
}

// The options in the order the menu lists them. In BootOrder order, options that the cached
// order lacks follow from the first "Disabled" marker on, in option order.
std::vector<const BOOT_OPTION*> OptionsInOrder(UINT8 order)
{
    std::vector<const BOOT_OPTION*> options;
    if (order == MENU_IN_OPTION_ORDER) {
        for (const BOOT_OPTION& option : gBootOptions) {
            options.push_back(&option);
        }
        return options;
    }
    UINTN size = 0;
    void* cached = ReadVariableCachedFirst(VARIABLE_BOOT_ORDER, &size);
    const std::vector<UINT16> stored =
        ReadStoredOrder({static_cast<const UINT8*>(cached), cached == nullptr ? 0 : size});
    (void)FreeAndClear(&cached);
    for (UINT16 number : stored) {
        if (number == gDisabledBootMarker) {
            break;
        }
        const BOOT_OPTION* option = FindBootOption(number);
        if (option == nullptr) {
            break;
        }
        options.push_back(option);
    }
    for (const BOOT_OPTION& option : gBootOptions) {
        bool listed = false;
        for (const BOOT_OPTION* present : options) {
            listed = listed || present == &option;
        }
        if (!listed) {
            options.push_back(&option);
        }
    }
    return options;
}

std::optional<MENU_POSITION> FindEntry(UINT32 index, UINT8 order)
{
    size_t first = 0;
    for (const BOOT_OPTION* option : OptionsInOrder(order)) {
        const size_t count = EntriesOf(*option);
        if (index < first + count) {
            return MENU_POSITION{option, index - first};
        }
        first += count;
    }
    return std::nullopt;
}

bool InStoredOrder(UINT16 number)
{
    const std::vector<UINT16> order = ReadStoredOrder(ReadGlobalVariable(BOOT_ORDER_NAME));
    for (size_t i = 0; i < order.size() && i < gBootOptions.size(); ++i) {
        if (order[i] == number) {
            return true;
        }
    }
    return false;
}

} // namespace

UINT16 CountBootMenuEntries()
{
    size_t count = 0;
    for (const BOOT_OPTION& option : gBootOptions) {
        count += EntriesOf(option);
    }
    return count > 0xFFFF ? 0xFFFF : UINT16(count);
}

const CHAR16* GetBootMenuEntryName(UINT32 index, UINT32, UINT8 order)
{
    const auto entry = FindEntry(index, order);
    if (!entry) {
        return nullptr;
    }
    if (IsLegacyDevicePath(entry->Option->FilePaths)) {
        return entry->Option->GroupDevices[entry->Device].Name.c_str();
    }
    return entry->Option->Description.c_str();
}

UINT8 IsBootMenuEntryDisabled(UINT32 index, UINT32, UINT8 order, UINT8 checkOrder)
{
    const auto entry = FindEntry(index, order);
    if (!entry) {
        return 0;
    }
    const bool disabled = checkOrder != 0 ? !InStoredOrder(entry->Option->Number) : !entry->Option->Active();
    return disabled ? 1 : 0;
}

EFI_STATUS LaunchBootMenuEntry(UINT32 index, UINT32)
{
    RunHook(HOOK_BOOT_OVERRIDE, EmptyMethod);
    if (gBootOptions.empty()) {
        return EFI_NOT_FOUND;
    }
    const auto entry = FindEntry(index, MENU_IN_OPTION_ORDER);
    if (!entry) {
        return EFI_OUT_OF_RESOURCES;
    }
    // A device of a legacy group is booted alone: the legacy BIOS takes the first priority.
    if (IsLegacyDevicePath(entry->Option->FilePaths) &&
        EFI_ERROR(SelectSingleBootDevice(*entry->Option, entry->Device))) {
        return EFI_UNSUPPORTED;
    }
    const UINT16 number = entry->Option->Number;
    (void)gRT->SetVariable(BOOT_CURRENT_NAME, &EFI_GLOBAL_VARIABLE_GUID,
                           EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, sizeof(number), &number);
    EFI_HANDLE marker = nullptr;
    const EFI_STATUS installed =
        gBS->InstallProtocolInterface(&marker, &LOAD_OPTION_IN_PROGRESS_GUID, EFI_NATIVE_INTERFACE, nullptr);
    const EFI_STATUS status = LaunchBootOption(entry->Option->FilePaths, entry->Option->OptionalData, true);
    if (!EFI_ERROR(installed)) {
        (void)gBS->UninstallProtocolInterface(marker, &LOAD_OPTION_IN_PROGRESS_GUID, nullptr);
    }
    (void)gRT->SetVariable(BOOT_CURRENT_NAME, &EFI_GLOBAL_VARIABLE_GUID, 0, 0, nullptr);
    return status;
}

EFI_STATUS LoadBootMenuList()
{
    const EFI_STATUS status = RebuildVariableCache(gStdDefaultsCache, gStdDefaultsCacheCount);
    if (EFI_ERROR(status)) {
        return status;
    }
    // The list is built from the options themselves: a count that failed to store cannot
    // invent entries or hide real ones.
    const UINT16 count = CountBootMenuEntries();
    (void)FreeAndClear(&gBootMenuList);
    gBootMenuCount = 0;
    if (count != 0) {
        gBootMenuList = static_cast<BOOT_MENU_ENTRY*>(AllocZeroedPool(sizeof(BOOT_MENU_ENTRY) * count));
        if (gBootMenuList == nullptr) {
            return EFI_OUT_OF_RESOURCES;
        }
        for (UINT32 i = 0; i < count; ++i) {
            gBootMenuList[i] = {GetBootMenuEntryName(i, 0, MENU_IN_OPTION_ORDER), i};
        }
        gBootMenuCount = count;
    }
    return status;
}

EFI_STATUS BootSelectedMenuEntry()
{
    if (gEnterSetupRequested == 1) {
        return EFI_SUCCESS;
    }
    (void)LaunchBootMenuEntry(gBootMenuSelection, 0);
    // The chosen entry came back: the other enabled entries are tried in menu order.
    for (UINT32 i = 0; i < gBootMenuCount; ++i) {
        if (i != gBootMenuSelection && IsBootMenuEntryDisabled(i, 0, MENU_IN_OPTION_ORDER, 0) == 0) {
            (void)LaunchBootMenuEntry(i, 0);
        }
    }
    return EFI_SUCCESS;
}
