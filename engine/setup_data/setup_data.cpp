#include "engine/setup_data/setup_data.h"

#include <cstring>

#include "byte_reader.h"
#include "efi_globals.h"
#include "engine/library/pool.h"
#include "post/post_progress_bar.h"
#include "uefi/protocols/firmware_volume2.h"
#include "uefi/protocols/loaded_image.h"

SETUP_DATA_TABLES gSetupData = {};
UINT8* gPageData = nullptr;
UINT8* gSetupDataSection = nullptr;
UINTN gSetupDataSectionSize = 0;
POST_PROGRESS_BAR* gPostProgressBar = nullptr;

namespace {

constexpr UINTN SECTION_GUID_SIZE = sizeof(EFI_GUID);
constexpr UINTN OFFSET_TABLE_ENTRY_SIZE = sizeof(UINT32);
// The formset table's records start where its first offset points.
constexpr UINTN FORMSET_FIRST_OFFSET_AT = 4;

std::span<const UINT8> SetupDataBytes()
{
    if (gSetupDataSection == nullptr || gSetupDataSectionSize < SECTION_GUID_SIZE) {
        return {};
    }
    return {gSetupDataSection + SECTION_GUID_SIZE, gSetupDataSectionSize - SECTION_GUID_SIZE};
}

// The name of the driver's own file: the GUID of the firmware-volume file node that the
// loaded image's file path holds.
EFI_STATUS GetOwnFileName(const EFI_LOADED_IMAGE_PROTOCOL* image, EFI_GUID* name)
{
    const auto* node = image->FilePath;
    if (node == nullptr || node->Type != MEDIA_DEVICE_PATH || node->SubType != MEDIA_PIWG_FW_FILE_DP) {
        return EFI_NOT_FOUND;
    }
    CByteReader reader(node, sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH));
    UINT16 length = 0;
    if (!reader.Skip(2) || !reader.ReadU16(length) || length < sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH) ||
        !reader.ReadGuid(*name)) {
        return EFI_NOT_FOUND;
    }
    return EFI_SUCCESS;
}

// An offset table at tableOffset of data: its count and offsets fit, and every record
// (recordSize bytes at base + offset) lies inside data.
bool OffsetTableFits(std::span<const UINT8> data, UINT32 tableOffset, size_t base, size_t recordSize)
{
    CByteReader reader(data);
    UINT32 count = 0;
    if (!reader.Seek(tableOffset) || !reader.ReadU32(count) || count > reader.Remaining() / OFFSET_TABLE_ENTRY_SIZE) {
        return false;
    }
    for (UINT32 i = 0; i < count; ++i) {
        UINT32 offset = 0;
        if (!reader.ReadU32(offset) || base + offset > data.size() || recordSize > data.size() - base - offset) {
            return false;
        }
    }
    return true;
}

bool PageTableFits(std::span<const UINT8> data, UINT32 tableOffset)
{
    if (!OffsetTableFits(data, tableOffset, 0, sizeof(PAGE_RECORD))) {
        return false;
    }
    UINT32 count = 0;
    (void)ReadU32At(data, tableOffset, count); // checked by OffsetTableFits
    for (UINT32 i = 0; i < count; ++i) {
        UINT32 pageOffset = 0;
        UINT32 controlCount = 0;
        if (!ReadU32At(data, tableOffset + OFFSET_TABLE_ENTRY_SIZE * (i + 1), pageOffset) ||
            !ReadU32At(data, pageOffset + offsetof(PAGE_RECORD, ControlCount), controlCount)) {
            return false;
        }
        const UINT64 end = UINT64(pageOffset) + sizeof(PAGE_RECORD) + UINT64(controlCount) * OFFSET_TABLE_ENTRY_SIZE;
        if (end > data.size()) {
            return false;
        }
    }
    return true;
}

bool FormsetTableFits(std::span<const UINT8> data, UINT32 tableOffset)
{
    UINT32 count = 0;
    if (!ReadU32At(data, tableOffset, count)) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    UINT32 first = 0;
    if (!ReadU32At(data, tableOffset + FORMSET_FIRST_OFFSET_AT, first)) {
        return false;
    }
    const UINT64 start = UINT64(tableOffset) + first;
    return start + UINT64(count) * sizeof(FORMSET_GUID_ENTRY) <= data.size();
}

