#include "update/flash/capsule_image.h"

#include <cstring>
#include <new>

#include "byte_reader.h"
#include "efi_globals.h"
#include "uefi/protocols/firmware_volume2.h"
#include "uefi/protocols/section_extraction.h"

namespace {

constexpr size_t VOLUME_SCAN_STEP = 4096;
constexpr size_t VOLUME_LENGTH_OFFSET = 32;
constexpr size_t VOLUME_SIGNATURE_OFFSET = 40;
constexpr size_t VOLUME_HEADER_LENGTH_OFFSET = 48;
constexpr size_t VOLUME_EXT_HEADER_OFFSET = 52;
constexpr size_t VOLUME_HEADER_MIN = 56;
constexpr size_t EXT_HEADER_SIZE_OFFSET = 16;
constexpr UINT32 VOLUME_SIGNATURE = 0x4856465F; // "_FVH"

constexpr size_t FILE_HEADER_SIZE = 24;
constexpr size_t LARGE_FILE_HEADER_SIZE = 32;
constexpr size_t FILE_TYPE_OFFSET = 18;
constexpr size_t FILE_ATTRIBUTES_OFFSET = 19;
constexpr size_t FILE_SIZE_OFFSET = 20;
constexpr size_t FILE_STATE_OFFSET = 23;
constexpr size_t FILE_LARGE_SIZE_OFFSET = 24;
constexpr UINT8 FILE_ATTRIBUTE_LARGE = 0x01;
constexpr UINT8 FILE_STATE_FREE_SPACE = 0xFF;
constexpr UINT8 FILE_TYPE_PAD = 0xF0;

constexpr size_t SECTION_HEADER_SIZE = 4;
constexpr size_t LONG_SECTION_HEADER_SIZE = 8;
constexpr UINT32 SECTION_SIZE_IN_LONG_FORM = 0xFFFFFF;
constexpr UINT32 END_OF_SECTIONS = 0xFFFFFFFF;
constexpr size_t GUIDED_DATA_OFFSET_FIELD = 16;
constexpr size_t GUIDED_HEADER_MIN = 20;

constexpr UINT8 COMPRESSION_NONE = 0;
constexpr UINT8 COMPRESSION_STANDARD = 1;
constexpr size_t COMPRESSION_FIELDS = 5; // 32-bit uncompressed length, type byte
constexpr size_t LZMA_HEADER_SIZE = 13;
constexpr size_t LZMA_SIZE_OFFSET = 5;

constexpr size_t MAX_BOARD_EXTRACTORS = 4;
EFI_GUID gBoardExtractors[MAX_BOARD_EXTRACTORS];
size_t gBoardExtractorCount = 0;

constexpr size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

UINT32 ReadU32At(std::span<const UINT8> bytes, size_t offset)
{
    CByteReader reader(bytes);
    UINT32 value = 0;
    return reader.Seek(offset) && reader.ReadU32(value) ? value : 0;
}

UINT16 ReadU16At(std::span<const UINT8> bytes, size_t offset)
{
    CByteReader reader(bytes);
    UINT16 value = 0;
    return reader.Seek(offset) && reader.ReadU16(value) ? value : 0;
}

bool GuidAt(std::span<const UINT8> bytes, size_t offset, EFI_GUID& guid)
{
    CByteReader reader(bytes);
    return reader.Seek(offset) && reader.ReadGuid(guid);
}

// The total size of an FFS file, 0 when its header cannot be read.
size_t FileSize(std::span<const UINT8> file)
{
    const size_t header = FileHeaderLength(file);
    if (header == 0) {
        return 0;
    }
    if (header == LARGE_FILE_HEADER_SIZE) {
        return ReadU32At(file, FILE_LARGE_SIZE_OFFSET);
    }
    CByteReader reader(file);
    UINT32 size = 0;
    return reader.Seek(FILE_SIZE_OFFSET) && reader.ReadU24(size) ? size : 0;
}

bool AllocateExpansion(size_t size, EXPANDED_BYTES& out)
{
    out.Bytes.reset(new (std::nothrow) UINT8[size == 0 ? 1 : size]);
    out.Size = out.Bytes ? size : 0;
    return out.Bytes != nullptr;
}

} // namespace

