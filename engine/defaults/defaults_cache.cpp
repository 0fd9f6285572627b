#include "engine/defaults/defaults_cache.h"

#include <cstring>
#include <span>
#include <vector>

#include "engine/forms/conditions.h"
#include "engine/forms/form_parse.h"
#include "engine/forms/formset_loading.h"
#include "engine/hooks/hooks.h"
#include "engine/library/device_path.h"
#include "engine/library/nvram.h"
#include "engine/library/pool.h"
#include "engine/setup_data/setup_data.h"
#include "engine/strings/hii_strings.h"
#include "pool_buffer.h"
#include "vendor/legacy_bios.h"

namespace {

constexpr EFI_GUID kDefaultBootOrderGuid = {
    0x45CF35F6, 0x0D6E, 0x4D04, {0x85, 0x6A, 0x03, 0x70, 0xA5, 0xB1, 0x6F, 0x53}};
constexpr EFI_GUID kDefaultDriverOrderGuid = {
    0xDE788BED, 0xB6E2, 0x4290, {0xBD, 0xC8, 0x2A, 0xBB, 0x65, 0xD6, 0x21, 0x78}};
constexpr UINTN kPasswordBlocksEnd = 80;
constexpr UINT16 kNoOffset = 0xFFFF;

void ReleaseEntry(VARIABLE_CACHE_ENTRY& entry)
{
    (void)FreeAndClear(&entry.Buffer); // pool memory of our own
    entry.Size = 0;
}

// Fills both caches from storage.
void LoadStoredValues(UINT32 count)
{
    for (UINT32 index = 0; index < count; ++index) {
        UINTN size = 0;
        void* value = GetVariableByIndex(index, &size);
        if (size == 0) {
            (void)FreeAndClear(&value);
            continue;
        }
        if (value == nullptr) {
            value = AllocZeroedPool(size);
        }
        void* copy = value == nullptr ? nullptr : AllocZeroedPool(size);
        if (value == nullptr || copy == nullptr) {
            (void)FreeAndClear(&value);
            continue; // this index keeps no defaults
        }
        std::memcpy(copy, value, size);
        gStdDefaultsCache[index] = VARIABLE_CACHE_ENTRY{value, size};
        gMfgDefaultsCache[index] = VARIABLE_CACHE_ENTRY{copy, size};
    }
}

// The defaults that the parsed questions carry, at their offsets.
void LoadQuestionDefaults()
{
    const CFormTables* tables = GetFormTables();
    if (tables == nullptr) {
        return;
    }
    for (UINT16 page = 1; page < tables->PageCount(); ++page) {
        const PAGE_BUILD& built = *tables->Page(page);
        if (built.Header.HiiHandle == 0 || built.Header.HiiHandle == PAGE_HANDLE_REMOVING) {
            continue;
        }
        for (UINT32 offset : built.Controls) {
            const CONTROL_RECORD* control = tables->Control(offset);
            const UINT32 index = control->VariableIndex;
            if (control->DefaultWidthCopy == 0 || control->Opcode == 0 ||
                (control->Flags & CONTROL_FLAG_NO_STORAGE) != 0 || index == VARIABLE_LANGUAGE ||
                index == VARIABLE_BOOT_ORDER || index == VARIABLE_LEGACY_DEV_ORDER) {
                continue;
            }
            const UINT16 at = GetQuestionOffset(*tables, *control);
            if (at == kNoOffset) {
                continue;
            }
            const std::span<const UINT8> defaults = tables->ControlDefaults(offset);
            const UINTN width = control->DefaultWidthCopy;
            // The cache writes copy from the caller's bytes; the pool record stays unchanged.
            std::vector<UINT8> manufacturing(defaults.begin(), defaults.begin() + width);
            std::vector<UINT8> standard(defaults.begin() + width, defaults.begin() + 2 * width);
            (void)AccessVariableCache(true, gMfgDefaultsCache, gMfgDefaultsCacheCount, index, at, width,
                                      manufacturing.data()); // an entry that cannot grow keeps its bytes
            (void)AccessVariableCache(true, gStdDefaultsCache, gStdDefaultsCacheCount, index, at, width,
                                      standard.data());
        }
    }
}

void ApplyImage(const CHAR16* name, VARIABLE_CACHE_ENTRY* cache, UINT32 count)
{
    UINTN size = 0;
    CPoolBuffer<UINT8> image(static_cast<UINT8*>(ReadVariableAlloc(name, &DEFAULTS_IMAGE_GUID, nullptr, &size)));
    if (!image || size == 0) {
        return;
    }
    NVAR_STORE store;
    InitNvarStore(store, std::span<const UINT8>(image.Get(), size), 0);
    for (UINT32 index = 0; index < count; ++index) {
        ApplyNvarDefault(index, store, cache[index]);
    }
}

constexpr EFI_GUID kDefaultLegacyDevOrderGuid = {
    0x3C4EAD08, 0x45AE, 0x4315, {0x8D, 0x15, 0xA6, 0x0E, 0xAA, 0x8C, 0xAF, 0x69}};
constexpr EFI_GUID kLegacyDevOrderGuid = {0xA56074DB, 0x65FE, 0x45F7, {0xBD, 0x21, 0x2D, 0x2B, 0xDD, 0x8E, 0x96, 0x52}};
constexpr UINT32 kBbsTypeHardDisk = 2;
constexpr size_t kGroupHeaderSize = sizeof(UINT32) + sizeof(UINT16); // device type, length
constexpr UINT16 kMinGroupLength = sizeof(UINT16);                   // a group holds an entry
constexpr UINT8 kMessagingPath = 3;
constexpr UINT8 kUsbSubTypes[] = {5, 15, 16}; // USB, USB class, USB WWID

// One BBS group of a LegacyDevOrder value: where it starts and its length field.
struct LEGACY_GROUP {
    size_t At;
    UINT32 Type;
    UINT16 Length;
};

// The groups of a value, each checked to lie inside it with room for one entry; false for a
// value with a group that does not.
bool ReadLegacyGroups(std::span<const UINT8> value, std::vector<LEGACY_GROUP>& groups)
{
    for (size_t at = 0; at < value.size();) {
        LEGACY_GROUP group{at, 0, 0};
        if (value.size() - at < kGroupHeaderSize) {
            return false;
        }
        std::memcpy(&group.Type, value.data() + at, sizeof(group.Type));
        std::memcpy(&group.Length, value.data() + at + sizeof(group.Type), sizeof(group.Length));
        if (group.Length < kMinGroupLength || group.Length > value.size() - at - kGroupHeaderSize) {
            return false;
        }
        groups.push_back(group);
        at += kGroupHeaderSize + group.Length;
    }
    return true;
}

// Whether a hard-disk group's first entry is a USB device, by the BBS entry it names.
bool GroupIsUsb(std::span<const UINT8> value, const LEGACY_GROUP& group, const BBS_TABLE_ENTRY* table, UINT16 count,
                bool& usb)
{
    const UINT8 entry = value[group.At + kGroupHeaderSize]; // the low byte of the first entry
    if (entry >= count) {
        return false;
    }
    usb = IsUsbDevicePath(BbsEntryController(table[entry]));
    return true;
}

void TakeDefaultOrder(const CHAR16* name, const EFI_GUID& guid, UINT32 index)
{
    if (index >= gStdDefaultsCacheCount) {
        return;
    }
    UINTN size = 0;
    void* order = ReadVariableAlloc(name, &guid, nullptr, &size);
    if (order == nullptr || size == 0) {
        (void)FreeAndClear(&order);
        return;
    }
    ReleaseEntry(gStdDefaultsCache[index]);
    gStdDefaultsCache[index] = VARIABLE_CACHE_ENTRY{order, size};
}

} // namespace

