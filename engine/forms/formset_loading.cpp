#include "engine/forms/formset_loading.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "byte_reader.h"
#include "debug_console.h"
#include "engine/core/entry.h"
#include "engine/core/upcalls.h"
#include "engine/forms/callback_state.h"
#include "engine/forms/form_parse.h"
#include "engine/forms/ifr_package.h"
#include "engine/forms/package_notifications.h"
#include "engine/forms/prebuilt_pages.h"
#include "engine/forms/refresh_events.h"
#include "engine/forms/upcalls.h"
#include "engine/library/pool.h"
#include "engine/setup_data/setup_data.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/variable_cache.h"
#include "pool_buffer.h"
#include "uefi/protocols/device_path_to_text.h"
#include "uefi/protocols/hii.h"
#include "uefi/protocols/unicode_collation.h"

UINT64 gDynamicPageCount = 0;

namespace {

constexpr UINTN kFirstExportSize = 10;
constexpr size_t kPackageListHeaderSize = sizeof(EFI_HII_PACKAGE_LIST_HEADER);

struct PARSED_STATE {
    CFormTables Tables;
    std::vector<FORMSET_ENTRY> Formsets;
    PREBUILT_LAYOUT Layout; // the root page's controls point into it
    std::vector<UINT8> PageTable;
    std::vector<UINT8> VariableTable;
    std::vector<UINT8> FormsetTable;
    std::vector<UINT32> NewVariables; // the indexes of a re-parse's variables that were not there before
};

PARSED_STATE* gParsed = nullptr;

// What a page number meant in the tables before a re-parse: open pages, the front end's page
// nodes and references hold numbers, so a formset that stays, or leaves and comes back, keeps
// its pages' numbers.
struct PAGE_SLOT {
    UINT64 HiiHandle; // 0: an empty slot
    EFI_GUID Formset;
    UINT16 FormId;
};

// What the empty slots held before their formset left, so that it can come back to them.
std::vector<PAGE_SLOT> gFormerSlots;

std::vector<PAGE_SLOT> TakePageSlots(const CFormTables& tables)
{
    std::vector<PAGE_SLOT> slots(tables.PageCount(), PAGE_SLOT{0, {}, 0});
    const std::vector<FORMSET_GUID_ENTRY>& formsets = tables.FormsetEntries();
    for (UINT16 number = 1; number < tables.PageCount(); ++number) {
        const PAGE_RECORD& header = tables.Page(number)->Header;
        if (header.HiiHandle == 0 || header.HiiHandle == PAGE_HANDLE_REMOVING) {
            continue;
        }
        slots[number].HiiHandle = header.HiiHandle;
        slots[number].FormId = header.FormId;
        if (header.FormsetIndex < formsets.size()) {
            slots[number].Formset = formsets[header.FormsetIndex].Guid;
        }
    }
    return slots;
}

// Gives the freshly parsed pages the numbers they had: first the same form of the same
// package list; then a slot left by a package list that is gone, for the same formset and
// form (a driver that rebuilt its forms under a new handle), else for the same form id. The
// others are appended; slots nobody takes stay empty.
void KeepPageNumbers(CFormTables& tables, const std::vector<PAGE_SLOT>& old)
{
    if (old.empty()) {
        return;
    }
    const std::vector<PAGE_SLOT> now = TakePageSlots(tables);
    std::vector<UINT64> live;
    for (const PAGE_SLOT& slot : now) {
        live.push_back(slot.HiiHandle);
    }
    std::sort(live.begin(), live.end());
    const auto gone = [&](const PAGE_SLOT& slot) {
        return slot.HiiHandle == 0 || !std::binary_search(live.begin(), live.end(), slot.HiiHandle);
    };
    constexpr UINT16 kUnset = 0xFFFF;
    std::vector<UINT16> numbers(now.size(), kUnset);
    std::vector<bool> taken(old.size(), false);
    numbers[0] = 0;
    taken[0] = true;
    CKeyIndex exact; // (handle, form id) -> old numbers
    const auto key = [](const PAGE_SLOT& slot) { return slot.HiiHandle * 0x10001ull ^ slot.FormId; };
    for (size_t i = 1; i < old.size(); ++i) {
        if (old[i].HiiHandle != 0) {
            exact.Insert(key(old[i]), UINT32(i));
        }
    }
    for (size_t j = 1; j < now.size(); ++j) {
        if (now[j].HiiHandle == 0) {
            if (j < old.size() && old[j].HiiHandle == 0 && !taken[j]) {
                numbers[j] = UINT16(j), taken[j] = true; // an empty slot stays where it was
            }
            continue;
        }
        exact.ForEach(key(now[j]), [&](UINT32 i) {
            if (taken[i] || old[i].HiiHandle != now[j].HiiHandle || old[i].FormId != now[j].FormId ||
                !(old[i].Formset == now[j].Formset)) {
                return true;
            }
            numbers[j] = UINT16(i), taken[i] = true;
            return false;
        });
    }
    for (int sameFormset = 1; sameFormset >= 0; --sameFormset) {
        for (size_t j = 1; j < now.size(); ++j) {
            for (size_t i = 1; numbers[j] == kUnset && now[j].HiiHandle != 0 && i < old.size(); ++i) {
                if (!taken[i] && old[i].FormId != 0 && gone(old[i]) && old[i].FormId == now[j].FormId &&
                    (sameFormset == 0 || old[i].Formset == now[j].Formset)) {
                    numbers[j] = UINT16(i), taken[i] = true;
                }
            }
        }
    }
    size_t next = old.size();
    for (UINT16& number : numbers) {
        if (number == kUnset) {
            number = UINT16(next++);
        }
    }
    if (next >= CONTROL_NO_DESTINATION) {
        gFormerSlots.clear();
        return; // no room to keep them: the parse's own numbers stand
    }
    tables.RenumberPages(numbers, UINT16(next));
    gFormerSlots.assign(next, PAGE_SLOT{0, {}, 0});
    for (size_t i = 1; i < old.size(); ++i) {
        if (!taken[i]) {
            gFormerSlots[i] = old[i];
        }
    }
}

bool SameVariable(const VARIABLE_RECORD& a, const VARIABLE_RECORD& b)
{
    return a.Guid == b.Guid && a.HiiHandle == b.HiiHandle && a.VarStoreId == b.VarStoreId &&
           std::memcmp(a.Name, b.Name, sizeof(a.Name)) == 0;
}

// Moves a cache's entries to their variables' new indexes (from[k]: the old index of new
// index k, or UINT32_MAX); entries of variables that are gone are freed. A failed allocation
// keeps the cache as it was.
void MoveCacheEntries(VARIABLE_CACHE_ENTRY** cache, UINT32* count, const std::vector<UINT32>& from)
{
    if (*cache == nullptr) {
        return;
    }
    auto* moved = static_cast<VARIABLE_CACHE_ENTRY*>(AllocZeroedPool(from.size() * sizeof(VARIABLE_CACHE_ENTRY)));
    if (moved == nullptr) {
        return;
    }
    std::vector<bool> kept(*count, false);
    for (size_t k = 0; k < from.size(); ++k) {
        if (from[k] < *count) {
            moved[k] = (*cache)[from[k]];
            kept[from[k]] = true;
        }
    }
    for (UINT32 i = 0; i < *count; ++i) {
        if (!kept[i]) {
            (void)FreeAndClear(&(*cache)[i].Buffer);
        }
    }
    (void)FreeAndClear(cache);
    *cache = moved;
    *count = UINT32(from.size());
}

// Keeps every cached value with its variable when the variables of a re-parse come in another
// order (a formset before them left, or came back): edits and stored copies stay where they
// belong, and no value is sent to another driver's store. The indexes of the variables that
// are new to a re-parse.
std::vector<UINT32> KeepVariableEntries(const std::vector<VARIABLE_RECORD>& old, const CFormTables& tables)
{
    const UINT32 count = tables.VariableCount();
    std::vector<UINT32> from(count, UINT32_MAX);
    std::vector<bool> used(old.size(), false);
    std::vector<UINT32> added;
    bool identity = count == old.size();
    for (UINT32 k = 0; k < count; ++k) {
        const VARIABLE_RECORD& record = *tables.Variable(k);
        if (k < old.size() && !used[k] && SameVariable(old[k], record)) {
            from[k] = k, used[k] = true;
            continue;
        }
        identity = false;
        for (size_t i = 0; i < old.size(); ++i) {
            if (!used[i] && SameVariable(old[i], record)) {
                from[k] = UINT32(i), used[i] = true;
                break;
            }
        }
        if (from[k] == UINT32_MAX) {
            added.push_back(k);
        }
    }
    if (old.empty()) {
        return {}; // a first parse: the caches are built after it
    }
    if (identity) {
        return added;
    }
    MoveCacheEntries(&gVariableCache, &gVariableCacheCount, from);
    MoveCacheEntries(&gStdDefaultsCache, &gStdDefaultsCacheCount, from);
    MoveCacheEntries(&gMfgDefaultsCache, &gMfgDefaultsCacheCount, from);
    MoveCacheEntries(&gSetupEntryCache, &gSetupEntryCacheCount, from);
    MoveCacheEntries(&gAsReadVariableCache, &gAsReadVariableCacheCount, from);
    return added;
}

// A cache's entry as a copy of another's; an entry that cannot be copied stays empty.
void CopyCacheEntry(VARIABLE_CACHE_ENTRY* cache, UINT32 count, UINT32 index, const VARIABLE_CACHE_ENTRY& from)
{
    if (cache == nullptr || index >= count || cache[index].Buffer != nullptr || from.Buffer == nullptr) {
        return;
    }
    cache[index].Buffer = AllocZeroedPool(from.Size);
    if (cache[index].Buffer != nullptr) {
        std::memcpy(cache[index].Buffer, from.Buffer, from.Size);
        cache[index].Size = from.Size;
    }
}

std::vector<EFI_HII_HANDLE> ListPackageListHandles()
{
    std::vector<EFI_HII_HANDLE> handles;
    if (gSetupData.SendFormHandles != nullptr) {
        handles.assign(gSetupData.SendFormHandles, gSetupData.SendFormHandles + gSetupData.SendFormHandleCount);
        return handles;
    }
    UINTN size = 0;
    EFI_STATUS status = gHiiDatabase->ListPackageLists(gHiiDatabase, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size, nullptr);
    if (status != EFI_BUFFER_TOO_SMALL || size == 0) {
        return handles;
    }
    handles.resize(size / sizeof(EFI_HII_HANDLE));
    size = handles.size() * sizeof(EFI_HII_HANDLE);
    status = gHiiDatabase->ListPackageLists(gHiiDatabase, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size, handles.data());
    if (EFI_ERROR(status)) {
        handles.clear();
    }
    handles.resize(size / sizeof(EFI_HII_HANDLE));
    return handles;
}

// The class and subclass of a checked package, from its formset-level GUID opcodes.
void ReadFormsetClass(FORMSET_ENTRY& entry)
{
    entry.Class = 0;
    entry.SubClass = 0;
    const UINT8* formSet = entry.Package.data() + IFR_PACKAGE_HEADER_SIZE;
    const UINT8* end = IfrSkipScope(formSet);
    for (const UINT8* at = IfrNext(formSet); at < end; at = IfrNext(at)) {
        if (IfrOpcode(at) != IFR_GUID || IfrLength(at) < IFR_GUID_CLASS_OFFSET + sizeof(UINT16)) {
            continue;
        }
        if (IfrReadU8(at, IFR_GUID_EXTEND_OFFSET) == IFR_GUID_EXTEND_CLASS) {
            entry.Class = IfrReadU16(at, IFR_GUID_CLASS_OFFSET);
        } else if (IfrReadU8(at, IFR_GUID_EXTEND_OFFSET) == IFR_GUID_EXTEND_SUBCLASS) {
            entry.SubClass = IfrReadU16(at, IFR_GUID_CLASS_OFFSET);
            break;
        }
    }
}

void StoreDynamicPageCount()
{
    (void)gRT->SetVariable(DYNAMIC_PAGE_COUNT_NAME, &DYNAMIC_PAGE_COUNT_GUID, DYNAMIC_PAGE_COUNT_ATTRIBUTES,
                           sizeof(gDynamicPageCount), &gDynamicPageCount); // a volatile count; nothing to undo
    RefreshCacheEntry(VARIABLE_DYNAMIC_PAGE_COUNT);
}

// The setup data's formset entries come first, so that its pages' formset indexes hold.
void CopyPrebuiltFormsets(CFormTables& tables)
{
    const UINT32 count = OffsetTableCount(gSetupData.PrebuiltFormsetTable);
    for (UINT32 i = 0; gSetupData.PrebuiltFormsetEntries != nullptr && i < count; ++i) {
        FORMSET_GUID_ENTRY entry;
        std::memcpy(&entry, gSetupData.PrebuiltFormsetEntries + i, sizeof(entry));
        (void)tables.AddFormsetGuidEntry(entry.Guid, entry.Class, entry.SubClass);
    }
}

// The setup data's variables come first: they fix the engine's own indexes.
void CopyPrebuiltVariables(CFormTables& tables)
{
    const UINT8* table = gSetupData.PrebuiltVariableTable;
    const UINT32 count = table == nullptr ? 0 : OffsetTableCount(table);
    for (UINT32 i = 0; i < count; ++i) {
        UINT32 offset = 0;
        if (!OffsetTableEntry(table, i, &offset)) {
            break;
        }
        VARIABLE_RECORD record;
        std::memcpy(&record, table + offset, sizeof(record));
        (void)tables.AddVariableRecord(record);
    }
}

EFI_STATUS ResizeEngineCaches(UINT32 count)
{
    EFI_STATUS status = EFI_SUCCESS;
    struct CACHE {
        VARIABLE_CACHE_ENTRY** Entries;
        UINT32* Count;
    };
    const CACHE caches[] = {{&gVariableCache, &gVariableCacheCount},
                            {&gStdDefaultsCache, &gStdDefaultsCacheCount},
                            {&gMfgDefaultsCache, &gMfgDefaultsCacheCount},
                            {&gSetupEntryCache, &gSetupEntryCacheCount}};
    for (const CACHE& cache : caches) {
        if (*cache.Entries != nullptr) {
            const EFI_STATUS resized = ResizeCache(cache.Entries, cache.Count, count);
            status = EFI_ERROR(status) ? status : resized;
        }
    }
    return status;
}

void PublishTables(PARSED_STATE& state)
{
    state.PageTable = state.Tables.MergePageTable();
    state.VariableTable = state.Tables.MergeVariableTable();
    state.FormsetTable = state.Tables.MergeFormsetTable();
    (void)ResizeEngineCaches(state.Tables.VariableCount()); // a cache that cannot grow keeps its size
    gSetupData.PageTable = state.PageTable.data();
    gSetupData.ControlPool = state.Tables.ControlPoolData();
    gPageData = state.PageTable.data();
    gSetupData.VariableTable = state.VariableTable.data();
    gSetupData.FormsetTable = state.FormsetTable.data();
    gSetupData.FormsetEntries =
        state.Tables.FormsetEntries().empty()
            ? nullptr
            : reinterpret_cast<FORMSET_GUID_ENTRY*>(state.FormsetTable.data() +
                                                    sizeof(UINT32) * (1 + state.Tables.FormsetEntries().size()));
}

} // namespace