CAPSULE_KIND ClassifyCapsule(std::span<const UINT8> buffer, size_t& romOffset)
{
    romOffset = 0;
    EFI_GUID guid{};
    if (buffer.size() <= sizeof(EFI_CAPSULE_HEADER) || !GuidAt(buffer, CAPSULE_GUID_OFFSET, guid) ||
        !(guid == FIRMWARE_CAPSULE_GUID)) {
        return CAPSULE_KIND::BARE_ROM;
    }
    const UINT32 imageSize = ReadU32At(buffer, CAPSULE_IMAGE_SIZE_OFFSET);
    // A header that claims more than was read belongs to a truncated capsule: nothing of it
    // may be read as a ROM image.
    if (imageSize > buffer.size()) {
        return CAPSULE_KIND::DAMAGED;
    }
    if (imageSize != buffer.size()) {
        return CAPSULE_KIND::BARE_ROM;
    }
    if (buffer.size() < CAPSULE_HEADER_MIN) {
        return CAPSULE_KIND::DAMAGED;
    }
    const size_t offset = ReadU16At(buffer, CAPSULE_ROM_OFFSET_OFFSET);
    if (offset >= buffer.size()) {
        return CAPSULE_KIND::DAMAGED;
    }
    romOffset = offset;
    return CAPSULE_KIND::CAPSULE;
}

size_t FileHeaderLength(std::span<const UINT8> file)
{
    if (file.size() < FILE_HEADER_SIZE) {
        return 0;
    }
    if ((file[FILE_ATTRIBUTES_OFFSET] & FILE_ATTRIBUTE_LARGE) == 0) {
        return FILE_HEADER_SIZE;
    }
    return file.size() >= LARGE_FILE_HEADER_SIZE ? LARGE_FILE_HEADER_SIZE : 0;
}

size_t SectionHeaderLength(std::span<const UINT8> section)
{
    CByteReader reader(section);
    UINT32 size = 0;
    if (!reader.ReadU24(size)) {
        return 0;
    }
    if (size != SECTION_SIZE_IN_LONG_FORM) {
        return section.size() >= SECTION_HEADER_SIZE ? SECTION_HEADER_SIZE : 0;
    }
    return section.size() >= LONG_SECTION_HEADER_SIZE ? LONG_SECTION_HEADER_SIZE : 0;
}

bool IsAcceptedExtractor(const EFI_GUID& guid)
{
    if (guid == LZMA_CUSTOM_DECOMPRESS_GUID || guid == CRC32_GUIDED_SECTION_GUID) {
        return true;
    }
    for (size_t i = 0; i < gBoardExtractorCount; ++i) {
        if (gBoardExtractors[i] == guid) {
            return true;
        }
    }
    return false;
}

void SetBoardSectionExtractors(std::span<const EFI_GUID> extractors)
{
    gBoardExtractorCount = 0;
    for (const EFI_GUID& guid : extractors) {
        if (gBoardExtractorCount < MAX_BOARD_EXTRACTORS) {
            gBoardExtractors[gBoardExtractorCount++] = guid;
        }
    }
}

EFI_STATUS CImageSearch::FindSectionInImage(std::span<const UINT8> image, const EFI_GUID* fileGuid, UINT8 sectionType,
                                            std::span<const UINT8>& section)
{
    if (fileGuid == nullptr) {
        return SearchSections(image, sectionType, 0, section);
    }
    std::span<const UINT8> file;
    EFI_STATUS status = FindFileInFirmwareVolumes(image, *fileGuid, file);
    if (EFI_ERROR(status)) {
        return status;
    }
    const UINT8 type = file[FILE_TYPE_OFFSET];
    if (type == EFI_FV_FILETYPE_RAW || type == FILE_TYPE_PAD) {
        return EFI_NOT_FOUND;
    }
    return SearchSections(file.subspan(FileHeaderLength(file)), sectionType, 0, section);
}

EFI_STATUS CImageSearch::FindFileInFirmwareVolumes(std::span<const UINT8> image, const EFI_GUID& guid,
                                                   std::span<const UINT8>& file)
{
    return SearchVolumes(image, guid, 0, file);
}

EFI_STATUS CImageSearch::DecompressSection(std::span<const UINT8> compression, UINT8 sectionType,
                                           std::span<const UINT8>& section)
{
    return Decompress(compression, sectionType, 0, section);
}