void ApplyNvarDefault(UINT32 index, const NVAR_STORE& store, VARIABLE_CACHE_ENTRY& entry)
{
    const VARIABLE_RECORD* record = GetVariableRecord(index);
    if (record == nullptr) {
        return;
    }
    CHAR16 name[VARIABLE_NAME_MAX_CHARS + 1] = {};
    std::memcpy(name, record->Name, sizeof(CHAR16) * VARIABLE_NAME_MAX_CHARS);
    size_t size = 0;
    if (GetNvarVariable(store, name, &record->Guid, &size, nullptr) != EFI_BUFFER_TOO_SMALL || size == 0) {
        return;
    }
    CPoolBuffer<UINT8> found(static_cast<UINT8*>(AllocZeroedPool(size)));
    if (!found || EFI_ERROR(GetNvarVariable(store, name, &record->Guid, &size, found.Get()))) {
        return;
    }
    // The installed passwords are never replaced by an image: bytes 0-79 of the engine's
    // settings keep what the entry held (zeros where it held nothing).
    if (index == VARIABLE_ENGINE_SETTINGS) {
        for (UINTN i = 0; i < kPasswordBlocksEnd && i < size; ++i) {
            found[i] = (entry.Buffer != nullptr && i < entry.Size) ? static_cast<const UINT8*>(entry.Buffer)[i] : 0;
        }
    }
    if (entry.Size < size) {
        ReleaseEntry(entry);
        entry.Buffer = found.Release();
        entry.Size = size;
        return;
    }
    std::memcpy(entry.Buffer, found.Get(), size);
}

