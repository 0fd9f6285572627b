#include "gui/framework/front_end/front_end_start.h"

#include <cstring>

#include "board/info/board_info.h"
#include "efi_globals.h"
#include "engine/core/entry.h"
#include "engine/core/upcalls.h"
#include "engine/defaults/defaults_cache.h"
#include "engine/forms/formset_loading.h"
#include "engine/hooks/hooks.h"
#include "engine/library/lookups.h"
#include "engine/library/pool.h"
#include "engine/library/signal.h"
#include "engine/setup_data/setup_data.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/variable_cache.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "post/post_state.h"

namespace {

constexpr EFI_GUID BOARD_ITEM_CONTROL_GUID = {
    0x0024FD50, 0x3BC1, 0x436C, {0xBD, 0xDD, 0x2C, 0x92, 0x51, 0x5C, 0x12, 0x85}};
constexpr CHAR16 BOARD_ITEM_CONTROL_NAME[] = u"SIBoardItemControl";
constexpr UINTN BOARD_ITEM_CONTROL_SIZE = 35;
constexpr UINTN BOARD_ITEM_CONTROL_FLAG_OFFSET = 9;

} // namespace

UINT8 gBoardItemControlFlag = 0;

namespace {

constexpr EFI_GUID SETUP_ENTRY_EVENT_GROUP = {
    0x71202EEE, 0x5F53, 0x40D9, {0xAB, 0x3D, 0x9E, 0x0C, 0x26, 0xD9, 0x66, 0x57}};
// Software, boot-service driver, user setup.
constexpr UINT32 SETUP_ENTRY_PROGRESS_CODE = 0x03050007;
bool gSetupEntryAnnounced = false;

} // namespace

void PrepareSetupEntry()
{
    if (gSetupEntryAnnounced) {
        return;
    }
    gSetupEntryAnnounced = true;
    (void)SignalGuidEvent(&SETUP_ENTRY_EVENT_GROUP);
    RunHook(HOOK_CHECK_SETUP_PASSWORD, EmptyMethod);
    if (gPostState == POST_STATE_ENTERING_SETUP || gPostState == POST_STATE_SETUP_RUNNING) {
        void* graphics = nullptr;
        if (!EFI_ERROR(gBS->LocateProtocol(&EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, nullptr, &graphics))) {
            (void)SelectVideoMode(static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL*>(graphics));
        }
    }
    (void)SignalGuidEvent(&SETUP_ENTRY_EVENT_GROUP);
    (void)ReportStatus(EFI_PROGRESS_CODE, SETUP_ENTRY_PROGRESS_CODE);
}

void ReadBoardItemControlFlag()
{
    UINT8 record[BOARD_ITEM_CONTROL_SIZE] = {};
    UINTN size = sizeof(record);
    const EFI_STATUS status =
        gRT->GetVariable(BOARD_ITEM_CONTROL_NAME, &BOARD_ITEM_CONTROL_GUID, nullptr, &size, record);
    if (!EFI_ERROR(status) && size > BOARD_ITEM_CONTROL_FLAG_OFFSET) {
        gBoardItemControlFlag = record[BOARD_ITEM_CONTROL_FLAG_OFFSET];
    }
}

static_assert(ENTRY_LANGUAGE_SIZE <= LANGUAGE_CODE_BUFFER_SIZE);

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

// The language at entry, so that leaving without saving can put a changed language back.
CHAR8 gEntryLanguage[ENTRY_LANGUAGE_SIZE] = {};

void ClearFrontEndStore()
{
    UINT32 index = 0;
    if (FindVariableByFixedVarStoreId(&index) != nullptr) {
        const UINT16 cleared = 0;
        (void)WriteCacheValue(index, 0, sizeof(cleared), &cleared);
    }
}

EFI_STATUS StartSetupEngine()
{
    // Every entry starts from what the drivers publish and store now: setup is entered again after
    // a failed boot and by the form browser, and nothing of an earlier entry may carry over.
    gEntryLanguage[0] = 0;
    EFI_STATUS status = ParseAllFormsets();
    if (EFI_ERROR(status)) {
        return EndSetupEntry(status);
    }
    CallbackAllInteractiveControls(EFI_BROWSER_ACTION_FORM_OPEN);
    status = LoadDefaultCaches();
    if (!EFI_ERROR(status)) {
        status = RebuildVariableCache(gStdDefaultsCache, gStdDefaultsCacheCount);
    }
    if (EFI_ERROR(status)) {
        FreeAsReadCache();
        return EndSetupEntry(status);
    }
    CallbackAllInteractiveControls(EFI_BROWSER_ACTION_RETRIEVE);
    std::memcpy(gEntryLanguage, gCurrentLanguage, ENTRY_LANGUAGE_SIZE);
    FreeAsReadCache();
    RunHook(HOOK_FRONT_END_PAGES, EmptyMethod);
    RunHook(HOOK_FRONT_END_STARTED, EmptyMethod);
    // The board's data for the pages, once the hook has installed the setup extension protocol.
    InitBoardInfo();
    ClearFrontEndStore();
    // Taken after the front end's own writes, so that the review of changes sees only the user's.
    status = SnapshotSetupEntryCache();
    if (EFI_ERROR(status)) {
        return EndSetupEntry(status);
    }
    return EFI_SUCCESS;
}

EFI_STATUS EndSetupEntry(EFI_STATUS status)
{
    FreeVariableCache(&gSetupEntryCache, &gSetupEntryCacheCount);
    // The defaults belong to the entry too: the next one builds them again, so none is held between.
    FreeVariableCache(&gStdDefaultsCache, &gStdDefaultsCacheCount);
    FreeVariableCache(&gMfgDefaultsCache, &gMfgDefaultsCacheCount);
    (void)FreeAndClear(&gSetupData.LanguageCopy); // the language a discard puts back, taken with the defaults
    gSetupData.LanguageCopySize = 0;
    return EntryCleanup(status);
}
