// Capsule files and the firmware image inside them. A capsule is the UEFI capsule header, a
// 16-bit offset of the ROM image, and the ROM image: firmware volumes whose files hold the
// flash driver that writes it. Everything here reads outside bytes: every size must cover its
// own header and fit inside its parent, nesting is limited, and what compressed and guided
// sections expand to is capped.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "uefi.h"

inline constexpr EFI_GUID FIRMWARE_CAPSULE_GUID = {
    0x4A3CA68B, 0x7723, 0x48FB, {0x80, 0x3D, 0x57, 0x8C, 0xC1, 0xFE, 0xC4, 0x4D}};
// The FFS file of the flash driver inside the ROM image.
inline constexpr EFI_GUID FLASH_DRIVER_FILE_GUID = {
    0x97AF1D95, 0x203C, 0x42DE, {0x8D, 0x6B, 0xD1, 0x3E, 0xB7, 0xE5, 0xA5, 0x5A}};

// The capsule header as far as it is read: the UEFI header, then the ROM-image offset.
constexpr size_t CAPSULE_GUID_OFFSET = 0;
constexpr size_t CAPSULE_HEADER_SIZE_OFFSET = 16;
constexpr size_t CAPSULE_IMAGE_SIZE_OFFSET = 24;
constexpr size_t CAPSULE_ROM_OFFSET_OFFSET = 28;
constexpr size_t CAPSULE_HEADER_MIN = 30;

enum class CAPSULE_KIND {
    CAPSULE,  // the header matched: the ROM image starts at its offset
    BARE_ROM, // no capsule header: the buffer is searched as a ROM image from its first byte
    DAMAGED,  // the GUID matched but the sizes do not fit the buffer
};

// Sorts a buffer as it was read. romOffset is where the ROM image starts.
CAPSULE_KIND ClassifyCapsule(std::span<const UINT8> buffer, size_t& romOffset);

constexpr size_t MAX_SECTION_DEPTH = 8;
constexpr size_t MAX_EXPANDED_BYTES = size_t{64} << 20;

// Bytes that an expansion produced, owned.
struct EXPANDED_BYTES {
    std::unique_ptr<UINT8[]> Bytes;
    size_t Size = 0;
    std::span<const UINT8> View() const { return {Bytes.get(), Size}; }
};

// How compressed and guided sections are opened. limit is the most the output may hold.
class CSectionExpander {
public:
    virtual ~CSectionExpander() = default;
    // Standard UEFI compression.
    virtual EFI_STATUS Decompress(std::span<const UINT8> data, size_t limit, EXPANDED_BYTES& out) = 0;
    // LZMA data with its 13-byte header; outputSize comes from that header.
    virtual EFI_STATUS DecompressLzma(std::span<const UINT8> data, size_t outputSize, EXPANDED_BYTES& out) = 0;
    // A GUID-defined section (header included) through the extractor that its GUID names.
    virtual EFI_STATUS Extract(const EFI_GUID& extractor, std::span<const UINT8> section, size_t limit,
                               EXPANDED_BYTES& out) = 0;
};

// One search through a ROM image. The buffers of expanded sections that hold the section found
// stay with the search, the others are freed as soon as their branch fails; a returned span
// lives as long as the search and the caller's buffer.
class CImageSearch {
public:
    explicit CImageSearch(CSectionExpander& expander) : m_expander(expander) {}

    // The section (header included) of the wanted type in the file named fileGuid, or, with no
    // GUID, in the buffer read as a run of sections.
    [[nodiscard]] EFI_STATUS FindSectionInImage(std::span<const UINT8> image, const EFI_GUID* fileGuid,
                                                UINT8 sectionType, std::span<const UINT8>& section);
    // The whole FFS file (header included) named guid in the image's volumes.
    [[nodiscard]] EFI_STATUS FindFileInFirmwareVolumes(std::span<const UINT8> image, const EFI_GUID& guid,
                                                       std::span<const UINT8>& file);
    // Expands a compression section and searches the result.
    [[nodiscard]] EFI_STATUS DecompressSection(std::span<const UINT8> compression, UINT8 sectionType,
                                               std::span<const UINT8>& section);

    size_t ExpandedBytes() const { return m_expandedBytes; }

private:
    EFI_STATUS SearchSections(std::span<const UINT8> run, UINT8 sectionType, size_t depth,
                              std::span<const UINT8>& section);
    EFI_STATUS SearchVolumes(std::span<const UINT8> image, const EFI_GUID& guid, size_t depth,
                             std::span<const UINT8>& file);
    EFI_STATUS SearchVolume(std::span<const UINT8> volume, const EFI_GUID& guid, size_t depth,
                            std::span<const UINT8>& file);
    EFI_STATUS SearchGuidedSection(std::span<const UINT8> whole, size_t headerLength, UINT8 sectionType, size_t depth,
                                   std::span<const UINT8>& section);
    EFI_STATUS Decompress(std::span<const UINT8> compression, UINT8 sectionType, size_t depth,
                          std::span<const UINT8>& section);
    // Searches an expansion; keeps its buffer when the section lies in it.
    EFI_STATUS SearchExpansion(EXPANDED_BYTES expansion, UINT8 sectionType, size_t depth,
                               std::span<const UINT8>& section);
    size_t ExpansionRoom() const { return MAX_EXPANDED_BYTES - m_expandedBytes; }

    CSectionExpander& m_expander;
    size_t m_expandedBytes = 0;
    std::vector<EXPANDED_BYTES> m_kept;
};

// The length of an FFS file's header (24, or 32 for a large file); 0 when it cannot be read.
size_t FileHeaderLength(std::span<const UINT8> file);
// The length of a section's common header (4, or 8 with the 32-bit size); 0 when unreadable.
size_t SectionHeaderLength(std::span<const UINT8> section);

// The extractors a GUID-defined section may name: the standard LZMA and CRC32 ones, and those
// that the board adds. Any other GUID makes the section a dead end.
bool IsAcceptedExtractor(const EFI_GUID& guid);
void SetBoardSectionExtractors(std::span<const EFI_GUID> extractors);

// Opens sections through the firmware's decompress and guided-section extraction protocols.
class CFirmwareSectionExpander : public CSectionExpander {
public:
    EFI_STATUS Decompress(std::span<const UINT8> data, size_t limit, EXPANDED_BYTES& out) override;
    EFI_STATUS DecompressLzma(std::span<const UINT8> data, size_t outputSize, EXPANDED_BYTES& out) override;
    EFI_STATUS Extract(const EFI_GUID& extractor, std::span<const UINT8> section, size_t limit,
                       EXPANDED_BYTES& out) override;
};