EFI_STATUS CImageSearch::SearchVolumes(std::span<const UINT8> image, const EFI_GUID& guid, size_t depth,
                                       std::span<const UINT8>& file)
{
    if (depth > MAX_SECTION_DEPTH) {
        return EFI_NOT_FOUND;
    }
    size_t offset = 0;
    while (offset < image.size() && image.size() - offset > VOLUME_HEADER_LENGTH_OFFSET) {
        const std::span<const UINT8> rest = image.subspan(offset);
        if (ReadU32At(rest, VOLUME_SIGNATURE_OFFSET) != VOLUME_SIGNATURE) {
            offset += VOLUME_SCAN_STEP;
            continue;
        }
        CByteReader reader(rest);
        UINT64 length = 0;
        if (!reader.Seek(VOLUME_LENGTH_OFFSET) || !reader.ReadU64(length) || length > rest.size()) {
            return EFI_NOT_FOUND;
        }
        if (length < VOLUME_HEADER_MIN) {
            return EFI_NOT_FOUND;
        }
        if (SearchVolume(rest.first(size_t(length)), guid, depth, file) == EFI_SUCCESS) {
            return EFI_SUCCESS;
        }
        offset += AlignUp(size_t(length), VOLUME_SCAN_STEP);
    }
    return EFI_NOT_FOUND;
}

EFI_STATUS CImageSearch::SearchVolume(std::span<const UINT8> volume, const EFI_GUID& guid, size_t depth,
                                      std::span<const UINT8>& file)
{
    const size_t headerLength = ReadU16At(volume, VOLUME_HEADER_LENGTH_OFFSET);
    const size_t extOffset = ReadU16At(volume, VOLUME_EXT_HEADER_OFFSET);
    if (headerLength < VOLUME_HEADER_MIN || headerLength > volume.size()) {
        return EFI_NOT_FOUND;
    }
    size_t offset = headerLength;
    if (extOffset != 0) {
        const UINT32 extSize = ReadU32At(volume, extOffset + EXT_HEADER_SIZE_OFFSET);
        if (extOffset < headerLength || extSize == 0 || extOffset + size_t(extSize) > volume.size()) {
            return EFI_NOT_FOUND;
        }
        offset = extOffset + extSize;
    }
    offset = AlignUp(offset, 8);
    while (offset < volume.size() && volume.size() - offset >= FILE_HEADER_SIZE) {
        const std::span<const UINT8> rest = volume.subspan(offset);
        if (rest[FILE_STATE_OFFSET] == FILE_STATE_FREE_SPACE) {
            break;
        }
        const size_t header = FileHeaderLength(rest);
        const size_t size = FileSize(rest);
        if (header == 0 || size < header || size > rest.size()) {
            return EFI_NOT_FOUND;
        }
        const std::span<const UINT8> candidate = rest.first(size);
        EFI_GUID name{};
        (void)GuidAt(candidate, 0, name);
        if (name == guid) {
            file = candidate;
            return EFI_SUCCESS;
        }
        if (candidate[FILE_TYPE_OFFSET] == EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE) {
            std::span<const UINT8> image;
            if (SearchSections(candidate.subspan(header), EFI_SECTION_FIRMWARE_VOLUME_IMAGE, depth + 1, image) ==
                    EFI_SUCCESS &&
                SearchVolumes(image.subspan(SectionHeaderLength(image)), guid, depth + 1, file) == EFI_SUCCESS) {
                return EFI_SUCCESS;
            }
        }
        offset += AlignUp(size, 8);
    }
    return EFI_NOT_FOUND;
}

