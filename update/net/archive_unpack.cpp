#include "update/net/archive_unpack.h"

#include <string>

#include "byte_reader.h"
#include "efi_globals.h"
#include "pool_buffer.h"
#include "uefi/protocols/device_path.h"
#include "uefi/protocols/simple_file_system.h"
#include "update/net/net_debug_trace.h"

namespace {

constexpr size_t DEVICE_PATH_NODE_HEADER = 4;
constexpr size_t MAX_FILE_INFO_BYTES = sizeof(EFI_FILE_INFO) + UNPACKED_NAME_CHARS * sizeof(CHAR16);

// An opened file, closed when it goes out of scope.
class CFileHandle {
public:
    CFileHandle() = default;
    ~CFileHandle()
    {
        if (mFile != nullptr) {
            (void)mFile->Close(mFile); // nothing more to do on failure
        }
    }
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;
    EFI_FILE_PROTOCOL** Out() { return &mFile; }
    EFI_FILE_PROTOCOL* operator->() const { return mFile; }
    EFI_FILE_PROTOCOL* Get() const { return mFile; }

private:
    EFI_FILE_PROTOCOL* mFile = nullptr;
};

// The first three nodes are the root bridge, a PCI function and a USB port: a stick on a USB
// controller of the root bus.
bool IsUsbStickPath(const EFI_DEVICE_PATH_PROTOCOL* path)
{
    struct NODE_KIND {
        UINT8 Type;
        UINT8 SubType;
    };
    static constexpr NODE_KIND EXPECTED[] = {
        {ACPI_DEVICE_PATH, ACPI_DP}, {HARDWARE_DEVICE_PATH, HW_PCI_DP}, {MESSAGING_DEVICE_PATH, MSG_USB_DP}};
    // A device path carries no size; its nodes are walked with their own lengths, each of at
    // least a header.
    const UINT8* node = reinterpret_cast<const UINT8*>(path);
    for (const NODE_KIND& kind : EXPECTED) {
        CByteReader header(node, DEVICE_PATH_NODE_HEADER);
        UINT8 type = 0;
        UINT8 subType = 0;
        UINT16 length = 0;
        if (!header.ReadU8(type) || !header.ReadU8(subType) || !header.ReadU16(length) ||
            length < DEVICE_PATH_NODE_HEADER || type != kind.Type || subType != kind.SubType) {
            return false;
        }
        node += length;
    }
    return true;
}

// Writes the whole file and sets its size to what was written, so that nothing of an older,
// longer file remains after it.
EFI_STATUS WriteWholeFile(EFI_FILE_PROTOCOL* root, const CHAR16* name, std::span<const UINT8> data)
{
    CFileHandle file;
    EFI_STATUS status =
        root->Open(root, file.Out(), name, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, 0);
    if (EFI_ERROR(status)) {
        return status;
    }
    UINTN size = data.size();
    status = file->Write(file.Get(), &size, data.data());
    if (EFI_ERROR(status) || size != data.size()) {
        return EFI_ERROR(status) ? status : EFI_VOLUME_FULL;
    }
    alignas(UINT64) UINT8 infoBytes[MAX_FILE_INFO_BYTES];
    UINTN infoSize = sizeof(infoBytes);
    status = file->GetInfo(file.Get(), &EFI_FILE_INFO_GUID, &infoSize, infoBytes);
    if (EFI_ERROR(status)) {
        return status;
    }
    auto* info = reinterpret_cast<EFI_FILE_INFO*>(infoBytes);
    if (info->FileSize != data.size()) {
        info->FileSize = data.size();
        status = file->SetInfo(file.Get(), &EFI_FILE_INFO_GUID, infoSize, infoBytes);
    }
    return status;
}

} // namespace

EFI_STATUS UnzipCapsule(std::span<const UINT8> archive, UNPACKED_CAPSULE& capsule)
{
    capsule.Data.reset();
    capsule.Size = 0;
    capsule.EntryName[0] = 0;
    ZIP_ENTRY entry{};
    if (FindFirstZipEntry(archive, entry) != ZIP_RESULT::Ok) {
        NetDebugTrace("Unzip ROM: not an archive of ours\n");
        return EFI_COMPROMISED_DATA;
    }
    std::unique_ptr<UINT8[]> data;
    UINT64 size = 0;
    switch (InflateZipEntry(entry, data, size)) {
    case ZIP_RESULT::Ok:
        break;
    case ZIP_RESULT::OutOfResources:
        return EFI_OUT_OF_RESOURCES;
    default:
        NetDebugTrace("Unzip ROM: damaged entry\n");
        return EFI_COMPROMISED_DATA;
    }
    UINT32 crc = 0;
    const EFI_STATUS computed = gBS->CalculateCrc32(data.get(), UINTN(size), &crc);
    if (EFI_ERROR(computed) || crc != entry.Header.Crc32) {
        NetDebugTrace("Check CRC32 error: %x != %x\n", entry.Header.Crc32, crc);
        return EFI_CRC_ERROR;
    }
    NetDebugTrace("Check CRC32 ok!!\n");
    size_t chars = 0;
    for (; chars < entry.Name.size() && chars + 1 < UNPACKED_NAME_CHARS; ++chars) {
        capsule.EntryName[chars] = CHAR16(UINT8(entry.Name[chars]));
    }
    capsule.EntryName[chars] = 0;
    capsule.Data = std::move(data);
    capsule.Size = size;
    return EFI_SUCCESS;
}

EFI_STATUS CopyFileToUsb(std::span<const UINT8> data, const CHAR16* entryName)
{
    std::string narrow;
    for (const CHAR16* c = entryName; c != nullptr && *c != 0 && narrow.size() <= ZIP_MAX_NAME_CHARS; ++c) {
        narrow.push_back(*c < 0x80 ? char(*c) : '\x01');
    }
    if (CapsuleFileName(narrow).empty()) {
        char safe[UNPACKED_NAME_CHARS];
        NetDebugTrace("CopyFileToUSB: %a is not a capsule file name, no copy\n",
                      MakeTraceSafeText({reinterpret_cast<const UINT8*>(narrow.data()), narrow.size()}, safe));
        return EFI_INVALID_PARAMETER;
    }
    CHAR16 path[UNPACKED_NAME_CHARS + 1] = {u'\\'};
    for (size_t i = 0; i < narrow.size(); ++i) {
        path[i + 1] = CHAR16(narrow[i]);
    }

    CPoolBuffer<EFI_HANDLE> handles;
    UINTN count = 0;
    EFI_STATUS status =
        gBS->LocateHandleBuffer(ByProtocol, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, nullptr, &count, handles.Adopt());
    if (EFI_ERROR(status)) {
        return status;
    }
    for (UINTN i = 0; i < count; ++i) {
        EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* fileSystem = nullptr;
        EFI_DEVICE_PATH_PROTOCOL* devicePath = nullptr;
        if (EFI_ERROR(gBS->HandleProtocol(handles[i], &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID,
                                          reinterpret_cast<void**>(&fileSystem))) ||
            EFI_ERROR(gBS->HandleProtocol(handles[i], &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                          reinterpret_cast<void**>(&devicePath))) ||
            !IsUsbStickPath(devicePath)) {
            continue;
        }
        CFileHandle root;
        status = fileSystem->OpenVolume(fileSystem, root.Out());
        if (EFI_ERROR(status)) {
            continue;
        }
        status = WriteWholeFile(root.Get(), path, data);
        NetDebugTrace("CopyFileToUSB: %r\n", status);
    }
    return status;
}
