// The reader of the firmware's defaults images ("StdDefaults", "MfgDefaults"): NVAR records laid
// end to end from the start, free space, and a table of 16-byte GUIDs at the image's end (slot
// k at end - 16 (k + 1)). Later versions of a variable are chained by each record's next field.
// The images come from NVRAM and are outside input: a record counts only when its header,
// GUID, terminated name and extended area all lie inside it and inside the image.
#pragma once

#include <cstddef>
#include <span>

#include "uefi/base.h"

#pragma pack(push, 1)
struct NVAR_RECORD_HEADER {
    UINT8 Signature[4]; // "NVAR"
    UINT16 Size;        // the whole record: header, GUID, name, data and extended area
    UINT8 Next[3];      // offset to the next version of this variable; 0xFFFFFF = none
    UINT8 Flags;
};
#pragma pack(pop)
static_assert(sizeof(NVAR_RECORD_HEADER) == 10);

constexpr UINT8 NVAR_FLAG_ASCII_NAME = 0x02;
constexpr UINT8 NVAR_FLAG_GUID_INLINE = 0x04;
constexpr UINT8 NVAR_FLAG_DATA_ONLY = 0x08;
constexpr UINT8 NVAR_FLAG_EXTENDED = 0x10;
constexpr UINT8 NVAR_FLAG_VALID = 0x80;
constexpr UINT8 NVAR_FLAGS_ERASED = 0xFF;
constexpr UINT8 NVAR_EXTENDED_CHECKSUM = 0x01;
constexpr UINT32 NVAR_NEXT_NONE = 0xFFFFFF;
constexpr UINT16 NVAR_SIZE_ERASED = 0xFFFF;
constexpr size_t NVAR_GUID_INDEX_OFFSET = 10;
constexpr size_t NVAR_NAME_AFTER_INDEX = 11;
constexpr size_t NVAR_NAME_AFTER_GUID = 26;
constexpr size_t NVAR_EXTENDED_SIZE_FIELD = 2;

// One image in memory, and where its records are searched. Offsets count from the image start.
struct NVAR_STORE {
    std::span<const UINT8> Image;
    size_t StoreEnd = 0;    // records must end at or before it
    size_t FirstRecord = 0; // the first record to search from
};

// Positions the store at its first valid record from offset; an image without one is empty.
void InitNvarStore(NVAR_STORE& store, std::span<const UINT8> image, size_t offset);
bool IsValidNvarRecord(const NVAR_STORE& store, size_t record);
// Records are designated by their offset; NVAR_NO_RECORD when there is none.
constexpr size_t NVAR_NO_RECORD = SIZE_MAX;
size_t FirstNvarRecord(const NVAR_STORE& store);
size_t NextNvarRecord(const NVAR_STORE& store, size_t record);
// Compares the record's name and GUID with the wanted ones; on a match nameBytes is the name's
// length in bytes, its terminator included.
bool NvarRecordMatches(const NVAR_STORE& store, size_t record, const CHAR16* name, const EFI_GUID& guid,
                       size_t& nameBytes);
size_t FindNvarVariable(const NVAR_STORE& store, const CHAR16* name, const EFI_GUID& guid, size_t& nameBytes);
// The newest version's data, following next from record; false when no valid data lies there.
bool FindNvarData(const NVAR_STORE& store, size_t record, size_t nameBytes, std::span<const UINT8>& data);
// The variable's newest data. size is always set to the data size; EFI_BUFFER_TOO_SMALL when
// the caller's buffer is smaller, EFI_NOT_FOUND when the image has no such variable.
[[nodiscard]] EFI_STATUS GetNvarVariable(const NVAR_STORE& store, const CHAR16* name, const EFI_GUID* guid,
                                         size_t* size, void* buffer);