EFI_STATUS LoadNvramDefaults()
{
    FreeVariableCache(&gStdDefaultsCache, &gStdDefaultsCacheCount);
    FreeVariableCache(&gMfgDefaultsCache, &gMfgDefaultsCacheCount);
    const UINT32 count = GetVariableCount();
    gStdDefaultsCache = static_cast<VARIABLE_CACHE_ENTRY*>(AllocZeroedPool(sizeof(VARIABLE_CACHE_ENTRY) * count));
    gMfgDefaultsCache = static_cast<VARIABLE_CACHE_ENTRY*>(AllocZeroedPool(sizeof(VARIABLE_CACHE_ENTRY) * count));
    if (gStdDefaultsCache == nullptr || gMfgDefaultsCache == nullptr) {
        (void)FreeAndClear(&gStdDefaultsCache);
        (void)FreeAndClear(&gMfgDefaultsCache);
        gStdDefaultsCacheCount = gMfgDefaultsCacheCount = 0;
        return EFI_OUT_OF_RESOURCES;
    }
    gStdDefaultsCacheCount = gMfgDefaultsCacheCount = count;
    LoadStoredValues(count);
    LoadQuestionDefaults();
    ApplyImage(u"StdDefaults", gStdDefaultsCache, count);
    ApplyImage(u"MfgDefaults", gMfgDefaultsCache, count);
    return EFI_SUCCESS;
}

EFI_STATUS LoadDefaultCaches()
{
    const EFI_STATUS status = LoadNvramDefaults();
    if (EFI_ERROR(status)) {
        return status;
    }
    for (UINT32 index :
         {UINT32(VARIABLE_BOOT_ORDER), UINT32(VARIABLE_LEGACY_DEV_ORDER), UINT32(VARIABLE_DRIVER_ORDER)}) {
        if (index < gStdDefaultsCacheCount) {
            ReleaseEntry(gStdDefaultsCache[index]);
            ReleaseEntry(gMfgDefaultsCache[index]);
        }
    }
    // The language as stored now, kept zero-padded for a discard.
    (void)FreeAndClear(&gSetupData.LanguageCopy);
    UINTN size = 0;
    CPoolBuffer<CHAR8> language(static_cast<CHAR8*>(GetVariableByIndex(VARIABLE_LANGUAGE, &size)));
    gSetupData.LanguageCopy = static_cast<CHAR8*>(AllocZeroedPool(LANGUAGE_CODE_BUFFER_SIZE));
    gSetupData.LanguageCopySize = 0;
    if (gSetupData.LanguageCopy != nullptr && language) {
        gSetupData.LanguageCopySize = size < LANGUAGE_CODE_BUFFER_SIZE ? size : LANGUAGE_CODE_BUFFER_SIZE - 1;
        std::memcpy(gSetupData.LanguageCopy, language.Get(), gSetupData.LanguageCopySize);
    }
    TakeDefaultOrder(u"DefaultBootOrder", kDefaultBootOrderGuid, VARIABLE_BOOT_ORDER);
    TakeDefaultOrder(u"DefaultDriverOrder", kDefaultDriverOrderGuid, VARIABLE_DRIVER_ORDER);
    UINTN defaultSize = 0;
    CPoolBuffer<UINT8> legacyDefault(static_cast<UINT8*>(
        ReadVariableAlloc(u"DefaultLegacyDevOrder", &kDefaultLegacyDevOrderGuid, nullptr, &defaultSize)));
    if (legacyDefault && VARIABLE_LEGACY_DEV_ORDER < gStdDefaultsCacheCount) {
        void* merged = MergeDefaultLegacyDevOrder(legacyDefault.Get(), defaultSize);
        ReleaseEntry(gStdDefaultsCache[VARIABLE_LEGACY_DEV_ORDER]);
        gStdDefaultsCache[VARIABLE_LEGACY_DEV_ORDER] =
            VARIABLE_CACHE_ENTRY{merged, merged == nullptr ? 0 : defaultSize};
    }
    RunHook(HOOK_DEFAULTS_LOADED, nullptr);
    return EFI_SUCCESS;
}

bool IsUsbDevicePath(EFI_HANDLE handle)
{
    void* interface = nullptr;
    if (handle == nullptr || EFI_ERROR(gBS->HandleProtocol(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &interface))) {
        return false;
    }
    const auto* node = static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(interface);
    for (UINTN walked = 0; walked < DEVICE_PATH_MAX_SIZE && !IsDevicePathEndNode(node);) {
        const UINT16 length = DevicePathNodeLength(node);
        if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
            return false; // no real node: the path ends here
        }
        if (node->Type == kMessagingPath) {
            for (UINT8 subType : kUsbSubTypes) {
                if (node->SubType == subType) {
                    return true;
                }
            }
        }
        walked += length;
        node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<const UINT8*>(node) + length);
    }
    return false;
}