EFI_STATUS ResizeCache(VARIABLE_CACHE_ENTRY** cache, UINT32* count, UINT32 newCount)
{
    if (cache == nullptr || count == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (*count == newCount) {
        return EFI_SUCCESS;
    }
    for (UINT32 i = newCount; i < *count; ++i) {
        (void)FreeAndClear(&(*cache)[i].Buffer); // entries past the new end go
        (*cache)[i].Size = 0;
    }
    void* grown = ReallocPool(*cache, UINTN(*count) * sizeof(VARIABLE_CACHE_ENTRY),
                              UINTN(newCount) * sizeof(VARIABLE_CACHE_ENTRY));
    if (grown == nullptr && newCount != 0) {
        return EFI_OUT_OF_RESOURCES;
    }
    *cache = static_cast<VARIABLE_CACHE_ENTRY*>(grown);
    *count = newCount;
    return EFI_SUCCESS;
}

namespace {

// Located on first use and kept: the protocol stays for the life of boot services.
EFI_UNICODE_COLLATION_PROTOCOL* gCollation = nullptr;

EFI_STATUS LocateCollation()
{
    if (gCollation != nullptr) {
        return EFI_SUCCESS;
    }
    void* interface = nullptr;
    const EFI_STATUS status = gBS->LocateProtocol(&EFI_UNICODE_COLLATION2_PROTOCOL_GUID, nullptr, &interface);
    if (!EFI_ERROR(status)) {
        gCollation = static_cast<EFI_UNICODE_COLLATION_PROTOCOL*>(interface);
    }
    return status;
}

} // namespace

EFI_STATUS CEngineValueSource::ToLower(std::u16string& text)
{
    const EFI_STATUS status = LocateCollation();
    if (!EFI_ERROR(status)) {
        gCollation->StrLwr(gCollation, text.data()); // a std::u16string keeps its terminator
    }
    return status;
}

EFI_STATUS CEngineValueSource::ToUpper(std::u16string& text)
{
    const EFI_STATUS status = LocateCollation();
    if (!EFI_ERROR(status)) {
        gCollation->StrUpr(gCollation, text.data());
    }
    return status;
}

EFI_STATUS CEngineValueSource::MetaiMatch(const std::u16string& text, const std::u16string& pattern, bool& matched)
{
    const EFI_STATUS status = LocateCollation();
    if (!EFI_ERROR(status)) {
        matched = gCollation->MetaiMatch(gCollation, text.c_str(), pattern.c_str()) != FALSE;
    }
    return status;
}

EFI_STATUS CEngineValueSource::ReadValue(UINT32 variableIndex, UINTN offset, UINTN size, void* buffer)
{
    return ReadCacheValue(variableIndex, offset, size, buffer, 0);
}

EFI_STATUS CEngineValueSource::WriteValue(UINT32 variableIndex, UINTN offset, UINTN size, const void* buffer)
{
    return WriteCacheValue(variableIndex, offset, size, buffer);
}

bool CEngineValueSource::GetDriverDevicePathText(UINT64 hiiHandle, std::u16string& text)
{
    constexpr size_t kMaxPathText = 1024;
    EFI_HANDLE driver = nullptr;
    void* path = nullptr;
    void* converter = nullptr;
    if (EFI_ERROR(LocateHiiProtocols()) ||
        EFI_ERROR(
            gHiiDatabase->GetPackageListHandle(gHiiDatabase, reinterpret_cast<EFI_HII_HANDLE>(hiiHandle), &driver)) ||
        EFI_ERROR(gBS->HandleProtocol(driver, &EFI_DEVICE_PATH_PROTOCOL_GUID, &path)) ||
        EFI_ERROR(gBS->LocateProtocol(&EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID, nullptr, &converter))) {
        return false;
    }
    auto* toText = static_cast<EFI_DEVICE_PATH_TO_TEXT_PROTOCOL*>(converter);
    CPoolBuffer<CHAR16> converted(
        toText->ConvertDevicePathToText(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path), FALSE, FALSE));
    if (!converted) {
        return false;
    }
    text.clear();
    for (size_t i = 0; i < kMaxPathText && converted.Get()[i] != 0; ++i) {
        text.push_back(converted.Get()[i]);
    }
    return true;
}

