#include "reference/launcher/launcher_files.h"

#include "debug_console.h"
#include "efi_globals.h"
#include "uefi/protocols/device_path.h"

#include <string_view>

namespace {

// Nothing the launcher reads is larger: drivers and volumes of a few MiB.
constexpr UINTN MAX_FILE_SIZE = 64 * 1024 * 1024;
constexpr UINTN MAX_PATH_LENGTH = 260;
constexpr UINTN MAX_DEVICE_PATH_SIZE = 4096;
constexpr UINTN PAGE_SIZE = 4096;
constexpr UINTN DIRECTORY_ENTRY_SIZE = sizeof(EFI_FILE_INFO) + MAX_PATH_LENGTH * sizeof(CHAR16);

UINTN Length16(const CHAR16* text)
{
    UINTN length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length;
}

CHAR16 Upper(CHAR16 c)
{
    return c >= u'a' && c <= u'z' ? static_cast<CHAR16>(c - u'a' + u'A') : c;
}

int CompareNames(const CHAR16* a, const CHAR16* b)
{
    for (;; ++a, ++b) {
        const CHAR16 x = Upper(*a);
        const CHAR16 y = Upper(*b);
        if (x != y || x == 0) {
            return x < y ? -1 : x > y ? 1 : 0;
        }
    }
}

bool HasEfiExtension(const CHAR16* name)
{
    const UINTN length = Length16(name);
    constexpr UINTN EXTENSION_LENGTH = 4;
    return length > EXTENSION_LENGTH && CompareNames(name + length - EXTENSION_LENGTH, u".EFI") == 0;
}

// folder + '\' + name into `path`; false if it does not fit.
bool JoinPath(const CHAR16* folder, const CHAR16* name, CHAR16 (&path)[MAX_PATH_LENGTH])
{
    UINTN at = 0;
    for (const CHAR16* part : {folder, u"\\", name}) {
        for (; *part != 0; ++part) {
            if (at + 1 >= MAX_PATH_LENGTH) {
                return false;
            }
            path[at++] = *part;
        }
    }
    path[at] = 0;
    return true;
}

// The size of a device path without its end node, walked within a bound.
UINTN DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL* path)
{
    const auto* bytes = reinterpret_cast<const UINT8*>(path);
    UINTN size = 0;
    while (size + END_DEVICE_PATH_LENGTH <= MAX_DEVICE_PATH_SIZE) {
        const auto* node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes + size);
        const UINTN length = node->Length[0] | (node->Length[1] << 8);
        if (node->Type == END_DEVICE_PATH_TYPE || length < END_DEVICE_PATH_LENGTH) {
            return size;
        }
        size += length;
    }
    return 0;
}

} // namespace

CPoolBytes::~CPoolBytes()
{
    if (mData != nullptr) {
        static_cast<void>(gBS->FreePool(mData));
    }
}

EFI_STATUS CPoolBytes::Allocate(UINTN size)
{
    void* data = nullptr;
    const EFI_STATUS status = gBS->AllocatePool(EfiBootServicesData, size == 0 ? 1 : size, &data);
    if (EFI_ERROR(status)) {
        return status;
    }
    if (mData != nullptr) {
        static_cast<void>(gBS->FreePool(mData));
    }
    mData = static_cast<UINT8*>(data);
    mSize = size;
    return EFI_SUCCESS;
}

void CLogLine::Append(const char* text)
{
    for (; *text != 0 && mLength < CAPACITY; ++text) {
        mText[mLength++] = *text;
    }
}

void CLogLine::Append(const CHAR16* text)
{
    constexpr CHAR16 LAST_ASCII = 0x7E;
    for (; *text != 0 && mLength < CAPACITY; ++text) {
        mText[mLength++] = *text >= u' ' && *text <= LAST_ASCII ? static_cast<char>(*text) : '?';
    }
}

void CLogLine::AppendHex(UINT64 value)
{
    constexpr int DIGITS = 16;
    for (int i = DIGITS - 1; i >= 0 && mLength < CAPACITY; --i) {
        mText[mLength++] = "0123456789abcdef"[(value >> (i * 4)) & 0xF];
    }
}

void CLogLine::Write() const
{
    DebugConsoleLine(std::string_view(mText, mLength));
}

void CFirmwareDisk::Close()
{
    if (mRoot != nullptr) {
        static_cast<void>(mRoot->Close(mRoot));
        mRoot = nullptr;
    }
    mHandle = nullptr;
}

bool CFirmwareDisk::Open(EFI_HANDLE handle)
{
    Close();
    void* interface = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handle, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &interface))) {
        return false;
    }
    auto* fileSystem = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*>(interface);
    if (EFI_ERROR(fileSystem->OpenVolume(fileSystem, &mRoot))) {
        mRoot = nullptr;
        return false;
    }
    mHandle = handle;
    return true;
}

EFI_STATUS CFirmwareDisk::OpenFile(const CHAR16* path, EFI_FILE_PROTOCOL** file)
{
    if (mRoot == nullptr) {
        return EFI_NOT_READY;
    }
    return mRoot->Open(mRoot, file, path, EFI_FILE_MODE_READ, 0);
}

bool CFirmwareDisk::Exists(const CHAR16* path)
{
    EFI_FILE_PROTOCOL* file = nullptr;
    if (EFI_ERROR(OpenFile(path, &file))) {
        return false;
    }
    static_cast<void>(file->Close(file));
    return true;
}

