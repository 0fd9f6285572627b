// The variable caches: the bytes of every engine variable, indexed by engine variable index
// (the position of its record in the current variable table). Controls edit the working
// cache; storage is written only when saving, except for the language, which is stored at once.
#pragma once

#include "uefi.h"

// One cached value. The arrays of these are handed to other drivers: keep the layout.
struct VARIABLE_CACHE_ENTRY {
    void* Buffer; // pool memory owned by the cache; NULL when the value is absent
    UINT64 Size;  // valid bytes in Buffer; 0 when absent
};
static_assert(sizeof(VARIABLE_CACHE_ENTRY) == 16);

// Engine variable indexes with a fixed meaning.
enum ENGINE_VARIABLE : UINT32 {
    VARIABLE_SETUP = 0,
    VARIABLE_LANGUAGE = 1,
    VARIABLE_POST_TIMEOUT = 2,
    VARIABLE_USER_DEFAULTS = 3,
    VARIABLE_ENGINE_SETTINGS = 5, // ZULVEYSetup: the two password blocks and the quiet-boot byte
    VARIABLE_HDD_SECURITY = 6,
    VARIABLE_BOOT_ORDER = 7,
    VARIABLE_LEGACY_DEV_ORDER = 8,
    VARIABLE_DYNAMIC_PAGE_COUNT = 18,
    VARIABLE_DRIVER_ORDER = 23,
};

extern VARIABLE_CACHE_ENTRY* gVariableCache;
extern VARIABLE_CACHE_ENTRY* gAsReadVariableCache;
extern VARIABLE_CACHE_ENTRY* gStdDefaultsCache;
extern VARIABLE_CACHE_ENTRY* gMfgDefaultsCache;
extern VARIABLE_CACHE_ENTRY* gSetupEntryCache;
// The number of entries each cache was built with.
extern UINT32 gVariableCacheCount;
extern UINT32 gAsReadVariableCacheCount;
extern UINT32 gStdDefaultsCacheCount;
extern UINT32 gMfgDefaultsCacheCount;
extern UINT32 gSetupEntryCacheCount;

// Set by a user's change; the exit prompts read it and the front end clears it.
extern UINT8 gValuesModified;
// A reset is needed when setup ends.
extern UINT8 gResetRequired;

// Where a record's value lives.
bool IsNvramVariable(UINT32 index);
// A write to these indexes is not a user's change.
bool IsInternalVariableIndex(UINT32 index);

// Storage by index. Buffers come from AllocZeroedPool and belong to the caller.
void* GetVariableByIndex(UINT32 index, UINTN* size);
EFI_STATUS SetVariableByIndex(UINT32 index, const void* data, UINTN size);
void* ReadVariableCachedFirst(UINT32 index, UINTN* size);
struct VARIABLE_RECORD;
VARIABLE_RECORD* FindVariableByFixedVarStoreId(UINT32* index);

// The one primitive behind every read and write of a cache of count entries.
EFI_STATUS AccessVariableCache(bool write, VARIABLE_CACHE_ENTRY* cache, UINT32 count, UINT32 index, UINTN offset,
                               UINTN size, void* buffer);

// Reads the working cache, or the standard defaults when the flag's low byte is set or no
// working cache exists.
EFI_STATUS ReadCacheValue(UINT32 index, UINTN offset, UINTN size, void* buffer, UINT64 useDefaults);
// A user's change: translated for storage, the language stored at once, the hook raised.
EFI_STATUS WriteCacheValue(UINT32 index, UINTN offset, UINTN size, const void* value);
// The engine's own adjustment: no language store, no hook, no modified flag.
EFI_STATUS WriteCacheValueSilently(UINT32 index, UINTN offset, UINTN size, const void* value);
// A copy of the working entry; *size 0 or larger than the entry means the whole entry.
void* CopyWorkingCacheEntry(UINT32 index, UINTN* size);

void LanguageIndexOfValue(UINT32 index, UINTN size, void* buffer);
EFI_STATUS TranslateValueForStorage(UINT32 index, UINTN* offset, UINTN* size, const void* value, void** translated);

// Cache life.
EFI_STATUS LoadVariableCache(VARIABLE_CACHE_ENTRY** cache, UINT32* count);
void FreeAsReadCache();
// Frees every buffer of a cache of count entries and the array, and clears the pointer.
void FreeVariableCache(VARIABLE_CACHE_ENTRY** cache, UINT32* count);
EFI_STATUS RebuildVariableCache(const VARIABLE_CACHE_ENTRY* fallback, UINT32 fallbackCount);
void ReloadCacheEntry(VARIABLE_CACHE_ENTRY* entry, UINT32 index);
void RefreshCacheEntry(UINT32 index);