EFI_STATUS CImageSearch::SearchSections(std::span<const UINT8> run, UINT8 sectionType, size_t depth,
                                        std::span<const UINT8>& section)
{
    if (depth > MAX_SECTION_DEPTH) {
        return EFI_NOT_FOUND;
    }
    size_t offset = 0;
    while (run.size() - offset >= SECTION_HEADER_SIZE) {
        const std::span<const UINT8> rest = run.subspan(offset);
        if (ReadU32At(rest, 0) == END_OF_SECTIONS) {
            break;
        }
        const size_t header = SectionHeaderLength(rest);
        if (header == 0) {
            return EFI_NOT_FOUND;
        }
        size_t size = 0;
        if (header == LONG_SECTION_HEADER_SIZE) {
            size = ReadU32At(rest, SECTION_HEADER_SIZE);
        } else {
            CByteReader reader(rest);
            UINT32 size24 = 0;
            (void)reader.ReadU24(size24);
            size = size24;
        }
        // A size that does not cover its header would never move the walk on.
        if (size < header || size > rest.size()) {
            return EFI_NOT_FOUND;
        }
        const std::span<const UINT8> whole = rest.first(size);
        const UINT8 type = whole[3];
        if (type == sectionType) {
            section = whole;
            return EFI_SUCCESS;
        }
        if (type == EFI_SECTION_GUID_DEFINED) {
            const EFI_STATUS status = SearchGuidedSection(whole, header, sectionType, depth, section);
            if (status != EFI_ABORTED) {
                return status;
            }
        } else if (type == EFI_SECTION_COMPRESSION) {
            if (Decompress(whole, sectionType, depth, section) == EFI_SUCCESS) {
                return EFI_SUCCESS;
            }
        }
        offset += AlignUp(size, 4);
        if (offset >= run.size()) {
            break;
        }
    }
    return EFI_NOT_FOUND;
}

// EFI_ABORTED when the section is a dead end and the walk goes on; otherwise the result of the
// whole walk, since once an extraction succeeded its output decides.
EFI_STATUS CImageSearch::SearchGuidedSection(std::span<const UINT8> whole, size_t headerLength, UINT8 sectionType,
                                             size_t depth, std::span<const UINT8>& section)
{
    EFI_GUID extractor{};
    if (whole.size() < headerLength + GUIDED_HEADER_MIN || !GuidAt(whole, headerLength, extractor) ||
        !IsAcceptedExtractor(extractor)) {
        return EFI_ABORTED;
    }
    EXPANDED_BYTES output;
    if (EFI_ERROR(m_expander.Extract(extractor, whole, ExpansionRoom(), output)) || output.Size > ExpansionRoom()) {
        return EFI_ABORTED;
    }
    return SearchExpansion(std::move(output), sectionType, depth, section);
}

EFI_STATUS CImageSearch::Decompress(std::span<const UINT8> compression, UINT8 sectionType, size_t depth,
                                    std::span<const UINT8>& section)
{
    const size_t header = SectionHeaderLength(compression);
    if (header == 0 || compression.size() < header + COMPRESSION_FIELDS) {
        return EFI_NOT_FOUND;
    }
    const UINT8 kind = compression[header + 4];
    const std::span<const UINT8> data = compression.subspan(header + COMPRESSION_FIELDS);
    if (kind == COMPRESSION_NONE) {
        return SearchSections(data, sectionType, depth + 1, section);
    }
    EXPANDED_BYTES output;
    if (kind == COMPRESSION_STANDARD) {
        if (EFI_ERROR(m_expander.Decompress(data, ExpansionRoom(), output))) {
            return EFI_NOT_FOUND;
        }
    } else {
        if (data.size() <= LZMA_HEADER_SIZE) {
            return EFI_INVALID_PARAMETER;
        }
        const size_t outputSize = ReadU32At(data, LZMA_SIZE_OFFSET);
        if (outputSize > ExpansionRoom() || EFI_ERROR(m_expander.DecompressLzma(data, outputSize, output))) {
            return EFI_NOT_FOUND;
        }
    }
    if (output.Size > ExpansionRoom()) {
        return EFI_NOT_FOUND;
    }
    return SearchExpansion(std::move(output), sectionType, depth, section);
}

EFI_STATUS CImageSearch::SearchExpansion(EXPANDED_BYTES expansion, UINT8 sectionType, size_t depth,
                                         std::span<const UINT8>& section)
{
    m_expandedBytes += expansion.Size;
    const EFI_STATUS status = SearchSections(expansion.View(), sectionType, depth + 1, section);
    if (status == EFI_SUCCESS) {
        m_kept.push_back(std::move(expansion));
    }
    return status;
}

