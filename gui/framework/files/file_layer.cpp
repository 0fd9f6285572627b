#include "gui/framework/files/file_layer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "efi_globals.h"
#include "pool_buffer.h"
#include "uefi/protocols/firmware_volume2.h"
#include "uefi/protocols/loaded_image.h"

namespace {

constexpr std::string_view FILE_SCHEME = "file://";
constexpr char PATH_SEPARATOR = '\\';
constexpr uint32_t GUID_TEXT_DIGITS = 32;

struct VOLUME_LISTS {
    std::vector<EFI_HANDLE> FileSystems;
    std::vector<std::u16string> Labels;
    std::vector<EFI_HANDLE> FirmwareVolumes;
};

VOLUME_LISTS& Volumes()
{
    static VOLUME_LISTS lists;
    return lists;
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (LowerAscii(text[i]) != LowerAscii(prefix[i])) {
            return false;
        }
    }
    return true;
}

// The decimal index of a source prefix such as "fs12" for the letters "fs"; none when the prefix is
// not those letters followed by digits only.
std::optional<size_t> ParseSourceIndex(std::string_view prefix, std::string_view letters)
{
    if (!StartsWithNoCase(prefix, letters) || prefix.size() == letters.size()) {
        return std::nullopt;
    }
    constexpr size_t MAX_INDEX_DIGITS = 6;
    const std::string_view digits = prefix.substr(letters.size());
    if (digits.size() > MAX_INDEX_DIGITS) {
        return std::nullopt;
    }
    size_t index = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        index = index * 10 + static_cast<size_t>(c - '0');
    }
    return index;
}

std::optional<uint32_t> ParseHex(std::string_view text)
{
    constexpr size_t MAX_HEX_DIGITS = 8;
    if (text.empty() || text.size() > MAX_HEX_DIGITS) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (char c : text) {
        const char l = LowerAscii(c);
        uint32_t digit = 0;
        if (l >= '0' && l <= '9') {
            digit = static_cast<uint32_t>(l - '0');
        } else if (l >= 'a' && l <= 'f') {
            digit = static_cast<uint32_t>(l - 'a' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return value;
}

// Printable ASCII only: a name never carries control characters into a file system.
std::optional<std::u16string> ToFilePath(std::string_view path)
{
    std::u16string wide;
    wide.reserve(path.size() + 1);
    for (char c : path) {
        constexpr char FIRST_PRINTABLE = 0x20;
        constexpr char LAST_PRINTABLE = 0x7E;
        if (c < FIRST_PRINTABLE || c > LAST_PRINTABLE) {
            return std::nullopt;
        }
        wide.push_back(c == '/' ? u'\\' : static_cast<char16_t>(c));
    }
    if (wide.empty()) {
        wide.push_back(u'\\');
    }
    return wide;
}

// '_' in a name stands for a space of the label.
bool LabelMatches(std::string_view name, const std::u16string& label)
{
    if (label.empty() || name.size() != label.size()) {
        return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t wanted = name[i] == '_' ? u' ' : static_cast<char16_t>(static_cast<unsigned char>(name[i]));
        if (label[i] != wanted) {
            return false;
        }
    }
    return true;
}

std::vector<uint8_t> ReadInfo(EFI_FILE_PROTOCOL* file, const EFI_GUID& type)
{
    UINTN size = 0;
    if (file->GetInfo(file, &type, &size, nullptr) != EFI_BUFFER_TOO_SMALL || size == 0) {
        return {};
    }
    std::vector<uint8_t> info(size);
    if (EFI_ERROR(file->GetInfo(file, &type, &size, info.data()))) {
        return {};
    }
    info.resize(size);
    return info;
}

std::u16string ReadVolumeLabel(EFI_HANDLE handle)
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handle, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &interface))) {
        return {};
    }
    auto* fileSystem = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*>(interface);
    EFI_FILE_PROTOCOL* root = nullptr;
    if (EFI_ERROR(fileSystem->OpenVolume(fileSystem, &root)) || root == nullptr) {
        return {};
    }
    const std::vector<uint8_t> info = ReadInfo(root, EFI_FILE_SYSTEM_INFO_GUID);
    (void)root->Close(root);
    constexpr size_t LABEL_OFFSET = offsetof(EFI_FILE_SYSTEM_INFO, VolumeLabel);
    if (info.size() <= LABEL_OFFSET) {
        return {};
    }
    std::u16string label;
    for (size_t i = LABEL_OFFSET; i + 1 < info.size(); i += sizeof(char16_t)) {
        char16_t c = 0;
        std::memcpy(&c, info.data() + i, sizeof(c));
        if (c == 0) {
            break;
        }
        label.push_back(c);
    }
    return label;
}

