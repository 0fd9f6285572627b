#include "engine/defaults/nvar_store.h"

#include <cstring>

#include "byte_reader.h"

namespace {

constexpr UINT8 kSignature[4] = {'N', 'V', 'A', 'R'};

// The fields of a record header, read once.
struct NVAR_HEADER_FIELDS {
    UINT16 Size = 0;
    UINT32 Next = 0;
    UINT8 Flags = 0;
};

bool ReadHeader(const NVAR_STORE& store, size_t record, NVAR_HEADER_FIELDS& fields)
{
    if (record >= store.StoreEnd || store.StoreEnd - record < sizeof(NVAR_RECORD_HEADER)) {
        return false;
    }
    CByteReader reader(store.Image.first(store.StoreEnd));
    UINT8 signature[4];
    return reader.Seek(record) && reader.ReadInto(signature, sizeof(signature)) &&
           std::memcmp(signature, kSignature, sizeof(kSignature)) == 0 && reader.ReadU16(fields.Size) &&
           reader.ReadU24(fields.Next) && reader.ReadU8(fields.Flags);
}

bool SizeIsUsable(UINT16 size)
{
    return size != NVAR_SIZE_ERASED && size > sizeof(NVAR_RECORD_HEADER);
}

// Where the data starts, or 0 when the GUID or name does not lie inside the record and image.
size_t DataOffset(const NVAR_STORE& store, size_t record, const NVAR_HEADER_FIELDS& fields, size_t& nameBytes)
{
    const std::span<const UINT8> bytes = store.Image.subspan(record, fields.Size);
    nameBytes = 0;
    if ((fields.Flags & NVAR_FLAG_DATA_ONLY) != 0) {
        return sizeof(NVAR_RECORD_HEADER);
    }
    size_t nameOffset = NVAR_NAME_AFTER_INDEX;
    if ((fields.Flags & NVAR_FLAG_GUID_INLINE) != 0) {
        nameOffset = NVAR_NAME_AFTER_GUID;
    } else {
        const size_t slot = bytes.size() > NVAR_GUID_INDEX_OFFSET ? bytes[NVAR_GUID_INDEX_OFFSET] : 0;
        if ((slot + 1) * sizeof(EFI_GUID) > store.Image.size()) {
            return 0;
        }
    }
    CByteReader reader(bytes);
    if (!reader.Seek(nameOffset)) {
        return 0;
    }
    size_t chars = 0;
    if ((fields.Flags & NVAR_FLAG_ASCII_NAME) != 0) {
        if (!reader.MeasureAsciiString(bytes.size(), chars)) {
            return 0;
        }
        nameBytes = chars + 1;
    } else {
        if (!reader.MeasureUtf16String(bytes.size(), chars)) {
            return 0;
        }
        nameBytes = (chars + 1) * sizeof(CHAR16);
    }
    return nameOffset + nameBytes;
}

// The extended area's length (0 without one), or false when it does not fit the record.
bool ExtendedLength(std::span<const UINT8> bytes, UINT8 flags, size_t dataOffset, size_t& length)
{
    length = 0;
    if ((flags & NVAR_FLAG_EXTENDED) == 0) {
        return true;
    }
    UINT16 declared = 0;
    if (!ReadU16At(bytes, bytes.size() - NVAR_EXTENDED_SIZE_FIELD, declared)) {
        return false;
    }
    if (declared < NVAR_EXTENDED_SIZE_FIELD + 1 || declared > bytes.size() - dataOffset) {
        return false;
    }
    length = declared;
    return true;
}

bool ChecksumHolds(std::span<const UINT8> bytes, UINT8 flags, size_t extendedLength)
{
    if ((flags & NVAR_FLAG_EXTENDED) == 0 || (flags & NVAR_FLAG_VALID) == 0 ||
        (bytes[bytes.size() - extendedLength] & NVAR_EXTENDED_CHECKSUM) == 0) {
        return true;
    }
    UINT8 sum = UINT8(bytes[4] + bytes[5] + bytes[9]);
    for (size_t i = NVAR_GUID_INDEX_OFFSET; i < bytes.size(); ++i) {
        sum = UINT8(sum + bytes[i]);
    }
    return sum == 0;
}

bool IsSearchable(const NVAR_STORE& store, size_t record)
{
    NVAR_HEADER_FIELDS fields;
    return IsValidNvarRecord(store, record) && ReadHeader(store, record, fields) &&
           (fields.Flags & NVAR_FLAG_VALID) != 0 && (fields.Flags & NVAR_FLAG_DATA_ONLY) == 0;
}

} // namespace

bool IsValidNvarRecord(const NVAR_STORE& store, size_t record)
{
    NVAR_HEADER_FIELDS fields;
    if (!ReadHeader(store, record, fields) || fields.Flags == NVAR_FLAGS_ERASED || !SizeIsUsable(fields.Size) ||
        fields.Size > store.StoreEnd - record) {
        return false;
    }
    if (fields.Next != NVAR_NEXT_NONE && (fields.Next < fields.Size || fields.Next > store.StoreEnd - record)) {
        return false;
    }
    const std::span<const UINT8> bytes = store.Image.subspan(record, fields.Size);
    size_t nameBytes = 0;
    const size_t dataOffset = DataOffset(store, record, fields, nameBytes);
    size_t extendedLength = 0;
    if (dataOffset == 0 || dataOffset > bytes.size() ||
        !ExtendedLength(bytes, fields.Flags, dataOffset, extendedLength)) {
        return false;
    }
    return ChecksumHolds(bytes, fields.Flags, extendedLength);
}