EFI_STATUS CFirmwareSectionExpander::Decompress(std::span<const UINT8> data, size_t limit, EXPANDED_BYTES& out)
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&EFI_DECOMPRESS_PROTOCOL_GUID, nullptr, &interface))) {
        return EFI_UNSUPPORTED;
    }
    auto* decompress = static_cast<EFI_DECOMPRESS_PROTOCOL*>(interface);
    UINT32 destinationSize = 0;
    UINT32 scratchSize = 0;
    const auto sourceSize = UINT32(data.size());
    if (data.size() > UINT32(-1)) {
        return EFI_BAD_BUFFER_SIZE;
    }
    EFI_STATUS status = decompress->GetInfo(decompress, data.data(), sourceSize, &destinationSize, &scratchSize);
    if (EFI_ERROR(status)) {
        return status;
    }
    if (destinationSize > limit || scratchSize > MAX_EXPANDED_BYTES) {
        return EFI_BAD_BUFFER_SIZE;
    }
    EXPANDED_BYTES scratch;
    if (!AllocateExpansion(destinationSize, out) || !AllocateExpansion(scratchSize, scratch)) {
        return EFI_OUT_OF_RESOURCES;
    }
    return decompress->Decompress(decompress, data.data(), sourceSize, out.Bytes.get(), destinationSize,
                                  scratch.Bytes.get(), scratchSize);
}

EFI_STATUS CFirmwareSectionExpander::DecompressLzma(std::span<const UINT8> data, size_t outputSize, EXPANDED_BYTES& out)
{
    // The platform decodes LZMA only as a guided section: the data is wrapped in one.
    constexpr size_t WRAPPER_HEADER = SECTION_HEADER_SIZE + sizeof(EFI_GUID) + 4;
    const size_t total = WRAPPER_HEADER + data.size();
    if (total >= SECTION_SIZE_IN_LONG_FORM) {
        return EFI_BAD_BUFFER_SIZE;
    }
    EXPANDED_BYTES wrapped;
    if (!AllocateExpansion(total, wrapped)) {
        return EFI_OUT_OF_RESOURCES;
    }
    UINT8* bytes = wrapped.Bytes.get();
    bytes[0] = UINT8(total);
    bytes[1] = UINT8(total >> 8);
    bytes[2] = UINT8(total >> 16);
    bytes[3] = EFI_SECTION_GUID_DEFINED;
    std::memcpy(bytes + SECTION_HEADER_SIZE, &LZMA_CUSTOM_DECOMPRESS_GUID, sizeof(EFI_GUID));
    bytes[20] = UINT8(WRAPPER_HEADER);
    bytes[21] = 0;
    bytes[22] = 1; // the data must be processed
    bytes[23] = 0;
    std::memcpy(bytes + WRAPPER_HEADER, data.data(), data.size());
    const EFI_STATUS status = Extract(LZMA_CUSTOM_DECOMPRESS_GUID, wrapped.View(), outputSize, out);
    if (!EFI_ERROR(status) && out.Size != outputSize) {
        return EFI_VOLUME_CORRUPTED;
    }
    return status;
}

EFI_STATUS CFirmwareSectionExpander::Extract(const EFI_GUID& extractor, std::span<const UINT8> section, size_t limit,
                                             EXPANDED_BYTES& out)
{
    if (!IsAcceptedExtractor(extractor)) {
        return EFI_ACCESS_DENIED;
    }
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&extractor, nullptr, &interface))) {
        return EFI_UNSUPPORTED;
    }
    auto* extraction = static_cast<EFI_GUIDED_SECTION_EXTRACTION_PROTOCOL*>(interface);
    void* output = nullptr;
    UINTN outputSize = 0;
    UINT32 authentication = 0;
    const EFI_STATUS status =
        extraction->ExtractSection(extraction, section.data(), &output, &outputSize, &authentication);
    if (EFI_ERROR(status)) {
        return status;
    }
    EFI_STATUS result = EFI_SUCCESS;
    if (output == nullptr || outputSize > limit) {
        result = EFI_BAD_BUFFER_SIZE;
    } else if (!AllocateExpansion(outputSize, out)) {
        result = EFI_OUT_OF_RESOURCES;
    } else {
        std::memcpy(out.Bytes.get(), output, outputSize);
    }
    if (output != nullptr) {
        (void)gBS->FreePool(output);
    }
    return result;
}