void SetPrebuiltSlots()
{
    UINT8* base = gPageData;
    auto* header = reinterpret_cast<SETUP_DATA_HEADER*>(base);
    gSetupData.Header = header;
    gSetupData.Settings = reinterpret_cast<SETUP_DATA_SETTINGS*>(base + header->SettingsOffset);
    gSetupData.PrebuiltPageTable = base + header->PageTableOffset;
    gSetupData.PrebuiltControls = base + header->ControlTableOffset;
    gSetupData.PrebuiltVariableTable = base + header->VariableTableOffset;
    gSetupData.DataBlock = base + header->DataBlockOffset;
    gSetupData.DataBlockSize = header->GuidListOffset - header->DataBlockOffset;
    gSetupData.GuidList = base + header->GuidListOffset;
    gSetupData.PrebuiltFormsetTable = base + header->FormsetTableOffset;
    UINT32 firstFormset = 0;
    std::memcpy(&firstFormset, gSetupData.PrebuiltFormsetTable + FORMSET_FIRST_OFFSET_AT, sizeof(firstFormset));
    gSetupData.PrebuiltFormsetEntries =
        OffsetTableCount(gSetupData.PrebuiltFormsetTable) == 0
            ? nullptr
            : reinterpret_cast<FORMSET_GUID_ENTRY*>(gSetupData.PrebuiltFormsetTable + firstFormset);
    RestorePrebuiltTables();
}

} // namespace

EFI_STATUS ValidateSetupData(std::span<const UINT8> data)
{
    SETUP_DATA_HEADER header{};
    CByteReader reader(data);
    if (!reader.ReadInto(&header, sizeof(header))) {
        return EFI_VOLUME_CORRUPTED;
    }
    const bool settingsFit = UINT64(header.SettingsOffset) + sizeof(SETUP_DATA_SETTINGS) <= data.size();
    const bool blockFits = header.DataBlockOffset <= header.GuidListOffset && header.GuidListOffset <= data.size();
    const bool pagesFit = PageTableFits(data, header.PageTableOffset);
    const bool controlsFit = header.ControlTableOffset <= data.size();
    const bool variablesFit =
        OffsetTableFits(data, header.VariableTableOffset, header.VariableTableOffset, sizeof(VARIABLE_RECORD));
    const bool guidListFits = OffsetTableFits(data, header.GuidListOffset, header.GuidListOffset, sizeof(EFI_GUID));
    const bool formsetsFit = FormsetTableFits(data, header.FormsetTableOffset);
    if (!settingsFit || !blockFits || !pagesFit || !controlsFit || !variablesFit || !guidListFits || !formsetsFit) {
        return EFI_VOLUME_CORRUPTED;
    }
    // The engine has at least one variable, and the page table has its root page.
    UINT32 variableCount = 0;
    UINT32 pageCount = 0;
    (void)ReadU32At(data, header.VariableTableOffset, variableCount);
    (void)ReadU32At(data, header.PageTableOffset, pageCount);
    if (variableCount == 0 || pageCount == 0) {
        return EFI_VOLUME_CORRUPTED;
    }
    return EFI_SUCCESS;
}

