#include "engine/variables/variable_cache.h"

#include <cstring>

#include "efi_globals.h"
#include "engine/hooks/hooks.h"
#include "engine/library/nvram.h"
#include "engine/library/pool.h"
#include "engine/setup_data/setup_data.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/upcalls.h"
#include "post/post_state.h"

VARIABLE_CACHE_ENTRY* gVariableCache = nullptr;
VARIABLE_CACHE_ENTRY* gAsReadVariableCache = nullptr;
VARIABLE_CACHE_ENTRY* gStdDefaultsCache = nullptr;
VARIABLE_CACHE_ENTRY* gMfgDefaultsCache = nullptr;
VARIABLE_CACHE_ENTRY* gSetupEntryCache = nullptr;
UINT32 gVariableCacheCount = 0;
UINT32 gAsReadVariableCacheCount = 0;
UINT32 gStdDefaultsCacheCount = 0;
UINT32 gMfgDefaultsCacheCount = 0;
UINT32 gSetupEntryCacheCount = 0;
UINT8 gValuesModified = 0;
UINT8 gResetRequired = 0;

namespace {

struct INDEX_RANGE {
    UINT32 First;
    UINT32 Last;
};

// Engine variables kept in NVRAM whatever their record says.
constexpr INDEX_RANGE NVRAM_INDEXES[] = {{1, 15}, {22, 25}, {47, 54}};
// Engine variables whose writes are the engine's own bookkeeping, not a user's change.
constexpr INDEX_RANGE INTERNAL_INDEXES[] = {{4, 4}, {9, 15}, {17, 20}, {22, 22}, {24, 30}};

constexpr UINT32 DEFAULT_NVRAM_ATTRIBUTES = EFI_VARIABLE_NV_BS_RT;
// Index 18's first two bytes are taken fresh from storage whenever the working cache is built.
constexpr UINTN FRESH_PREFIX_SIZE = 2;

// One group of a LegacyDevOrder value: UINT32 device type, UINT16 length, entries.
constexpr UINTN LEGACY_GROUP_HEADER_SIZE = 6;
constexpr UINTN LEGACY_GROUP_LENGTH_AT = 4;
constexpr UINT16 LEGACY_ENTRY_DISABLED_BITS = 0xFF00;

template <size_t N>
bool InRanges(const INDEX_RANGE (&ranges)[N], UINT32 index)
{
    for (const INDEX_RANGE& range : ranges) {
        if (index >= range.First && index <= range.Last) {
            return true;
        }
    }
    return false;
}

// The record's name and GUID, copied out of the (possibly unaligned) table.
struct VARIABLE_KEY {
    CHAR16 Name[VARIABLE_NAME_MAX_CHARS + 1];
    EFI_GUID Guid;
};

VARIABLE_KEY KeyOf(const VARIABLE_RECORD* record)
{
    VARIABLE_KEY key{};
    std::memcpy(key.Name, record->Name, sizeof(record->Name));
    key.Name[VARIABLE_NAME_MAX_CHARS] = 0;
    std::memcpy(&key.Guid, &record->Guid, sizeof(key.Guid));
    return key;
}

void* CopyBytes(const void* source, UINTN size)
{
    void* copy = AllocZeroedPool(size);
    if (copy != nullptr && size != 0) {
        std::memcpy(copy, source, size);
    }
    return copy;
}

void ReplaceEntry(VARIABLE_CACHE_ENTRY* entry, void* buffer, UINTN size)
{
    (void)FreeAndClear(&entry->Buffer);
    entry->Buffer = buffer;
    entry->Size = size;
}

// Replaces each entry of a LegacyDevOrder value whose high byte is set by the disabled marker.
void MarkDisabledLegacyEntries(UINT8* value, UINTN size)
{
    const UINT16 marker = DisabledBootMarker();
    UINTN at = 0;
    while (at + LEGACY_GROUP_HEADER_SIZE <= size) {
        UINT16 length = 0;
        std::memcpy(&length, value + at + LEGACY_GROUP_LENGTH_AT, sizeof(length));
        // The length counts itself and the entries; a group must end inside the value.
        if (length < sizeof(UINT16) || at + sizeof(UINT32) + length > size) {
            return;
        }
        const UINTN entries = length / sizeof(UINT16) - 1;
        for (UINTN e = 0; e < entries; ++e) {
            const UINTN entryAt = at + LEGACY_GROUP_HEADER_SIZE + e * sizeof(UINT16);
            UINT16 entry = 0;
            std::memcpy(&entry, value + entryAt, sizeof(entry));
            if ((entry & LEGACY_ENTRY_DISABLED_BITS) != 0) {
                std::memcpy(value + entryAt, &marker, sizeof(marker));
            }
        }
        at += UINTN(length) + sizeof(UINT32);
    }
}

void MarkDisabledEntries(UINT32 index, VARIABLE_CACHE_ENTRY* entry)
{
    if (entry->Buffer == nullptr || entry->Size == 0) {
        return;
    }
    auto* bytes = static_cast<UINT8*>(entry->Buffer);
    const UINTN count = entry->Size / sizeof(UINT16);
    if (index == VARIABLE_BOOT_ORDER || index == VARIABLE_DRIVER_ORDER) {
        // Pool buffers are 8-byte aligned, so the order can be edited as UINT16s.
        auto* order = reinterpret_cast<UINT16*>(bytes);
        if (index == VARIABLE_BOOT_ORDER) {
            MarkDisabledBootOrderEntries(order, count);
        } else {
            MarkDisabledDriverOrderEntries(order, count);
        }
    } else if (index == VARIABLE_LEGACY_DEV_ORDER) {
        MarkDisabledLegacyEntries(bytes, entry->Size);
    }
}

// A value of a variable whose working form is not its stored form that cannot be translated:
// a language position outside the list, or no memory for the translation. Written as given, it
// would stand in the stored form's place; whole order values are written as given on purpose.
bool IsRefusedTranslation(UINT32 index, EFI_STATUS translation)
{
    const bool translated = index == VARIABLE_LANGUAGE || index == VARIABLE_BOOT_ORDER ||
                            index == VARIABLE_LEGACY_DEV_ORDER || index == VARIABLE_DRIVER_ORDER;
    return translated && (index == VARIABLE_LANGUAGE || translation == EFI_OUT_OF_RESOURCES);
}

// Writes the value's stored form into the working cache: its translation where it has one (left in
// translated for the caller to free), else the value as given; storedSize is the size written.
EFI_STATUS StoreInWorkingCache(UINT32 index, UINTN offset, UINTN size, const void* value, void** translated,
                               UINTN& storedSize)
{
    UINTN storedOffset = offset;
    storedSize = size;
    const void* stored = value;
    const EFI_STATUS translation = TranslateValueForStorage(index, &storedOffset, &storedSize, value, translated);
    if (!EFI_ERROR(translation)) {
        stored = *translated;
    } else if (IsRefusedTranslation(index, translation)) {
        return translation;
    } else {
        storedOffset = offset;
        storedSize = size;
    }
    return AccessVariableCache(true, gVariableCache, gVariableCacheCount, index, storedOffset, storedSize,
                               const_cast<void*>(stored));
}

EFI_STATUS WriteWorkingCache(UINT32 index, UINTN offset, UINTN size, const void* value, void** translated)
{
    UINTN storedSize = 0;
    const EFI_STATUS status = StoreInWorkingCache(index, offset, size, value, translated, storedSize);
    if (!EFI_ERROR(status) && index == VARIABLE_LANGUAGE) {
        return SetVariableByIndex(VARIABLE_LANGUAGE, *translated, storedSize);
    }
    return status;
}

} // namespace