EFI_STATUS CFirmwareDisk::FileSize(EFI_FILE_PROTOCOL* file, UINTN* size)
{
    alignas(8) UINT8 buffer[DIRECTORY_ENTRY_SIZE];
    UINTN bufferSize = sizeof buffer;
    const EFI_STATUS status = file->GetInfo(file, &EFI_FILE_INFO_GUID, &bufferSize, buffer);
    if (EFI_ERROR(status)) {
        return status;
    }
    const UINT64 fileSize = reinterpret_cast<const EFI_FILE_INFO*>(buffer)->FileSize;
    if (fileSize > MAX_FILE_SIZE) {
        return EFI_BAD_BUFFER_SIZE;
    }
    *size = static_cast<UINTN>(fileSize);
    return EFI_SUCCESS;
}

EFI_STATUS CFirmwareDisk::ReadFile(const CHAR16* folder, const CHAR16* name, CPoolBytes* contents)
{
    CHAR16 path[MAX_PATH_LENGTH];
    if (!JoinPath(folder, name, path)) {
        return EFI_INVALID_PARAMETER;
    }
    EFI_FILE_PROTOCOL* file = nullptr;
    EFI_STATUS status = OpenFile(path, &file);
    if (EFI_ERROR(status)) {
        return status;
    }
    UINTN size = 0;
    status = FileSize(file, &size);
    if (!EFI_ERROR(status)) {
        status = contents->Allocate(size);
    }
    if (!EFI_ERROR(status)) {
        UINTN read = size;
        status = file->Read(file, &read, contents->Data());
        if (!EFI_ERROR(status) && read != size) {
            status = EFI_END_OF_FILE;
        }
    }
    static_cast<void>(file->Close(file));
    return status;
}

EFI_STATUS CFirmwareDisk::ReadFileIntoPages(const CHAR16* path, void** contents, UINTN* size)
{
    EFI_FILE_PROTOCOL* file = nullptr;
    EFI_STATUS status = OpenFile(path, &file);
    if (EFI_ERROR(status)) {
        return status;
    }
    status = FileSize(file, size);
    EFI_PHYSICAL_ADDRESS pages = 0;
    const UINTN pageCount = (*size + PAGE_SIZE - 1) / PAGE_SIZE;
    if (!EFI_ERROR(status)) {
        status = gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, pageCount, &pages);
    }
    if (!EFI_ERROR(status)) {
        UINTN read = *size;
        status = file->Read(file, &read, reinterpret_cast<void*>(pages));
        if (!EFI_ERROR(status) && read != *size) {
            status = EFI_END_OF_FILE;
        }
        if (EFI_ERROR(status)) {
            static_cast<void>(gBS->FreePages(pages, pageCount));
        }
    }
    static_cast<void>(file->Close(file));
    *contents = reinterpret_cast<void*>(pages);
    return status;
}

CPoolBytes CFirmwareDisk::FilePath(const CHAR16* folder, const CHAR16* name)
{
    CPoolBytes path;
    CHAR16 filePath[MAX_PATH_LENGTH];
    void* interface = nullptr;
    if (!JoinPath(folder, name, filePath) ||
        EFI_ERROR(gBS->HandleProtocol(mHandle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &interface))) {
        return path;
    }
    const auto* device = static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(interface);
    const UINTN deviceSize = DevicePathSize(device);
    const UINTN nodeSize = END_DEVICE_PATH_LENGTH + (Length16(filePath) + 1) * sizeof(CHAR16);
    if (EFI_ERROR(path.Allocate(deviceSize + nodeSize + END_DEVICE_PATH_LENGTH))) {
        return path;
    }
    UINT8* out = path.Data();
    gBS->CopyMem(out, device, deviceSize);
    out += deviceSize;
    *out++ = MEDIA_DEVICE_PATH;
    *out++ = MEDIA_FILEPATH_DP;
    *out++ = static_cast<UINT8>(nodeSize);
    *out++ = static_cast<UINT8>(nodeSize >> 8);
    gBS->CopyMem(out, filePath, nodeSize - END_DEVICE_PATH_LENGTH);
    out += nodeSize - END_DEVICE_PATH_LENGTH;
    *out++ = END_DEVICE_PATH_TYPE;
    *out++ = END_ENTIRE_DEVICE_PATH_SUBTYPE;
    *out++ = END_DEVICE_PATH_LENGTH;
    *out++ = 0;
    return path;
}

UINTN CFirmwareDisk::ListDrivers(const CHAR16* folder, CHAR16** names, UINTN capacity, CPoolBytes* storage)
{
    EFI_FILE_PROTOCOL* directory = nullptr;
    if (EFI_ERROR(OpenFile(folder, &directory))) {
        return 0;
    }
    if (EFI_ERROR(storage->Allocate(capacity * MAX_PATH_LENGTH * sizeof(CHAR16)))) {
        static_cast<void>(directory->Close(directory));
        return 0;
    }
    UINTN count = 0;
    while (count < capacity) {
        alignas(8) UINT8 buffer[DIRECTORY_ENTRY_SIZE];
        UINTN size = sizeof buffer;
        if (EFI_ERROR(directory->Read(directory, &size, buffer)) || size == 0) {
            break;
        }
        const auto* info = reinterpret_cast<const EFI_FILE_INFO*>(buffer);
        if ((info->Attribute & EFI_FILE_DIRECTORY) != 0 || !HasEfiExtension(info->FileName) ||
            Length16(info->FileName) >= MAX_PATH_LENGTH) {
            continue;
        }
        CHAR16* name = reinterpret_cast<CHAR16*>(storage->Data()) + count * MAX_PATH_LENGTH;
        gBS->CopyMem(name, info->FileName, (Length16(info->FileName) + 1) * sizeof(CHAR16));
        // Insertion into the sorted list.
        UINTN at = count++;
        for (; at > 0 && CompareNames(names[at - 1], name) > 0; --at) {
            names[at] = names[at - 1];
        }
        names[at] = name;
    }
    static_cast<void>(directory->Close(directory));
    return count;
}