bool CEngineValueSource::IsSetupDataFormset(const EFI_GUID& guid)
{
    return IsPrebuiltFormset(guid);
}

bool CEngineValueSource::GetString(UINT64 hiiHandle, EFI_STRING_ID id, std::u16string& text)
{
    CPoolBuffer<CHAR16> string(GetHiiString(reinterpret_cast<EFI_HII_HANDLE>(hiiHandle), id, nullptr));
    if (!string) {
        return false;
    }
    text.clear();
    for (const CHAR16* c = string.Get(); *c != 0; ++c) {
        text.push_back(*c);
    }
    return true;
}

std::vector<UINT8> ExportFormsPackage(EFI_HII_HANDLE handle, UINTN* listSize)
{
    std::vector<UINT8> copy;
    UINTN size = (listSize != nullptr && *listSize != 0) ? *listSize : kFirstExportSize;
    std::vector<UINT8> list(size);
    EFI_STATUS status = gHiiDatabase->ExportPackageLists(gHiiDatabase, handle, &size,
                                                         reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(list.data()));
    if (status == EFI_BUFFER_TOO_SMALL) {
        list.resize(size);
        status = gHiiDatabase->ExportPackageLists(gHiiDatabase, handle, &size,
                                                  reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(list.data()));
    }
    if (listSize != nullptr) {
        *listSize = EFI_ERROR(status) ? 0 : size;
    }
    if (EFI_ERROR(status) || size > list.size()) {
        return copy;
    }
    // Packages by their 24-bit lengths, to the list's end or an END package; the first forms
    // package alone counts.
    CByteReader reader(std::span<const UINT8>(list.data(), size));
    UINT32 declared = 0;
    if (!reader.Skip(sizeof(EFI_GUID)) || !reader.ReadU32(declared) || declared < kPackageListHeaderSize) {
        return copy;
    }
    const size_t end = std::min<size_t>(declared, size);
    for (size_t at = kPackageListHeaderSize; at + IFR_PACKAGE_HEADER_SIZE <= end;) {
        UINT32 header = 0;
        if (!ReadU32At(std::span<const UINT8>(list.data(), end), at, header)) {
            break;
        }
        const size_t length = header & 0x00FFFFFF;
        const UINT8 type = UINT8(header >> 24);
        if (type == EFI_HII_PACKAGE_END || length < IFR_PACKAGE_HEADER_SIZE || length > end - at) {
            break;
        }
        if (type == EFI_HII_PACKAGE_FORMS) {
            const std::span<const UINT8> package(list.data() + at, length);
            if (!EFI_ERROR(ValidateFormsPackage(package))) {
                copy.assign(package.begin(), package.end());
            }
            return copy;
        }
        at += length;
    }
    return copy;
}

