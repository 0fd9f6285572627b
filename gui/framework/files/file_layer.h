// The front end's file layer: fonts and images are read by name. "file://" names are looked for on
// every simple file system, the driver's own volume first; source names are a prefix with a decimal
// index, ':' and a path: "fsN:\path" (or a volume label instead of fsN) for file systems and
// "fvN:file[:section]" for firmware volumes, where the file is its name GUID or its user-interface
// name and the section type is hexadecimal. One file is embedded in the driver: the front end's font.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "uefi.h"
#include "uefi/protocols/simple_file_system.h"

constexpr size_t RESOURCE_NAME_MAX = 511;
constexpr uint32_t RESOURCE_OPEN_READ = 1;
constexpr uint32_t RESOURCE_OPEN_WRITE = 2;

enum SEEK_ORIGIN : int32_t {
    SEEK_FROM_START = 0,
    SEEK_FROM_CURRENT = 1,
    SEEK_FROM_END = 2,
};

enum class FILE_SOURCE {
    MEMORY,
    FIRMWARE_VOLUME,
    FILE_SYSTEM,
};

// One open file of a volume, a firmware volume or memory.
class CFileObject {
public:
    // NULL when the name matches no source or the file cannot be opened.
    static std::unique_ptr<CFileObject> OpenPath(std::string_view name, uint64_t mode, uint8_t sectionType);
    // A file over bytes that the caller keeps alive; never reachable from a name.
    static std::unique_ptr<CFileObject> OverMemory(std::span<const uint8_t> bytes);
    ~CFileObject();
    CFileObject(const CFileObject&) = delete;
    CFileObject& operator=(const CFileObject&) = delete;

    // Reads count bytes at the position; EFI_END_OF_FILE when they reach beyond the end. On success
    // count is the number of bytes read.
    [[nodiscard]] EFI_STATUS Read(void* buffer, size_t& count);
    [[nodiscard]] EFI_STATUS Seek(int64_t value, int32_t origin);
    uint64_t Size() const { return m_size; }
    uint64_t Position() const { return m_position; }
    FILE_SOURCE Source() const { return m_source; }

private:
    explicit CFileObject(FILE_SOURCE source) : m_source(source) {}
    static std::unique_ptr<CFileObject> OpenOnFileSystem(EFI_HANDLE volume, std::string_view path, uint64_t mode);
    static std::unique_ptr<CFileObject> OpenOnFirmwareVolume(EFI_HANDLE volume, std::string_view rest,
                                                             uint8_t sectionType);

    FILE_SOURCE m_source;
    uint64_t m_position = 0;
    uint64_t m_size = 0;
    const uint8_t* m_memory = nullptr;
    // The section or file that a firmware-volume open read, owned.
    std::vector<uint8_t> m_data;
    EFI_FILE_PROTOCOL* m_file = nullptr;
};

// What the 2D library and the font loader open: a file source or the embedded file.
class CResourceFile {
public:
    static std::unique_ptr<CResourceFile> Open(std::string_view name, uint32_t flags);
    static std::unique_ptr<CResourceFile> OpenForRead(std::string_view name) { return Open(name, RESOURCE_OPEN_READ); }

    // The bytes read: 0 when the embedded file has fewer than count left, or when a read fails.
    size_t Read(void* buffer, size_t count);
    [[nodiscard]] EFI_STATUS Seek(int64_t offset, int32_t whence);
    uint64_t Size() const;
    uint64_t Position() const;

private:
    CResourceFile() = default;

    std::span<const uint8_t> m_embedded;
    uint64_t m_position = 0;
    std::unique_ptr<CFileObject> m_file;
};

// Reads a whole file of at most maxSize bytes; empty when it cannot be opened, is empty, is larger or
// cannot be read.
std::vector<uint8_t> ReadWholeResourceFile(std::string_view name, size_t maxSize);

// The image cache's file source: the bytes of a "file://" image of at most 16 MiB.
constexpr size_t MAX_IMAGE_FILE_SIZE = size_t{16} << 20;
std::unique_ptr<uint8_t[]> ReadImageFile(const char* path, size_t* size);

// Locates the volumes again: the simple file systems (with their labels) and the firmware volumes.
void RefreshVolumeLists();
size_t FileSystemCount();
std::string FileSystemName(size_t index);

// The embedded font, linked into the driver.
extern const uint8_t gEmbeddedFontBytes[];
extern const size_t gEmbeddedFontSize;
constexpr std::string_view EMBEDDED_FONT_NAME = "DroidSans.ttf";