std::vector<EFI_HANDLE> LocateAll(const EFI_GUID& protocol)
{
    UINTN count = 0;
    CPoolBuffer<EFI_HANDLE> handles;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &protocol, nullptr, &count, handles.Adopt())) || !handles) {
        return {};
    }
    return std::vector<EFI_HANDLE>(handles.Get(), handles.Get() + count);
}

// The 32 hexadecimal digits of a GUID in its printed order, lower case.
std::string GuidDigits(const EFI_GUID& guid)
{
    static constexpr char HEX[] = "0123456789abcdef";
    std::string digits;
    auto put = [&](uint64_t value, int nibbles) {
        for (int i = nibbles - 1; i >= 0; --i) {
            digits.push_back(HEX[(value >> (4 * i)) & 0xF]);
        }
    };
    put(guid.Data1, 8);
    put(guid.Data2, 4);
    put(guid.Data3, 4);
    for (uint8_t b : guid.Data4) {
        put(b, 2);
    }
    return digits;
}

bool NameIsGuid(std::string_view name, const EFI_GUID& guid)
{
    std::string digits;
    for (char c : name) {
        if (c != '-') {
            digits.push_back(LowerAscii(c));
        }
    }
    return digits.size() == GUID_TEXT_DIGITS && digits == GuidDigits(guid);
}

bool UserInterfaceNameIs(const EFI_FIRMWARE_VOLUME2_PROTOCOL* volume, const EFI_GUID& file, std::string_view name)
{
    CPoolBuffer<uint8_t> section;
    UINTN size = 0;
    UINT32 authentication = 0;
    if (EFI_ERROR(volume->ReadSection(volume, &file, EFI_SECTION_USER_INTERFACE, 0, section.AdoptVoid(), &size,
                                      &authentication)) ||
        !section) {
        return false;
    }
    const size_t units = size / sizeof(char16_t);
    size_t length = 0;
    while (length < units) {
        char16_t c = 0;
        std::memcpy(&c, section.Get() + length * sizeof(char16_t), sizeof(c));
        if (c == 0) {
            break;
        }
        if (length >= name.size() || c != static_cast<char16_t>(static_cast<unsigned char>(name[length]))) {
            return false;
        }
        ++length;
    }
    return length == name.size();
}

std::string VolumeName(size_t index)
{
    return "fs" + std::to_string(index) + ":";
}

EFI_HANDLE ImageDevice()
{
    void* interface = nullptr;
    if (gImageHandle == nullptr ||
        EFI_ERROR(gBS->HandleProtocol(gImageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &interface)) ||
        interface == nullptr) {
        return nullptr;
    }
    return static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(interface)->DeviceHandle;
}

// True when the text starts with fs, digits, ':' and '\'.
bool StartsWithVolumeName(std::string_view text)
{
    const size_t colon = text.find(':');
    return colon != std::string_view::npos && colon + 1 < text.size() && text[colon + 1] == PATH_SEPARATOR &&
           ParseSourceIndex(text.substr(0, colon), "fs").has_value();
}

} // namespace

void RefreshVolumeLists()
{
    VOLUME_LISTS& lists = Volumes();
    lists.FileSystems = LocateAll(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID);
    lists.Labels.clear();
    for (EFI_HANDLE handle : lists.FileSystems) {
        lists.Labels.push_back(ReadVolumeLabel(handle));
    }
    lists.FirmwareVolumes = LocateAll(EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID);
}

