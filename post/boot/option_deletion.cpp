#include "post/boot/option_deletion.h"

#include <algorithm>
#include <vector>

#include "efi_globals.h"
#include "engine/library/nvram.h"
#include "engine/variables/variable_cache.h"
#include "post/boot/boot_menu.h"
#include "post/boot/boot_options.h"
#include "vendor/post_services.h"

namespace {

struct DELETED_OPTION {
    BOOT_OPTION Option;
    size_t Position; // in its list when it was deleted
};

std::vector<DELETED_OPTION> gDeletedBootOptions;
std::vector<DELETED_OPTION> gDeletedDriverOptions;

constexpr UINT8 BOX_KIND_OK = 1;

struct OPTION_LIST {
    std::vector<BOOT_OPTION>& Options;
    std::vector<DELETED_OPTION>& Deleted;
    UINT32 OrderIndex;
    UINT32 CountIndex;
    const CHAR16* Notice;
    const char16_t* Prefix;
};

OPTION_LIST BootList()
{
    return {gBootOptions,
            gDeletedBootOptions,
            VARIABLE_BOOT_ORDER,
            VARIABLE_BOOT_OPTION_COUNT,
            u"Boot Option Deleted Successfully",
            u"Boot"};
}
OPTION_LIST DriverList()
{
    return {gDriverOptions,
            gDeletedDriverOptions,
            VARIABLE_DRIVER_ORDER,
            VARIABLE_DRIVER_OPTION_COUNT,
            u"Driver Deleted Successfully",
            u"Driver"};
}

// The working order without the number.
EFI_STATUS DropFromWorkingOrder(UINT32 index, UINT16 number)
{
    UINTN size = 0;
    void* copy = CopyWorkingCacheEntry(index, &size);
    if (copy == nullptr) {
        return EFI_SUCCESS; // no order to edit
    }
    std::vector<UINT16> order = ReadStoredOrder({static_cast<const UINT8*>(copy), size_t(size)});
    gBS->FreePool(copy);
    order.erase(std::remove(order.begin(), order.end(), number), order.end());
    const std::vector<UINT8> bytes = StoredOrderBytes(order);
    VARIABLE_CACHE_ENTRY& entry = gVariableCache[index];
    std::fill_n(static_cast<UINT8*>(entry.Buffer), size_t(entry.Size), UINT8(0));
    std::copy(bytes.begin(), bytes.end(), static_cast<UINT8*>(entry.Buffer));
    entry.Size = bytes.size();
    return EFI_SUCCESS;
}

bool DeleteOption(const OPTION_LIST& list, UINT16 number)
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&ZUL_POST_SERVICES_PROTOCOL_GUID, nullptr, &interface))) {
        return false;
    }
    const auto found = std::find_if(list.Options.begin(), list.Options.end(),
                                    [&](const BOOT_OPTION& option) { return option.Number == number; });
    if (found == list.Options.end() || !found->GroupDevices.empty()) {
        return false;
    }
    list.Deleted.push_back({*found, size_t(found - list.Options.begin())});
    list.Options.erase(found);
    (void)DropFromWorkingOrder(list.OrderIndex, number);

    const UINT16 count = UINT16(list.Options.size());
    EFI_STATUS status = WriteCacheValue(list.CountIndex, 0, sizeof(count), &count);
    if (!EFI_ERROR(status) && list.CountIndex == VARIABLE_BOOT_OPTION_COUNT) {
        const UINT16 menuCount = CountBootMenuEntries();
        status = WriteCacheValue(VARIABLE_BOOT_MENU_COUNT, 0, sizeof(menuCount), &menuCount);
    }
    if (!EFI_ERROR(status)) {
        auto* services = static_cast<ZUL_POST_SERVICES_PROTOCOL*>(interface);
        UINT8 selection = 0;
        (void)services->ShowPostMessageBox(u"SUCCESS", list.Notice, BOX_KIND_OK, &selection); // a notice only
    }
    return true;
}

std::u16string OptionName(const char16_t* prefix, UINT16 number)
{
    static constexpr char16_t DIGITS[] = u"0123456789ABCDEF";
    std::u16string name(prefix);
    for (int shift = 12; shift >= 0; shift -= 4) {
        name.push_back(DIGITS[(number >> shift) & 0xF]);
    }
    return name;
}

EFI_STATUS StoreDeletions(const OPTION_LIST& list)
{
    EFI_STATUS first = EFI_SUCCESS;
    std::vector<DELETED_OPTION> kept;
    for (const DELETED_OPTION& deleted : list.Deleted) {
        const std::u16string name = OptionName(list.Prefix, deleted.Option.Number);
        const EFI_STATUS status =
            gRT->SetVariable(reinterpret_cast<const CHAR16*>(name.c_str()), &EFI_GLOBAL_VARIABLE_GUID, 0, 0, nullptr);
        if (EFI_ERROR(status) && status != EFI_NOT_FOUND) {
            if (!EFI_ERROR(first)) {
                first = status;
            }
            kept.push_back(deleted); // still deleted in setup; the next save tries again
        }
    }
    list.Deleted = std::move(kept);
    return first;
}

void Restore(const OPTION_LIST& list)
{
    // Put back in reverse order of deletion, so that each former position is valid again.
    for (auto it = list.Deleted.rbegin(); it != list.Deleted.rend(); ++it) {
        const size_t position = std::min(it->Position, list.Options.size());
        list.Options.insert(list.Options.begin() + std::ptrdiff_t(position), it->Option);
    }
    list.Deleted.clear();
}

} // namespace

void DeleteBootOption(UINT16 number)
{
    (void)DeleteOption(BootList(), number);
}

void DeleteDriverOption(UINT16 number)
{
    if (!gDriverOptions.empty()) {
        (void)DeleteOption(DriverList(), number);
    }
}

EFI_STATUS StoreOptionDeletions()
{
    const EFI_STATUS boot = StoreDeletions(BootList());
    const EFI_STATUS driver = StoreDeletions(DriverList());
    return EFI_ERROR(boot) ? boot : driver;
}

void RestoreDeletedOptions()
{
    Restore(BootList());
    Restore(DriverList());
}
