// The edited forms of BootOrder and DriverOrder in the working cache: an option that is
// neither active nor hidden shows as the "Disabled" marker, so the order controls list it as
// disabled. A priority slot's edit becomes a whole new order here; turning edited orders back
// into stored ones belongs to saving.
#include <algorithm>
#include <cstring>

#include "engine/library/pool.h"
#include "engine/variables/upcalls.h"
#include "engine/variables/variable_cache.h"
#include "pool_buffer.h"
#include "post/boot/boot_options.h"
#include "post/boot/legacy_groups.h"

namespace {

// Why there is no copy of a working order: none is held (the edit is written as given), or no
// memory for the copy (the edit is refused: written as given it would stand in the whole order).
EFI_STATUS MissingCopyStatus(UINT32 index)
{
    const bool held = gVariableCache != nullptr && index < gVariableCacheCount && gVariableCache[index].Size != 0 &&
                      gVariableCache[index].Buffer != nullptr;
    return held ? EFI_OUT_OF_RESOURCES : EFI_UNSUPPORTED;
}

void MarkDisabled(std::span<const BOOT_OPTION> options, UINT16 marker, UINT16* order, UINTN count)
{
    if (order == nullptr) {
        return;
    }
    for (UINTN i = 0; i < count; ++i) {
        const auto found = std::find_if(options.begin(), options.end(),
                                        [&](const BOOT_OPTION& option) { return option.Number == order[i]; });
        if (found != options.end() && (found->Attributes & (LOAD_OPTION_ACTIVE | LOAD_OPTION_HIDDEN)) == 0) {
            order[i] = marker;
        }
    }
}

// The whole order after one priority slot's edit, from the working entry.
EFI_STATUS ReorderWorkingOrder(UINT32 index, UINT16 marker, UINTN* offset, UINTN* size, const void* value,
                               void** translated)
{
    if (offset == nullptr || size == nullptr || value == nullptr || translated == nullptr || *size != sizeof(UINT16)) {
        return EFI_UNSUPPORTED; // a whole value, not a slot's edit
    }
    UINTN cachedSize = 0;
    CPoolBuffer<UINT8> cached(static_cast<UINT8*>(CopyWorkingCacheEntry(index, &cachedSize)));
    if (!cached) {
        return MissingCopyStatus(index);
    }
    std::vector<UINT16> order = ReadStoredOrder({cached.Get(), size_t(cachedSize)});
    UINT16 number = 0;
    std::memcpy(&number, value, sizeof(number));
    EditOrderSlot(order, *offset / sizeof(UINT16), number, marker);
    const std::vector<UINT8> bytes = StoredOrderBytes(order);
    // The cached size stays: a trailing odd byte is kept as it was.
    std::memcpy(cached.Get(), bytes.data(), bytes.size());
    *translated = cached.Release();
    *offset = 0;
    *size = cachedSize;
    return EFI_SUCCESS;
}

} // namespace

void EditOrderSlot(std::vector<UINT16>& order, size_t slot, UINT16 value, UINT16 marker)
{
    if (slot >= order.size() || order[slot] == value) {
        return;
    }
    const UINT16 old = order[slot];
    const auto held = std::find(order.begin(), order.end(), value);
    if (value == marker) {
        order.erase(order.begin() + std::ptrdiff_t(slot));
        order.push_back(marker);
    } else if (old == marker) {
        if (held == order.end()) {
            *std::find(order.begin(), order.end(), marker) = value;
        } else {
            // The option leaves its place and the ones after it close up to the first marker.
            auto firstMarker = std::find(held, order.end(), marker);
            std::rotate(held, held + 1, firstMarker);
            *(firstMarker - 1) = value;
        }
    } else {
        order[slot] = value;
        if (held != order.end()) {
            *held = old;
        }
    }
}

void MarkDisabledBootOrderEntries(UINT16* order, UINTN count)
{
    MarkDisabled(gBootOptions, gDisabledBootMarker, order, count);
}

void MarkDisabledDriverOrderEntries(UINT16* order, UINTN count)
{
    MarkDisabled(gDriverOptions, gDisabledDriverMarker, order, count);
}

UINT16 DisabledBootMarker()
{
    return gDisabledBootMarker;
}

EFI_STATUS ReorderBootOrderValue(UINTN* offset, UINTN* size, const void* value, void** translated)
{
    return ReorderWorkingOrder(VARIABLE_BOOT_ORDER, gDisabledBootMarker, offset, size, value, translated);
}
EFI_STATUS ReorderDriverOrderValue(UINTN* offset, UINTN* size, const void* value, void** translated)
{
    return ReorderWorkingOrder(VARIABLE_DRIVER_ORDER, gDisabledDriverMarker, offset, size, value, translated);
}
EFI_STATUS TranslateLegacyDevOrderValue(UINTN* offset, UINTN* size, const void* value, void** translated)
{
    const BOOT_OPTION* current = CurrentLegacyGroup();
    if (offset == nullptr || size == nullptr || value == nullptr || translated == nullptr || *size != sizeof(UINT16) ||
        current == nullptr) {
        return EFI_UNSUPPORTED;
    }
    UINTN cachedSize = 0;
    CPoolBuffer<UINT8> cached(static_cast<UINT8*>(CopyWorkingCacheEntry(VARIABLE_LEGACY_DEV_ORDER, &cachedSize)));
    if (!cached) {
        return MissingCopyStatus(VARIABLE_LEGACY_DEV_ORDER);
    }
    // The working value may hold the marker in any slot, so only the byte width bounds indexes.
    auto group = ReadLegacyGroupAt({cached.Get(), size_t(cachedSize)}, size_t(current->GroupOffset),
                                   size_t(LEGACY_ENTRY_INDEX_MASK) + 1);
    const size_t first = size_t(current->GroupOffset) + sizeof(LEGACY_GROUP_HEADER);
    // An edit outside the group's slots, or of a damaged group, leaves the value as it is:
    // written as given, it would land in another group's header or entries.
    if (group && *offset >= first) {
        const size_t slot = (*offset - first) / sizeof(UINT16);
        if (slot < std::min(group->Entries.size(), current->GroupDevices.size())) {
            UINT16 entry = 0;
            std::memcpy(&entry, value, sizeof(entry));
            EditOrderSlot(group->Entries, slot, entry, gDisabledBootMarker);
            const std::vector<UINT8> bytes = LegacyGroupBytes(*group);
            std::memcpy(cached.Get() + group->Offset, bytes.data(), bytes.size());
        }
    }
    *translated = cached.Release();
    *offset = 0;
    *size = cachedSize;
    return EFI_SUCCESS;
}
