#include "engine/defaults/user_defaults.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "byte_reader.h"
#include "engine/core/upcalls.h"
#include "engine/defaults/defaults_cache.h"
#include "engine/forms/formset_loading.h"
#include "engine/hooks/hooks.h"
#include "engine/library/pool.h"
#include "engine/setup_data/setup_data.h"
#include "engine/variables/variable_cache.h"
#include "pool_buffer.h"

namespace {

constexpr UINT32 kLeftOut[] = {VARIABLE_USER_DEFAULTS, 4, VARIABLE_BOOT_ORDER, VARIABLE_LEGACY_DEV_ORDER, 11, 12};
constexpr UINTN kMaxSnapshotValue = 0xFFFF;

bool IsLeftOut(UINT32 index)
{
    for (UINT32 excluded : kLeftOut) {
        if (index == excluded) {
            return true;
        }
    }
    return false;
}

// The bytes of a variable that the snapshot never holds: [start, end) or an empty range.
void PasswordRange(UINT32 index, UINTN& start, UINTN& end)
{
    start = end = 0;
    if (index == VARIABLE_ENGINE_SETTINGS) {
        end = SNAPSHOT_PASSWORD_BLOCKS_END;
    } else if (index == VARIABLE_HDD_SECURITY) {
        start = SNAPSHOT_DRIVE_PASSWORDS_START;
        end = SNAPSHOT_DRIVE_PASSWORDS_END;
    }
}

bool SameNameAndGuid(const VARIABLE_RECORD& record, const SNAPSHOT_ENTRY_HEADER& entry)
{
    // The header is packed: its GUID is compared as bytes.
    return std::memcmp(&record.Guid, reinterpret_cast<const UINT8*>(&entry) + offsetof(SNAPSHOT_ENTRY_HEADER, Guid),
                       sizeof(EFI_GUID)) == 0 &&
           std::memcmp(record.Name, reinterpret_cast<const UINT8*>(&entry) + offsetof(SNAPSHOT_ENTRY_HEADER, Name),
                       sizeof(entry.Name)) == 0;
}

// Writes the value over the start of the working entry, keeping the password bytes.
void RestoreValue(UINT32 index, std::span<const UINT8> value)
{
    UINTN start = 0;
    UINTN end = 0;
    PasswordRange(index, start, end);
    std::vector<UINT8> bytes(value.begin(), value.end());
    if (end > start && start < bytes.size()) {
        std::vector<UINT8> current(bytes.size(), 0);
        (void)AccessVariableCache(false, gVariableCache, gVariableCacheCount, index, 0, current.size(),
                                  current.data()); // absent bytes read as zeros
        for (UINTN i = start; i < end && i < bytes.size(); ++i) {
            bytes[i] = current[i];
        }
    }
    (void)AccessVariableCache(true, gVariableCache, gVariableCacheCount, index, 0, bytes.size(),
                              bytes.data()); // a failed write leaves that entry as it was
}

} // namespace

std::vector<SNAPSHOT_ENTRY> ReadSnapshotEntries(std::span<const UINT8> snapshot)
{
    std::vector<SNAPSHOT_ENTRY> entries;
    CByteReader reader(snapshot);
    UINT32 count = 0;
    if (!reader.ReadU32(count)) {
        return entries;
    }
    for (UINT32 n = 0; n < count; ++n) {
        SNAPSHOT_ENTRY entry{};
        UINT16 size = 0;
        if (!reader.ReadInto(&entry.Header, sizeof(entry.Header)) ||
            !ReadU16At(snapshot, reader.Offset() - sizeof(entry.Header) + offsetof(SNAPSHOT_ENTRY_HEADER, Size),
                       size) ||
            !reader.ReadSpan(size, entry.Value)) {
            break; // the rest does not fit the snapshot: nothing of it is trusted
        }
        entries.push_back(entry);
    }
    return entries;
}

EFI_STATUS SaveSettingsSnapshot()
{
    if (gVariableCache == nullptr) {
        return EFI_NOT_READY;
    }
    std::vector<UINT8> snapshot(sizeof(UINT32), 0);
    UINT32 count = 0;
    for (UINT32 index = 0; index < gVariableCacheCount; ++index) {
        const VARIABLE_CACHE_ENTRY& entry = gVariableCache[index];
        const VARIABLE_RECORD* record = GetVariableRecord(index);
        if (IsLeftOut(index) || record == nullptr || entry.Size > kMaxSnapshotValue) {
            continue;
        }
        SNAPSHOT_ENTRY_HEADER header{};
        header.Index = index;
        header.Size = UINT16(entry.Size);
        std::memcpy(reinterpret_cast<UINT8*>(&header) + offsetof(SNAPSHOT_ENTRY_HEADER, Guid), &record->Guid,
                    sizeof(EFI_GUID));
        std::memcpy(reinterpret_cast<UINT8*>(&header) + offsetof(SNAPSHOT_ENTRY_HEADER, Name), record->Name,
                    sizeof(header.Name));
        const UINT8* h = reinterpret_cast<const UINT8*>(&header);
        snapshot.insert(snapshot.end(), h, h + sizeof(header));
        const size_t valueAt = snapshot.size();
        if (entry.Size != 0 && entry.Buffer != nullptr) {
            const UINT8* value = static_cast<const UINT8*>(entry.Buffer);
            snapshot.insert(snapshot.end(), value, value + entry.Size);
        } else {
            snapshot.resize(snapshot.size() + entry.Size, 0);
        }
        UINTN start = 0;
        UINTN end = 0;
        PasswordRange(index, start, end);
        for (UINTN i = start; i < end && i < entry.Size; ++i) {
            snapshot[valueAt + i] = 0;
        }
        ++count;
    }
    std::memcpy(snapshot.data(), &count, sizeof(count));
    return SetVariableByIndex(VARIABLE_USER_DEFAULTS, snapshot.data(), snapshot.size());
}