EFI_STATUS ReadSetupDataSection(EFI_HANDLE imageHandle)
{
    void* interface = nullptr;
    EFI_STATUS status = gBS->HandleProtocol(imageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &interface);
    if (EFI_ERROR(status)) {
        return status;
    }
    const auto* image = static_cast<const EFI_LOADED_IMAGE_PROTOCOL*>(interface);
    status = gBS->HandleProtocol(image->DeviceHandle, &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, &interface);
    if (EFI_ERROR(status)) {
        return status;
    }
    const auto* volume = static_cast<const EFI_FIRMWARE_VOLUME2_PROTOCOL*>(interface);
    EFI_GUID fileName{};
    status = GetOwnFileName(image, &fileName);
    if (EFI_ERROR(status)) {
        return status;
    }
    for (UINTN instance = 0;; ++instance) {
        // The firmware allocates only when the pointer is NULL on entry.
        void* buffer = nullptr;
        UINTN size = 0;
        UINT32 authentication = 0;
        status = volume->ReadSection(volume, &fileName, EFI_SECTION_FREEFORM_SUBTYPE_GUID, instance, &buffer, &size,
                                     &authentication);
        if (EFI_ERROR(status)) {
            (void)FreeAndClear(&buffer);
            return status;
        }
        EFI_GUID subtype{};
        if (ReadGuidAt({static_cast<const UINT8*>(buffer), size}, 0, subtype) && subtype == SETUP_DATA_SECTION_GUID) {
            FreeSetupData();
            gSetupDataSection = static_cast<UINT8*>(buffer);
            gSetupDataSectionSize = size;
            gPageData = gSetupDataSection + SECTION_GUID_SIZE;
            return EFI_SUCCESS;
        }
        (void)FreeAndClear(&buffer);
    }
}

EFI_STATUS ParseSetupData()
{
    const std::span<const UINT8> data = SetupDataBytes();
    const EFI_STATUS status = ValidateSetupData(data);
    if (EFI_ERROR(status)) {
        return status;
    }
    SetPrebuiltSlots();
    if (gPostProgressBar == nullptr) {
        gPostProgressBar = static_cast<POST_PROGRESS_BAR*>(AllocZeroedPool(sizeof(POST_PROGRESS_BAR)));
    }
    return gPostProgressBar == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

void RestorePrebuiltTables()
{
    if (gSetupData.Header == nullptr) {
        return;
    }
    gPageData = reinterpret_cast<UINT8*>(gSetupData.Header);
    gSetupData.PageTable = gSetupData.PrebuiltPageTable;
    gSetupData.VariableTable = gSetupData.PrebuiltVariableTable;
    gSetupData.FormsetTable = gSetupData.PrebuiltFormsetTable;
    gSetupData.FormsetEntries = gSetupData.PrebuiltFormsetEntries;
}

void FreeSetupData()
{
    (void)FreeAndClear(&gSetupDataSection);
    gSetupDataSectionSize = 0;
    gPageData = nullptr;
    (void)FreeAndClear(&gPostProgressBar);
    const SETUP_DATA_TABLES empty = {};
    gSetupData = empty;
}

UINT32 OffsetTableCount(const UINT8* table)
{
    if (table == nullptr) {
        return 0;
    }
    UINT32 count = 0;
    std::memcpy(&count, table, sizeof(count));
    return count;
}

bool OffsetTableEntry(const UINT8* table, UINT32 index, UINT32* offset)
{
    if (table == nullptr || offset == nullptr || index >= OffsetTableCount(table)) {
        return false;
    }
    std::memcpy(offset, table + OFFSET_TABLE_ENTRY_SIZE * (index + 1), sizeof(*offset));
    return true;
}

EFI_STATUS GetPageByIndex(UINT32 pageIndex, PAGE_RECORD** page)
{
    if (gSetupData.PageTable == nullptr || gPageData == nullptr) {
        return EFI_NOT_READY;
    }
    UINT32 offset = 0;
    if (page == nullptr || !OffsetTableEntry(gSetupData.PageTable, pageIndex, &offset)) {
        return EFI_INVALID_PARAMETER;
    }
    *page = reinterpret_cast<PAGE_RECORD*>(gPageData + offset);
    return EFI_SUCCESS;
}

bool IsModalPage(UINT32 pageIndex)
{
    PAGE_RECORD* page = nullptr;
    if (EFI_ERROR(GetPageByIndex(pageIndex, &page))) {
        return false;
    }
    return (page->Flags & PAGE_FLAG_MODAL) != 0;
}

UINT32 GetVariableCount()
{
    return OffsetTableCount(gSetupData.VariableTable);
}

VARIABLE_RECORD* GetVariableRecord(UINT32 index)
{
    UINT32 offset = 0;
    if (!OffsetTableEntry(gSetupData.VariableTable, index, &offset)) {
        return nullptr;
    }
    return reinterpret_cast<VARIABLE_RECORD*>(gSetupData.VariableTable + offset);
}
