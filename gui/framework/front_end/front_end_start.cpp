#include "gui/framework/front_end/front_end_start.h"

#include <cstring>

#include "engine/core/entry.h"
#include "engine/defaults/defaults_cache.h"
#include "engine/forms/formset_loading.h"
#include "engine/hooks/hooks.h"
#include "engine/library/pool.h"
#include "engine/variables/variable_cache.h"

EFI_STATUS SnapshotSetupEntryCache()
{
    FreeVariableCache(&gSetupEntryCache, &gSetupEntryCacheCount);
    if (gVariableCache == nullptr || gVariableCacheCount == 0) {
        return EFI_NOT_READY;
    }
    auto* snapshot =
        static_cast<VARIABLE_CACHE_ENTRY*>(AllocZeroedPool(sizeof(VARIABLE_CACHE_ENTRY) * gVariableCacheCount));
    if (snapshot == nullptr) {
        return EFI_OUT_OF_RESOURCES;
    }
    UINT32 count = gVariableCacheCount;
    for (UINT32 i = 0; i < count; ++i) {
        const VARIABLE_CACHE_ENTRY& working = gVariableCache[i];
        if (working.Buffer == nullptr || working.Size == 0) {
            continue;
        }
        snapshot[i].Buffer = AllocPool(static_cast<UINTN>(working.Size));
        if (snapshot[i].Buffer == nullptr) {
            FreeVariableCache(&snapshot, &count);
            return EFI_OUT_OF_RESOURCES;
        }
        std::memcpy(snapshot[i].Buffer, working.Buffer, static_cast<size_t>(working.Size));
        snapshot[i].Size = working.Size;
    }
    gSetupEntryCache = snapshot;
    gSetupEntryCacheCount = count;
    return EFI_SUCCESS;
}

EFI_STATUS PrepareSetupEntry()
{
    EFI_STATUS status = ParseAllFormsets();
    if (!EFI_ERROR(status)) {
        status = RebuildVariableCache(nullptr, 0);
    }
    if (!EFI_ERROR(status)) {
        status = LoadDefaultCaches();
    }
    if (!EFI_ERROR(status)) {
        status = SnapshotSetupEntryCache();
    }
    if (EFI_ERROR(status)) {
        return EndSetupEntry(status);
    }
    RunHook(HOOK_FRONT_END_PAGES, EmptyMethod);
    RunHook(HOOK_FRONT_END_STARTED, EmptyMethod);
    return EFI_SUCCESS;
}

EFI_STATUS EndSetupEntry(EFI_STATUS status)
{
    FreeVariableCache(&gSetupEntryCache, &gSetupEntryCacheCount);
    return EntryCleanup(status);
}