EFI_STATUS RestoreSettingsSnapshot()
{
    if (gVariableCache == nullptr || gVariableCacheCount <= VARIABLE_USER_DEFAULTS) {
        return EFI_NOT_READY;
    }
    const VARIABLE_CACHE_ENTRY& stored = gVariableCache[VARIABLE_USER_DEFAULTS];
    if (stored.Buffer == nullptr || stored.Size == 0) {
        return EFI_NOT_FOUND;
    }
    // A copy: restoring may grow entries of the same cache.
    const std::vector<UINT8> snapshot(static_cast<const UINT8*>(stored.Buffer),
                                      static_cast<const UINT8*>(stored.Buffer) + stored.Size);
    for (const SNAPSHOT_ENTRY& entry : ReadSnapshotEntries(snapshot)) {
        const SNAPSHOT_ENTRY_HEADER& header = entry.Header;
        if (header.Size == 0) {
            continue;
        }
        UINT32 target = UINT32(-1);
        const VARIABLE_RECORD* direct = header.Index < gVariableCacheCount ? GetVariableRecord(header.Index) : nullptr;
        if (direct != nullptr && gVariableCache[header.Index].Size == header.Size && SameNameAndGuid(*direct, header)) {
            target = header.Index;
        } else {
            for (UINT32 index = 0; index < gVariableCacheCount; ++index) {
                const VARIABLE_RECORD* record = GetVariableRecord(index);
                if (record != nullptr && record->Size == header.Size && SameNameAndGuid(*record, header)) {
                    target = index;
                    break;
                }
            }
        }
        if (target != UINT32(-1) && !IsLeftOut(target)) {
            RestoreValue(target, entry.Value);
        }
    }
    RunHook(HOOK_SETTINGS_RESTORED, nullptr);
    gResetRequired = 1;
    return EFI_SUCCESS;
}

namespace {

// Engine variable 5 in full: the two 40-byte password blocks and the boot-logo byte.
constexpr UINTN kEngineSettingsSize = 81;

// Pads a short engine-settings variable in storage to its full size, keeping its bytes.
EFI_STATUS PadEngineSettings()
{
    UINTN size = 0;
    CPoolBuffer<UINT8> stored(static_cast<UINT8*>(GetVariableByIndex(VARIABLE_ENGINE_SETTINGS, &size)));
    if (size > kEngineSettingsSize - 1) {
        return EFI_SUCCESS;
    }
    std::vector<UINT8> padded(kEngineSettingsSize, 0);
    if (VARIABLE_ENGINE_SETTINGS < gVariableCacheCount) {
        const VARIABLE_CACHE_ENTRY& working = gVariableCache[VARIABLE_ENGINE_SETTINGS];
        if (working.Buffer != nullptr) {
            std::memcpy(padded.data(), working.Buffer, std::min<UINTN>(working.Size, padded.size()));
        }
    }
    const EFI_STATUS status = SetVariableByIndex(VARIABLE_ENGINE_SETTINGS, padded.data(), padded.size());
    WipeMemory(padded.data(), padded.size()); // it holds the password blocks
    if (EFI_ERROR(status)) {
        return status;
    }
    if (VARIABLE_ENGINE_SETTINGS < gStdDefaultsCacheCount) {
        ReloadCacheEntry(&gStdDefaultsCache[VARIABLE_ENGINE_SETTINGS], VARIABLE_ENGINE_SETTINGS);
    }
    if (VARIABLE_ENGINE_SETTINGS < gMfgDefaultsCacheCount) {
        ReloadCacheEntry(&gMfgDefaultsCache[VARIABLE_ENGINE_SETTINGS], VARIABLE_ENGINE_SETTINGS);
    }
    return EFI_SUCCESS;
}

} // namespace

EFI_STATUS ReloadEngineState()
{
    EFI_STATUS status = ParseAllFormsets();
    if (!EFI_ERROR(status)) {
        CallbackAllInteractiveControls(EFI_BROWSER_ACTION_FORM_OPEN);
        status = LoadDefaultCaches();
    }
    if (!EFI_ERROR(status)) {
        status = RebuildVariableCache(gStdDefaultsCache, gStdDefaultsCacheCount);
    }
    if (!EFI_ERROR(status)) {
        CallbackAllInteractiveControls(EFI_BROWSER_ACTION_RETRIEVE);
        status = PadEngineSettings();
    }
    FreeAsReadCache();
    return status;
}