bool IsNvramVariable(UINT32 index)
{
    if (InRanges(NVRAM_INDEXES, index)) {
        return true;
    }
    const VARIABLE_RECORD* record = GetVariableRecord(index);
    return record != nullptr && (record->Flags & VARIABLE_FLAG_EFI_VARSTORE) != 0;
}

bool IsInternalVariableIndex(UINT32 index)
{
    return InRanges(INTERNAL_INDEXES, index);
}

void* GetVariableByIndex(UINT32 index, UINTN* size)
{
    UINTN ignored = 0;
    UINTN* outSize = size != nullptr ? size : &ignored;
    *outSize = 0;
    VARIABLE_RECORD* record = GetVariableRecord(index);
    if (record == nullptr) {
        return nullptr;
    }
    if ((record->Flags & VARIABLE_FLAG_MEMORY_ONLY) != 0) {
        if (gVariableCache == nullptr || index >= gVariableCacheCount || gVariableCache[index].Size == 0) {
            return nullptr;
        }
        *outSize = gVariableCache[index].Size;
        return CopyBytes(gVariableCache[index].Buffer, gVariableCache[index].Size);
    }
    if (IsNvramVariable(index)) {
        if (record->Attributes == 0) {
            record->Attributes = DEFAULT_NVRAM_ATTRIBUTES;
        }
        const VARIABLE_KEY key = KeyOf(record);
        UINT32 attributes = record->Attributes;
        void* buffer = ReadVariableAlloc(key.Name, &key.Guid, &attributes, outSize);
        if (buffer != nullptr) {
            record->Attributes = attributes;
        }
        return buffer;
    }
    *outSize = record->Size;
    void* buffer = ReadRoutedVariable(index, 0, outSize);
    if (buffer == nullptr) {
        *outSize = 0;
    }
    return buffer;
}