size_t FileSystemCount()
{
    return Volumes().FileSystems.size();
}

std::string FileSystemName(size_t index)
{
    return VolumeName(index);
}

std::unique_ptr<CFileObject> CFileObject::OverMemory(std::span<const uint8_t> bytes)
{
    std::unique_ptr<CFileObject> file(new CFileObject(FILE_SOURCE::MEMORY));
    file->m_memory = bytes.data();
    file->m_size = bytes.size();
    return file;
}

std::unique_ptr<CFileObject> CFileObject::OpenPath(std::string_view name, uint64_t mode, uint8_t sectionType)
{
    RefreshVolumeLists();
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos) {
        return nullptr;
    }
    const std::string_view prefix = name.substr(0, colon);
    const std::string_view rest = name.substr(colon + 1);
    const VOLUME_LISTS& lists = Volumes();
    // The index forms come first, so a volume labelled like one cannot capture its names.
    if (const auto index = ParseSourceIndex(prefix, "fs")) {
        return *index < lists.FileSystems.size() ? OpenOnFileSystem(lists.FileSystems[*index], rest, mode) : nullptr;
    }
    if (const auto index = ParseSourceIndex(prefix, "fv")) {
        return *index < lists.FirmwareVolumes.size()
                   ? OpenOnFirmwareVolume(lists.FirmwareVolumes[*index], rest, sectionType)
                   : nullptr;
    }
    for (size_t i = 0; i < lists.FileSystems.size(); ++i) {
        if (LabelMatches(prefix, lists.Labels[i])) {
            return OpenOnFileSystem(lists.FileSystems[i], rest, mode);
        }
    }
    // Memory addresses, block devices and load-file handles are not reachable by name.
    return nullptr;
}

std::unique_ptr<CFileObject> CFileObject::OpenOnFileSystem(EFI_HANDLE volume, std::string_view path, uint64_t mode)
{
    const std::optional<std::u16string> wide = ToFilePath(path);
    void* interface = nullptr;
    if (!wide || EFI_ERROR(gBS->HandleProtocol(volume, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &interface))) {
        return nullptr;
    }
    auto* fileSystem = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*>(interface);
    EFI_FILE_PROTOCOL* root = nullptr;
    if (EFI_ERROR(fileSystem->OpenVolume(fileSystem, &root)) || root == nullptr) {
        return nullptr;
    }
    EFI_FILE_PROTOCOL* opened = nullptr;
    const EFI_STATUS status = root->Open(root, &opened, reinterpret_cast<const CHAR16*>(wide->c_str()), mode, 0);
    (void)root->Close(root);
    if (EFI_ERROR(status) || opened == nullptr) {
        return nullptr;
    }
    std::unique_ptr<CFileObject> file(new CFileObject(FILE_SOURCE::FILE_SYSTEM));
    file->m_file = opened;
    const std::vector<uint8_t> info = ReadInfo(opened, EFI_FILE_INFO_GUID);
    if (info.size() < offsetof(EFI_FILE_INFO, FileName)) {
        return nullptr;
    }
    EFI_FILE_INFO header{};
    std::memcpy(&header, info.data(), offsetof(EFI_FILE_INFO, FileName));
    if ((header.Attribute & EFI_FILE_DIRECTORY) != 0) {
        return nullptr;
    }
    file->m_size = header.FileSize;
    return file;
}