void* MergeDefaultLegacyDevOrder(const void* defaults, UINTN size)
{
    void* interface = nullptr;
    if (defaults == nullptr || size == 0 ||
        EFI_ERROR(gBS->LocateProtocol(&LEGACY_BIOS_PROTOCOL_GUID, nullptr, &interface))) {
        return nullptr;
    }
    auto* bios = static_cast<LEGACY_BIOS_PROTOCOL*>(interface);
    UINT16 hddCount = 0;
    HDD_INFO* hdd = nullptr;
    UINT16 bbsCount = 0;
    BBS_TABLE_ENTRY* table = nullptr;
    if (EFI_ERROR(bios->GetBbsInfo(bios, &hddCount, &hdd, &bbsCount, &table)) || table == nullptr) {
        return nullptr;
    }
    UINTN currentSize = 0;
    CPoolBuffer<UINT8> current(
        static_cast<UINT8*>(ReadVariableAlloc(u"LegacyDevOrder", &kLegacyDevOrderGuid, nullptr, &currentSize)));
    if (!current || currentSize != size) {
        return nullptr;
    }
    const std::span<const UINT8> now(current.Get(), currentSize);
    const std::span<const UINT8> fallback(static_cast<const UINT8*>(defaults), size);
    std::vector<LEGACY_GROUP> nowGroups;
    std::vector<LEGACY_GROUP> defaultGroups;
    if (!ReadLegacyGroups(now, nowGroups) || !ReadLegacyGroups(fallback, defaultGroups)) {
        return nullptr; // a damaged value is merged with nothing
    }
    auto* result = static_cast<UINT8*>(AllocZeroedPool(size));
    if (result == nullptr) {
        return nullptr;
    }
    // The default groups in the current order of groups; each default group is taken once.
    std::vector<bool> taken(defaultGroups.size(), false);
    size_t written = 0;
    bool fits = true;
    for (const LEGACY_GROUP& group : nowGroups) {
        for (size_t d = 0; d < defaultGroups.size() && fits; ++d) {
            const LEGACY_GROUP& candidate = defaultGroups[d];
            if (taken[d] || candidate.Type != group.Type) {
                continue;
            }
            if (group.Type == kBbsTypeHardDisk) {
                bool usbNow = false;
                bool usbDefault = false;
                if (!GroupIsUsb(now, group, table, bbsCount, usbNow) ||
                    !GroupIsUsb(fallback, candidate, table, bbsCount, usbDefault) || usbNow != usbDefault) {
                    continue;
                }
            }
            const size_t length = kGroupHeaderSize + candidate.Length;
            if (length > size - written) {
                fits = false; // it would pass the end: the current order stands instead
                break;
            }
            std::memcpy(result + written, fallback.data() + candidate.At, length);
            written += length;
            taken[d] = true;
            break;
        }
    }
    if (!fits || written != size) {
        std::memcpy(result, current.Get(), size);
    }
    return result;
}

EFI_STATUS LoadControlDefaults(VARIABLE_CACHE_ENTRY** cache, UINT32* count, UINT32 flags)
{
    if (cache == nullptr || count == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    const EFI_STATUS status = LoadVariableCache(cache, count);
    if (EFI_ERROR(status)) {
        return status;
    }
    const CFormTables* tables = GetFormTables();
    for (UINT16 page = 1; tables != nullptr && page < tables->PageCount(); ++page) {
        const PAGE_BUILD& built = *tables->Page(page);
        if (built.Header.HiiHandle == 0 || built.Header.HiiHandle == PAGE_HANDLE_REMOVING) {
            continue;
        }
        for (UINT32 offset : built.Controls) {
            const CONTROL_RECORD* control = tables->Control(offset);
            const UINT32 index = control == nullptr ? 0 : control->VariableIndex;
            if (control == nullptr || control->DefaultWidthCopy == 0 || control->Opcode == 0 ||
                (control->Flags & CONTROL_FLAG_NO_STORAGE) != 0 ||
                IsDirectNvramVariable(index, GetVariableRecord(index))) {
                continue;
            }
            const UINT16 at = GetQuestionOffset(*tables, *control);
            const UINTN width = control->DefaultWidthCopy;
            const std::span<const UINT8> defaults = tables->ControlDefaults(offset);
            const size_t from = (flags & CONTROL_DEFAULTS_MANUFACTURING) != 0 ? 0 : width;
            if (at == kNoOffset || defaults.size() < from + width) {
                continue;
            }
            std::vector<UINT8> value(defaults.begin() + from, defaults.begin() + from + width);
            (void)AccessVariableCache(true, *cache, *count, index, at, width, value.data()); // an entry that
                                                                                             // cannot grow stays
        }
    }
    return EFI_SUCCESS;
}
