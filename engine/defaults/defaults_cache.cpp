#include "engine/defaults/defaults_cache.h"

#include <cstring>

#include "engine/forms/conditions.h"
#include "engine/forms/formset_loading.h"
#include "engine/hooks/hooks.h"
#include "engine/library/nvram.h"
#include "engine/library/pool.h"
#include "engine/setup_data/setup_data.h"
#include "engine/strings/hii_strings.h"
#include "pool_buffer.h"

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
    // DefaultLegacyDevOrder needs the legacy BIOS's device table; without a compatibility
    // module entry 8 of the standard defaults stays empty.
    RunHook(HOOK_DEFAULTS_LOADED, nullptr);
    return EFI_SUCCESS;
}