std::unique_ptr<CFileObject> CFileObject::OpenOnFirmwareVolume(EFI_HANDLE volume, std::string_view rest,
                                                               uint8_t sectionType)
{
    std::string_view fileName = rest;
    if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
        const auto section = ParseHex(rest.substr(colon + 1));
        constexpr uint32_t MAX_SECTION_TYPE = 0xFF;
        if (!section || *section > MAX_SECTION_TYPE) {
            return nullptr;
        }
        sectionType = static_cast<uint8_t>(*section);
        fileName = rest.substr(0, colon);
    }
    void* interface = nullptr;
    // A whole volume has no name; only its files are offered.
    if (fileName.empty() || EFI_ERROR(gBS->HandleProtocol(volume, &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, &interface))) {
        return nullptr;
    }
    auto* fv = static_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL*>(interface);
    std::vector<uint8_t> key(fv->KeySize);
    EFI_GUID name{};
    bool found = false;
    for (;;) {
        EFI_FV_FILETYPE type = 0;
        EFI_FV_FILE_ATTRIBUTES attributes = 0;
        UINTN size = 0;
        if (EFI_ERROR(fv->GetNextFile(fv, key.data(), &type, &name, &attributes, &size))) {
            break;
        }
        if (NameIsGuid(fileName, name) || UserInterfaceNameIs(fv, name, fileName)) {
            found = true;
            break;
        }
    }
    if (!found) {
        return nullptr;
    }
    CPoolBuffer<uint8_t> data;
    UINTN size = 0;
    UINT32 authentication = 0;
    EFI_STATUS status = EFI_NOT_FOUND;
    if (sectionType != 0) {
        status = fv->ReadSection(fv, &name, sectionType, 0, data.AdoptVoid(), &size, &authentication);
    } else {
        EFI_FV_FILETYPE type = 0;
        EFI_FV_FILE_ATTRIBUTES attributes = 0;
        status = fv->ReadFile(fv, &name, data.AdoptVoid(), &size, &type, &attributes, &authentication);
    }
    if (EFI_ERROR(status) || !data) {
        return nullptr;
    }
    std::unique_ptr<CFileObject> file(new CFileObject(FILE_SOURCE::FIRMWARE_VOLUME));
    file->m_data.assign(data.Get(), data.Get() + size);
    file->m_memory = file->m_data.data();
    file->m_size = size;
    return file;
}

CFileObject::~CFileObject()
{
    if (m_file != nullptr) {
        (void)m_file->Close(m_file);
    }
}

EFI_STATUS CFileObject::Read(void* buffer, size_t& count)
{
    if (m_position > m_size || count > m_size - m_position) {
        return EFI_END_OF_FILE;
    }
    if (m_source == FILE_SOURCE::FILE_SYSTEM) {
        UINTN read = count;
        const EFI_STATUS status = m_file->Read(m_file, &read, buffer);
        if (EFI_ERROR(status)) {
            return status;
        }
        count = std::min<size_t>(read, count);
    } else if (count > 0) {
        std::memcpy(buffer, m_memory + m_position, count);
    }
    m_position += count;
    return EFI_SUCCESS;
}

EFI_STATUS CFileObject::Seek(int64_t value, int32_t origin)
{
    uint64_t target = 0;
    switch (origin) {
    case SEEK_FROM_START:
        if (value < 0) {
            return EFI_NOT_FOUND;
        }
        target = static_cast<uint64_t>(value);
        break;
    case SEEK_FROM_CURRENT:
        if (value < 0 && static_cast<uint64_t>(-(value + 1)) >= m_position) {
            return EFI_NOT_FOUND;
        }
        target = m_position + static_cast<uint64_t>(value);
        break;
    case SEEK_FROM_END:
        if (value != 0) {
            return EFI_UNSUPPORTED;
        }
        target = m_size;
        break;
    default:
        return EFI_NOT_FOUND;
    }
    if (target > m_size) {
        return EFI_NOT_FOUND;
    }
    if (m_source == FILE_SOURCE::FILE_SYSTEM) {
        const EFI_STATUS status = m_file->SetPosition(m_file, target);
        if (EFI_ERROR(status)) {
            return status;
        }
    }
    m_position = target;
    return EFI_SUCCESS;
}