CFormTables* GetFormTables()
{
    return gParsed == nullptr ? nullptr : &gParsed->Tables;
}
std::vector<FORMSET_ENTRY>* GetFormsetEntries()
{
    return gParsed == nullptr ? nullptr : &gParsed->Formsets;
}

EFI_STATUS ParseAllFormsets()
{
    std::vector<PAGE_SLOT> oldPages;
    std::vector<VARIABLE_RECORD> oldVariables;
    std::vector<CFormTables::MEMORY_VALUE> memoryValues;
    if (gParsed == nullptr) {
        gFormerSlots.clear(); // a fresh start numbers the pages afresh
    } else {
        oldPages = TakePageSlots(gParsed->Tables);
        for (size_t i = 0; i < oldPages.size() && i < gFormerSlots.size(); ++i) {
            if (oldPages[i].HiiHandle == 0) {
                oldPages[i] = gFormerSlots[i];
            }
        }
        for (UINT32 i = 0; i < gParsed->Tables.VariableCount(); ++i) {
            oldVariables.push_back(*gParsed->Tables.Variable(i));
        }
        memoryValues = gParsed->Tables.MemoryValues();
        (void)FreeParsedTables(); // puts the prebuilt tables back; nothing else can fail
    }
    EFI_STATUS status = LocateHiiProtocols();
    if (!EFI_ERROR(status)) {
        status = RegisterPackageNotifications();
    }
    if (EFI_ERROR(status)) {
        return status;
    }
    // Access levels of prebuilt questions follow how the password check let the user in.
    CConditionEvaluator::SetSessionAccessLevel(ACCESS_LEVEL(GetSystemAccessLevel()));
    gParsed = new PARSED_STATE();
    PARSED_STATE& state = *gParsed;
    CopyPrebuiltVariables(state.Tables);

    for (EFI_HII_HANDLE handle : ListPackageListHandles()) {
        FORMSET_ENTRY entry;
        entry.HiiHandle = handle;
        entry.Package = ExportFormsPackage(handle, nullptr);
        if (entry.Package.empty()) {
            continue; // no forms, or forms that do not pass the check: the others still load
        }
        ReadFormsetClass(entry);
        state.Formsets.push_back(std::move(entry));
    }

    CopyPrebuiltFormsets(state.Tables);
    status = LayOutPrebuiltPages(state.Tables, state.Formsets, state.Layout);
    if (EFI_ERROR(status)) {
        return status;
    }

    UINT64 prebuilt = 0;
    for (const FORMSET_ENTRY& entry : state.Formsets) {
        prebuilt += entry.Done ? 1 : 0;
    }
    DebugConsoleLineHex("engine: formsets from the setup data ", prebuilt);

    CEngineValueSource host;
    UINT64 parsed = 0;
    for (FORMSET_ENTRY& entry : state.Formsets) {
        if (entry.Done) {
            continue; // laid out from the setup data
        }
        FORMSET_PARSE_INPUT input;
        input.Package = entry.Package;
        input.HiiHandle = reinterpret_cast<UINT64>(entry.HiiHandle);
        input.Class = entry.Class;
        input.SubClass = entry.SubClass;
        parsed += ParseFormControls(state.Tables, host, input) == EFI_SUCCESS;
        entry.Done = true;
    }
    ResolveRefDestinations(state.Tables);
    KeepPageNumbers(state.Tables, oldPages);
    state.NewVariables = KeepVariableEntries(oldVariables, state.Tables);
    // Edits of questions without storage stay while their package list does.
    for (const CFormTables::MEMORY_VALUE& value : memoryValues) {
        const bool live = std::any_of(state.Formsets.begin(), state.Formsets.end(), [&](const FORMSET_ENTRY& entry) {
            return reinterpret_cast<UINT64>(entry.HiiHandle) == value.HiiHandle;
        });
        if (live) {
            state.Tables.MemoryValue(value.HiiHandle, value.QuestionId) = value.Bytes;
        }
    }
    gDynamicPageCount = parsed;
    DebugConsoleLineHex("engine: formsets parsed ", parsed);
    StoreDynamicPageCount();
    PublishTables(state);
    (void)CreateRefreshEvents(state.Tables); // a question without its event is only not refreshed
    return EFI_SUCCESS;
}

