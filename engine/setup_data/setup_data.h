// The setup-data section of the driver's own firmware-volume file: the prebuilt pages,
// controls, variable table (which fixes every engine variable index), formsets and settings.
// Start-up finds the section, checks its tables against the section's size, and points the
// engine's table of setup data at them.
#pragma once

#include <span>

#include "engine/setup_data/records.h"
#include "uefi.h"

inline constexpr EFI_GUID SETUP_DATA_SECTION_GUID = {
    0xFE612B72, 0x203C, 0x47B1, {0x85, 0x60, 0xA6, 0x6D, 0x94, 0x6E, 0xB3, 0x71}};

#pragma pack(push, 1)
// At the start of the setup data; every table offset counts from here.
struct SETUP_DATA_HEADER {
    UINT8 Reserved1[20];        // free for the build (the tool stores a signature and version)
    EFI_GUID EngineFormsetGuid; // given to the forms package built for the prebuilt pages
    UINT32 Reserved2;           // free for the build (the tool stores the total size)
    UINT32 SettingsOffset;
    UINT32 PageTableOffset;
    UINT32 ControlTableOffset; // the prebuilt control records
    UINT32 VariableTableOffset;
    UINT32 DataBlockOffset;
    UINT32 GuidListOffset; // also the end of the data block
    UINT32 FormsetTableOffset;
};
static_assert(sizeof(SETUP_DATA_HEADER) == 68);
static_assert(offsetof(SETUP_DATA_HEADER, EngineFormsetGuid) == 20);
static_assert(offsetof(SETUP_DATA_HEADER, SettingsOffset) == 40);
static_assert(offsetof(SETUP_DATA_HEADER, FormsetTableOffset) == 64);

struct SETUP_DATA_SETTINGS {
    UINT8 Reserved[8];
    EFI_STRING_ID TitleStringId;   // shown for a page without its own title
    EFI_STRING_ID VersionStringId; // shown for a page without its own help line
    EFI_STRING_ID ThirdStringId;   // not used by the engine
};
static_assert(sizeof(SETUP_DATA_SETTINGS) == 14);
static_assert(offsetof(SETUP_DATA_SETTINGS, TitleStringId) == 8);
#pragma pack(pop)

// What the build tool writes into the header's free bytes.
inline constexpr char SETUP_DATA_SIGNATURE[8] = {'V', 'X', 'S', 'E', 'T', 'U', 'P', '1'};

// The engine's table of setup data: pointers into the section and to the parsed tables that
// replace the current ones after a parse.
struct SETUP_DATA_TABLES {
    // The handles that a SendForm call asked for, while it runs.
    EFI_HII_HANDLE* SendFormHandles;
    UINTN SendFormHandleCount;
    const EFI_GUID* SendFormFormsetGuid;
    // Pages visited in this run of the front end.
    void* VisitedPages;

    // The prebuilt tables, kept for a re-parse.
    UINT8* PrebuiltFormsetTable;
    UINT8* GuidList;
    UINT8* PrebuiltControls;
    UINT8* PrebuiltPageTable;
    UINT8* PrebuiltVariableTable;
    FORMSET_GUID_ENTRY* PrebuiltFormsetEntries;

    // The current tables: the prebuilt ones until a parse merges its own.
    UINT8* PageTable;
    UINT8* ControlPool;
    SETUP_DATA_HEADER* Header;
    UINT8* VariableTable;
    SETUP_DATA_SETTINGS* Settings;
    UINTN DataBlockSize;
    FORMSET_GUID_ENTRY* FormsetEntries;
    UINT8* DataBlock;
    UINT8* FormsetTable;

    // Engine variable 1 as stored when the defaults were loaded (kept zero-padded).
    CHAR8* LanguageCopy;
    UINTN LanguageCopySize;
};

extern SETUP_DATA_TABLES gSetupData;

// Base of the page offsets: the setup-data header for the prebuilt page table, the start of
// the merged page table after a parse.
extern UINT8* gPageData;

// The section buffer as the firmware-volume read returned it (its first 16 bytes are the
// section GUID); owned by the engine for the life of the driver.
extern UINT8* gSetupDataSection;
extern UINTN gSetupDataSectionSize;

struct POST_PROGRESS_BAR;
// The POST progress-bar record, created zeroed when the setup data is parsed.
extern POST_PROGRESS_BAR* gPostProgressBar;

// Finds the first type-0x18 section of the driver's own file whose data begins with the
// setup-data GUID, and sets gPageData.
EFI_STATUS ReadSetupDataSection(EFI_HANDLE imageHandle);

// Checks the tables against the section size and sets gSetupData from the header.
// EFI_VOLUME_CORRUPTED for damaged setup data; nothing is set then.
EFI_STATUS ParseSetupData();

// Checks setup data held in bytes (the part after the section GUID).
EFI_STATUS ValidateSetupData(std::span<const UINT8> data);

// Puts the prebuilt tables back into the current slots and gPageData back at the header;
// the parse calls it when it frees its tables.
void RestorePrebuiltTables();

// Releases the section and clears every pointer into it.
void FreeSetupData();

// Offset-table access: the count, and the offset of entry index (false outside the table).
UINT32 OffsetTableCount(const UINT8* table);
bool OffsetTableEntry(const UINT8* table, UINT32 index, UINT32* offset);

EFI_STATUS GetPageByIndex(UINT32 pageIndex, PAGE_RECORD** page);
bool IsModalPage(UINT32 pageIndex);

// Variable table access: the number of engine variables and a record by index.
UINT32 GetVariableCount();
VARIABLE_RECORD* GetVariableRecord(UINT32 index);