EFI_STATUS SetVariableByIndex(UINT32 index, const void* data, UINTN size)
{
    VARIABLE_RECORD* record = GetVariableRecord(index);
    if (data == nullptr || record == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if ((record->Flags & VARIABLE_FLAG_NEVER_STORED) == 0) {
        EFI_STATUS status = EFI_SUCCESS;
        if (IsNvramVariable(index)) {
            if (record->Attributes == 0) {
                record->Attributes = DEFAULT_NVRAM_ATTRIBUTES;
            }
            const VARIABLE_KEY key = KeyOf(record);
            status = gRT->SetVariable(key.Name, &key.Guid, record->Attributes, size, data);
        } else {
            status = WriteRoutedVariable(index, 0, size, data);
        }
        if (EFI_ERROR(status)) {
            return status;
        }
    }
    RefreshCacheEntry(index);
    return EFI_SUCCESS;
}

void* ReadVariableCachedFirst(UINT32 index, UINTN* size)
{
    UINTN copySize = 0;
    void* copy = CopyWorkingCacheEntry(index, &copySize);
    if (copy != nullptr) {
        if (size != nullptr) {
            *size = copySize;
        }
        return copy;
    }
    return GetVariableByIndex(index, size);
}

VARIABLE_RECORD* FindVariableByFixedVarStoreId(UINT32* index)
{
    const UINT32 count = GetVariableCount();
    for (UINT32 i = 0; i < count; ++i) {
        VARIABLE_RECORD* record = GetVariableRecord(i);
        if (record != nullptr && record->VarStoreId == VARSTORE_ID_FRONT_END) {
            if (index != nullptr) {
                *index = i;
            }
            return record;
        }
    }
    return nullptr;
}

EFI_STATUS AccessVariableCache(bool write, VARIABLE_CACHE_ENTRY* cache, UINT32 count, UINT32 index, UINTN offset,
                               UINTN size, void* buffer)
{
    if (cache == nullptr || index >= count || index >= GetVariableCount() || buffer == nullptr || size == 0 ||
        offset > ~UINTN(0) - size) {
        return EFI_INVALID_PARAMETER;
    }
    const UINTN end = offset + size;
    VARIABLE_CACHE_ENTRY* entry = &cache[index];
    if (write && entry->Buffer == nullptr) {
        entry->Buffer = AllocZeroedPool(end);
        if (entry->Buffer == nullptr) {
            return EFI_INVALID_PARAMETER;
        }
        entry->Size = end;
    }
    if (entry->Size == 0) {
        UINTN readSize = 0;
        void* read = GetVariableByIndex(index, &readSize);
        if (read == nullptr || readSize == 0) {
            (void)FreeAndClear(&read);
            return EFI_INVALID_PARAMETER;
        }
        ReplaceEntry(entry, read, readSize);
    }
    if (write && entry->Size < end) {
        void* grown = ReallocPool(entry->Buffer, entry->Size, end);
        if (grown == nullptr) {
            return EFI_INVALID_PARAMETER;
        }
        entry->Buffer = grown;
        entry->Size = end;
    }
    auto* bytes = static_cast<UINT8*>(entry->Buffer);
    if (write) {
        std::memcpy(bytes + offset, buffer, size);
        return EFI_SUCCESS;
    }
    std::memset(buffer, 0, size);
    if (offset >= entry->Size) {
        return EFI_SUCCESS;
    }
    const UINTN available = entry->Size - offset;
    std::memcpy(buffer, bytes + offset, available < size ? available : size);
    return EFI_SUCCESS;
}

void LanguageIndexOfValue(UINT32 index, UINTN size, void* buffer)
{
    if (index != VARIABLE_LANGUAGE || buffer == nullptr || gLanguageList == nullptr) {
        return;
    }
    UINTN valueSize = 0;
    auto* value = static_cast<CHAR8*>(CopyWorkingCacheEntry(index, &valueSize));
    if (value == nullptr) {
        return;
    }
    for (UINT32 position = 0; position < gLanguageCount; ++position) {
        const CHAR8* code = gLanguageList[position].Code;
        const UINTN codeSize = code != nullptr ? std::strlen(code) + 1 : 0;
        // The stored value is the code with its terminator, possibly zero-padded.
        if (codeSize != 0 && codeSize <= valueSize && std::memcmp(value, code, codeSize) == 0) {
            std::memset(buffer, 0, size);
            const UINT16 wide = UINT16(position);
            std::memcpy(buffer, &wide, size < sizeof(wide) ? size : sizeof(wide));
            break;
        }
    }
    (void)FreeAndClear(&value);
}

EFI_STATUS TranslateValueForStorage(UINT32 index, UINTN* offset, UINTN* size, const void* value, void** translated)
{
    if (offset == nullptr || size == nullptr || value == nullptr || translated == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *translated = nullptr;
    switch (index) {
    case VARIABLE_SETUP:
        return EFI_UNSUPPORTED;
    case VARIABLE_LANGUAGE: {
        UINT16 position = 0;
        std::memcpy(&position, value, *size < sizeof(position) ? *size : sizeof(position));
        if (gLanguageList == nullptr || position >= gLanguageCount || gLanguageList[position].Code == nullptr) {
            return EFI_INVALID_PARAMETER;
        }
        const CHAR8* code = gLanguageList[position].Code;
        const UINTN codeSize = std::strlen(code) + 1;
        *translated = CopyBytes(code, codeSize);
        if (*translated == nullptr) {
            return EFI_OUT_OF_RESOURCES;
        }
        *offset = 0;
        *size = codeSize;
        return EFI_SUCCESS;
    }
    case VARIABLE_BOOT_ORDER:
        return ReorderBootOrderValue(offset, size, value, translated);
    case VARIABLE_DRIVER_ORDER:
        return ReorderDriverOrderValue(offset, size, value, translated);
    case VARIABLE_LEGACY_DEV_ORDER:
        return TranslateLegacyDevOrderValue(offset, size, value, translated);
    default:
        return EFI_INVALID_PARAMETER;
    }
}

EFI_STATUS ReadCacheValue(UINT32 index, UINTN offset, UINTN size, void* buffer, UINT64 useDefaults)
{
    const bool fromDefaults = (useDefaults & 0xFF) != 0 || gVariableCache == nullptr;
    VARIABLE_CACHE_ENTRY* cache = fromDefaults ? gStdDefaultsCache : gVariableCache;
    const UINT32 count = fromDefaults ? gStdDefaultsCacheCount : gVariableCacheCount;
    const EFI_STATUS status = AccessVariableCache(false, cache, count, index, offset, size, buffer);
    LanguageIndexOfValue(index, size, buffer);
    return status;
}

EFI_STATUS WriteCacheValue(UINT32 index, UINTN offset, UINTN size, const void* value)
{
    void* translated = nullptr;
    const EFI_STATUS status = WriteWorkingCache(index, offset, size, value, &translated);
    (void)FreeAndClear(&translated);
    if (!EFI_ERROR(status) && !IsInternalVariableIndex(index)) {
        RunHook(HOOK_VALUE_CHANGED, EmptyMethod);
        gValuesModified = 1;
    }
    return status;
}

EFI_STATUS WriteCacheValueSilently(UINT32 index, UINTN offset, UINTN size, const void* value)
{
    void* translated = nullptr;
    UINTN storedSize = 0;
    const EFI_STATUS status = StoreInWorkingCache(index, offset, size, value, &translated, storedSize);
    (void)FreeAndClear(&translated);
    return status;
}

void* CopyWorkingCacheEntry(UINT32 index, UINTN* size)
{
    if (gVariableCache == nullptr || index >= gVariableCacheCount || gVariableCache[index].Size == 0 ||
        gVariableCache[index].Buffer == nullptr) {
        return nullptr;
    }
    const VARIABLE_CACHE_ENTRY& entry = gVariableCache[index];
    UINTN copySize = size != nullptr ? *size : 0;
    if (copySize == 0 || copySize > entry.Size) {
        copySize = entry.Size;
    }
    if (size != nullptr) {
        *size = copySize;
    }
    return CopyBytes(entry.Buffer, copySize);
}

void FreeVariableCache(VARIABLE_CACHE_ENTRY** cache, UINT32* count)
{
    if (cache == nullptr || *cache == nullptr) {
        return;
    }
    for (UINT32 i = 0; i < *count; ++i) {
        (void)FreeAndClear(&(*cache)[i].Buffer);
    }
    (void)FreeAndClear(cache);
    *count = 0;
}

void FreeAsReadCache()
{
    FreeVariableCache(&gAsReadVariableCache, &gAsReadVariableCacheCount);
}

EFI_STATUS LoadVariableCache(VARIABLE_CACHE_ENTRY** cache, UINT32* count)
{
    const UINT32 variableCount = GetVariableCount();
    if (cache == nullptr || count == nullptr || variableCount == 0) {
        return EFI_NOT_FOUND;
    }
    const bool rebuildAsRead = gAsReadVariableCache == nullptr || gAsReadVariableCacheCount != variableCount ||
                               gPostState <= POST_STATE_ENTERING_SETUP;
    if (rebuildAsRead) {
        FreeAsReadCache();
        gAsReadVariableCache =
            static_cast<VARIABLE_CACHE_ENTRY*>(AllocZeroedPool(variableCount * sizeof(VARIABLE_CACHE_ENTRY)));
        if (gAsReadVariableCache == nullptr) {
            return EFI_OUT_OF_RESOURCES;
        }
        gAsReadVariableCacheCount = variableCount;
        for (UINT32 i = 0; i < variableCount; ++i) {
            VARIABLE_CACHE_ENTRY& entry = gAsReadVariableCache[i];
            UINTN size = 0;
            entry.Buffer = GetVariableByIndex(i, &size);
            entry.Size = size;
            if (entry.Buffer == nullptr && size != 0) {
                entry.Buffer = AllocZeroedPool(size);
                entry.Size = entry.Buffer != nullptr ? size : 0;
            }
        }
    }
    // The new array is published at once, so the refresh of index 18 below reads through it.
    *cache = static_cast<VARIABLE_CACHE_ENTRY*>(AllocZeroedPool(variableCount * sizeof(VARIABLE_CACHE_ENTRY)));
    if (*cache == nullptr) {
        *count = 0;
        return EFI_OUT_OF_RESOURCES;
    }
    *count = variableCount;
    for (UINT32 i = 0; i < variableCount && i < gAsReadVariableCacheCount; ++i) {
        VARIABLE_CACHE_ENTRY& asRead = gAsReadVariableCache[i];
        if (asRead.Size == 0 || asRead.Buffer == nullptr) {
            continue;
        }
        if (i == VARIABLE_DYNAMIC_PAGE_COUNT && *cache == gVariableCache) {
            const UINTN prefix = asRead.Size < FRESH_PREFIX_SIZE ? asRead.Size : FRESH_PREFIX_SIZE;
            (void)ReadCacheValue(i, 0, prefix, asRead.Buffer, 0); // a missing variable keeps the bytes read
        }
        void* buffer = CopyBytes(asRead.Buffer, asRead.Size);
        if (buffer == nullptr) {
            return EFI_OUT_OF_RESOURCES;
        }
        // The refresh above may have filled the entry from storage; the copy replaces it.
        ReplaceEntry(&(*cache)[i], buffer, asRead.Size);
    }
    return EFI_SUCCESS;
}

EFI_STATUS RebuildVariableCache(const VARIABLE_CACHE_ENTRY* fallback, UINT32 fallbackCount)
{
    if (gVariableCache != nullptr) {
        FreeAsReadCache();
        FreeVariableCache(&gVariableCache, &gVariableCacheCount);
    }
    EFI_STATUS status = LoadVariableCache(&gVariableCache, &gVariableCacheCount);
    if (EFI_ERROR(status)) {
        return status;
    }
    for (UINT32 i = 0; i < gVariableCacheCount; ++i) {
        VARIABLE_CACHE_ENTRY& entry = gVariableCache[i];
        if (entry.Buffer == nullptr && fallback != nullptr && i < fallbackCount && fallback[i].Size != 0 &&
            fallback[i].Buffer != nullptr) {
            entry.Buffer = CopyBytes(fallback[i].Buffer, fallback[i].Size);
            if (entry.Buffer == nullptr) {
                status = EFI_OUT_OF_RESOURCES;
            } else {
                entry.Size = fallback[i].Size;
            }
        }
        MarkDisabledEntries(i, &entry);
    }
    return status;
}

void ReloadCacheEntry(VARIABLE_CACHE_ENTRY* entry, UINT32 index)
{
    if (entry == nullptr) {
        return;
    }
    UINTN size = 0;
    void* buffer = GetVariableByIndex(index, &size);
    if (buffer != nullptr) {
        ReplaceEntry(entry, buffer, size);
    }
}

void RefreshCacheEntry(UINT32 index)
{
    if (gVariableCache == nullptr && EFI_ERROR(RebuildVariableCache(nullptr, 0))) {
        return;
    }
    if (index < gVariableCacheCount) {
        ReloadCacheEntry(&gVariableCache[index], index);
    }
}
