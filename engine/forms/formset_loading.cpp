#include "engine/forms/formset_loading.h"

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
};

PARSED_STATE* gParsed = nullptr;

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
    if (gParsed != nullptr) {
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
    gDynamicPageCount = parsed;
    DebugConsoleLineHex("engine: formsets parsed ", parsed);
    StoreDynamicPageCount();
    PublishTables(state);
    (void)CreateRefreshEvents(state.Tables); // a question without its event is only not refreshed
    return EFI_SUCCESS;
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