void InitNvarStore(NVAR_STORE& store, std::span<const UINT8> image, size_t offset)
{
    store.Image = image;
    store.StoreEnd = image.size();
    store.FirstRecord = offset;
    const size_t first = FirstNvarRecord(store);
    if (first != NVAR_NO_RECORD) {
        store.FirstRecord = first;
    } else if (!IsValidNvarRecord(store, offset)) {
        store.StoreEnd = offset < image.size() ? offset : image.size();
    }
}

size_t NextNvarRecord(const NVAR_STORE& store, size_t record)
{
    size_t at = record;
    for (;;) {
        NVAR_HEADER_FIELDS fields;
        if (!ReadHeader(store, at, fields) || !SizeIsUsable(fields.Size) || fields.Size > store.StoreEnd - at) {
            return NVAR_NO_RECORD;
        }
        at += fields.Size;
        if (at >= store.StoreEnd) {
            return NVAR_NO_RECORD;
        }
        if (IsSearchable(store, at)) {
            return at;
        }
    }
}

size_t FirstNvarRecord(const NVAR_STORE& store)
{
    if (!IsValidNvarRecord(store, store.FirstRecord)) {
        return NVAR_NO_RECORD;
    }
    if (IsSearchable(store, store.FirstRecord)) {
        return store.FirstRecord;
    }
    return NextNvarRecord(store, store.FirstRecord);
}

bool NvarRecordMatches(const NVAR_STORE& store, size_t record, const CHAR16* name, const EFI_GUID& guid,
                       size_t& nameBytes)
{
    NVAR_HEADER_FIELDS fields;
    if (name == nullptr || !IsValidNvarRecord(store, record) || !ReadHeader(store, record, fields) ||
        (fields.Flags & NVAR_FLAG_DATA_ONLY) != 0) {
        return false;
    }
    const std::span<const UINT8> bytes = store.Image.subspan(record, fields.Size);
    EFI_GUID recordGuid{};
    size_t nameOffset = NVAR_NAME_AFTER_INDEX;
    if ((fields.Flags & NVAR_FLAG_GUID_INLINE) != 0) {
        nameOffset = NVAR_NAME_AFTER_GUID;
        if (!ReadGuidAt(bytes, NVAR_GUID_INDEX_OFFSET, recordGuid)) {
            return false;
        }
    } else {
        const size_t slot = bytes[NVAR_GUID_INDEX_OFFSET];
        if (!ReadGuidAt(store.Image, store.Image.size() - (slot + 1) * sizeof(EFI_GUID), recordGuid)) {
            return false;
        }
    }

    const bool ascii = (fields.Flags & NVAR_FLAG_ASCII_NAME) != 0;
    const size_t unit = ascii ? 1 : sizeof(CHAR16);
    for (size_t i = 0;; ++i) {
        const size_t at = nameOffset + i * unit;
        if (at + unit > bytes.size()) {
            return false;
        }
        const CHAR16 stored = ascii ? CHAR16(bytes[at]) : CHAR16(bytes[at] | (bytes[at + 1] << 8));
        const CHAR16 wanted = ascii ? CHAR16(name[i] & 0xFF) : name[i];
        if (stored != wanted) {
            return false;
        }
        if (stored == 0) {
            nameBytes = (i + 1) * unit;
            break;
        }
    }
    return recordGuid == guid;
}

size_t FindNvarVariable(const NVAR_STORE& store, const CHAR16* name, const EFI_GUID& guid, size_t& nameBytes)
{
    for (size_t record = FirstNvarRecord(store); record != NVAR_NO_RECORD; record = NextNvarRecord(store, record)) {
        if (NvarRecordMatches(store, record, name, guid, nameBytes)) {
            return record;
        }
    }
    return NVAR_NO_RECORD;
}

bool FindNvarData(const NVAR_STORE& store, size_t record, size_t nameBytes, std::span<const UINT8>& data)
{
    if (!IsValidNvarRecord(store, record)) {
        return false;
    }
    size_t newest = record;
    NVAR_HEADER_FIELDS fields;
    while (ReadHeader(store, newest, fields) && fields.Next != NVAR_NEXT_NONE) {
        const size_t next = newest + fields.Next;
        if (next >= store.StoreEnd || !IsValidNvarRecord(store, next)) {
            break;
        }
        newest = next;
    }
    if (!ReadHeader(store, newest, fields)) {
        return false;
    }
    const std::span<const UINT8> bytes = store.Image.subspan(newest, fields.Size);
    // A later full version carries its own name; its length is measured, not assumed.
    (void)nameBytes;
    size_t ownNameBytes = 0;
    const size_t dataOffset = DataOffset(store, newest, fields, ownNameBytes);
    size_t extendedLength = 0;
    if (dataOffset == 0 || dataOffset > bytes.size() ||
        !ExtendedLength(bytes, fields.Flags, dataOffset, extendedLength)) {
        return false;
    }
    data = bytes.subspan(dataOffset, bytes.size() - extendedLength - dataOffset);
    return true;
}

EFI_STATUS GetNvarVariable(const NVAR_STORE& store, const CHAR16* name, const EFI_GUID* guid, size_t* size,
                           void* buffer)
{
    if (name == nullptr || guid == nullptr || size == nullptr || (buffer == nullptr && *size != 0)) {
        return EFI_INVALID_PARAMETER;
    }
    size_t nameBytes = 0;
    const size_t record = FindNvarVariable(store, name, *guid, nameBytes);
    std::span<const UINT8> data;
    if (record == NVAR_NO_RECORD || !FindNvarData(store, record, nameBytes, data)) {
        return EFI_NOT_FOUND;
    }
    const size_t wanted = *size;
    *size = data.size();
    if (wanted < data.size()) {
        return EFI_BUFFER_TOO_SMALL;
    }
    if (!data.empty()) {
        std::memcpy(buffer, data.data(), data.size());
    }
    return EFI_SUCCESS;
}