void ReadNewVariableEntries()
{
    if (gParsed == nullptr || gVariableCache == nullptr) {
        return;
    }
    for (UINT32 index : gParsed->NewVariables) {
        if (index >= gVariableCacheCount || gVariableCache[index].Buffer != nullptr) {
            continue;
        }
        ReloadCacheEntry(&gVariableCache[index], index);
        const VARIABLE_CACHE_ENTRY& read = gVariableCache[index];
        CopyCacheEntry(gStdDefaultsCache, gStdDefaultsCacheCount, index, read);
        CopyCacheEntry(gMfgDefaultsCache, gMfgDefaultsCacheCount, index, read);
        CopyCacheEntry(gSetupEntryCache, gSetupEntryCacheCount, index, read);
    }
    gParsed->NewVariables.clear();
}

bool FormsetsMatchDatabase(std::span<const EFI_HII_HANDLE> handles)
{
    if (gParsed == nullptr || EFI_ERROR(LocateHiiProtocols())) {
        return false;
    }
    const std::vector<FORMSET_ENTRY>& formsets = gParsed->Formsets;
    return std::all_of(handles.begin(), handles.end(), [&](EFI_HII_HANDLE handle) {
        const auto kept = std::find_if(formsets.begin(), formsets.end(),
                                       [&](const FORMSET_ENTRY& entry) { return entry.HiiHandle == handle; });
        const std::vector<UINT8> now = ExportFormsPackage(handle, nullptr);
        return kept == formsets.end() ? now.empty() : now == kept->Package;
    });
}

EFI_STATUS FreeParsedTables()
{
    CloseRefreshEvents(); // their control copies point into the packages freed here
    FreePackageNotifications();
    delete gParsed;
    gParsed = nullptr;
    RestorePrebuiltTables();
    gSetupData.ControlPool = gSetupData.PrebuiltControls;
    return EFI_SUCCESS;
}

void FreeRefreshTimerEvents()
{
    CloseRefreshEvents();
}