std::unique_ptr<CResourceFile> CResourceFile::Open(std::string_view name, uint32_t flags)
{
    if (name.size() > RESOURCE_NAME_MAX) {
        return nullptr;
    }
    if (!StartsWithNoCase(name, FILE_SCHEME)) {
        if (name != EMBEDDED_FONT_NAME) {
            return nullptr;
        }
        std::unique_ptr<CResourceFile> file(new CResourceFile);
        file->m_embedded = {gEmbeddedFontBytes, gEmbeddedFontSize};
        return file;
    }
    const std::string_view path = name.substr(FILE_SCHEME.size());
    const uint64_t mode = EFI_FILE_MODE_READ | ((flags & RESOURCE_OPEN_WRITE) != 0 ? EFI_FILE_MODE_WRITE : 0);
    auto wrap = [](std::unique_ptr<CFileObject> object) -> std::unique_ptr<CResourceFile> {
        if (object == nullptr) {
            return nullptr;
        }
        std::unique_ptr<CResourceFile> file(new CResourceFile);
        file->m_file = std::move(object);
        return file;
    };
    if (StartsWithVolumeName(path)) {
        return wrap(CFileObject::OpenPath(path, mode, 0));
    }
    RefreshVolumeLists();
    const std::vector<EFI_HANDLE> volumes = Volumes().FileSystems;
    const EFI_HANDLE own = ImageDevice();
    const auto ownIndex = static_cast<size_t>(std::find(volumes.begin(), volumes.end(), own) - volumes.begin());
    auto tryVolume = [&](size_t index) {
        const std::string full = VolumeName(index) + PATH_SEPARATOR + std::string(path);
        return CFileObject::OpenPath(full, mode, 0);
    };
    if (own != nullptr && ownIndex < volumes.size()) {
        if (auto file = wrap(tryVolume(ownIndex))) {
            return file;
        }
    }
    for (size_t i = 0; i < volumes.size(); ++i) {
        if (i == ownIndex) {
            continue;
        }
        if (auto file = wrap(tryVolume(i))) {
            return file;
        }
    }
    return nullptr;
}

size_t CResourceFile::Read(void* buffer, size_t count)
{
    if (m_file != nullptr) {
        size_t read = count;
        return EFI_ERROR(m_file->Read(buffer, read)) ? 0 : read;
    }
    if (m_position > m_embedded.size() || count > m_embedded.size() - m_position) {
        return 0;
    }
    std::memcpy(buffer, m_embedded.data() + m_position, count);
    m_position += count;
    return count;
}

EFI_STATUS CResourceFile::Seek(int64_t offset, int32_t whence)
{
    if (m_file != nullptr) {
        return m_file->Seek(offset, whence);
    }
    int64_t target = 0;
    switch (whence) {
    case SEEK_FROM_START:
        target = offset;
        break;
    case SEEK_FROM_CURRENT:
        target = static_cast<int64_t>(m_position) + offset;
        break;
    case SEEK_FROM_END:
        target = static_cast<int64_t>(m_embedded.size());
        break;
    default:
        return EFI_INVALID_PARAMETER;
    }
    if (target < 0 || static_cast<uint64_t>(target) > m_embedded.size()) {
        return EFI_INVALID_PARAMETER;
    }
    m_position = static_cast<uint64_t>(target);
    return EFI_SUCCESS;
}

uint64_t CResourceFile::Size() const
{
    return m_file != nullptr ? m_file->Size() : m_embedded.size();
}

uint64_t CResourceFile::Position() const
{
    return m_file != nullptr ? m_file->Position() : m_position;
}

std::vector<uint8_t> ReadWholeResourceFile(std::string_view name, size_t maxSize)
{
    std::unique_ptr<CResourceFile> file = CResourceFile::OpenForRead(name);
    if (file == nullptr || file->Size() == 0 || file->Size() > maxSize) {
        return {};
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(file->Size()));
    if (file->Read(bytes.data(), bytes.size()) != bytes.size()) {
        return {};
    }
    return bytes;
}

std::unique_ptr<uint8_t[]> ReadImageFile(const char* path, size_t* size)
{
    *size = 0;
    if (path == nullptr) {
        return nullptr;
    }
    const std::vector<uint8_t> bytes =
        ReadWholeResourceFile(std::string_view(path, strnlen(path, RESOURCE_NAME_MAX + 1)), MAX_IMAGE_FILE_SIZE);
    if (bytes.empty()) {
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[bytes.size()]);
    if (copy == nullptr) {
        return nullptr;
    }
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    *size = bytes.size();
    return copy;
}
