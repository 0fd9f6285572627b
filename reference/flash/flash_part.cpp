#include "reference/flash/flash_part.h"

#include <cstring>
#include <memory>
#include <new>

#include "efi_globals.h"
#include "pool_buffer.h"
#include "uefi/protocols/simple_file_system.h"

namespace {

constexpr CHAR16 BACKING_FILE[] = u"\\FLASH.ROM";
constexpr UINT64 OPEN_CREATE = 0x8000000000000003ULL;
constexpr UINTN LABEL_INFO_SIZE = 256;

std::unique_ptr<UINT8[]> gContents;
bool gLoaded = false;

// The root of the disk that keeps the contents, or NULL.
EFI_FILE_PROTOCOL* OpenBackingRoot()
{
    UINTN count = 0;
    CPoolBuffer<EFI_HANDLE> handles;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, nullptr, &count,
                                          reinterpret_cast<EFI_HANDLE**>(handles.AdoptVoid())))) {
        return nullptr;
    }
    for (UINTN i = 0; i < count; ++i) {
        void* interface = nullptr;
        EFI_FILE_PROTOCOL* root = nullptr;
        if (EFI_ERROR(gBS->HandleProtocol(handles[i], &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &interface)) ||
            EFI_ERROR(static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*>(interface)->OpenVolume(
                static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*>(interface), &root))) {
            continue;
        }
        alignas(8) UINT8 info[LABEL_INFO_SIZE] = {};
        UINTN size = sizeof(info) - sizeof(CHAR16);
        if (!EFI_ERROR(root->GetInfo(root, &EFI_FILE_SYSTEM_INFO_GUID, &size, info))) {
            const auto* label = reinterpret_cast<const CHAR16*>(info + offsetof(EFI_FILE_SYSTEM_INFO, VolumeLabel));
            size_t n = 0;
            while (FLASH_PART_DISK_LABEL[n] != 0 && label[n] == FLASH_PART_DISK_LABEL[n]) {
                ++n;
            }
            if (FLASH_PART_DISK_LABEL[n] == 0 && label[n] == 0) {
                return root;
            }
        }
        (void)root->Close(root);
    }
    return nullptr;
}

// Reads the kept contents once; a part never written is erased (all ones).
void LoadContents()
{
    if (gLoaded) {
        return;
    }
    gLoaded = true;
    EFI_FILE_PROTOCOL* root = OpenBackingRoot();
    if (root == nullptr) {
        return;
    }
    EFI_FILE_PROTOCOL* file = nullptr;
    if (!EFI_ERROR(root->Open(root, &file, BACKING_FILE, 1, 0))) {
        UINTN size = FLASH_PART_SIZE;
        std::unique_ptr<UINT8[]> kept(new (std::nothrow) UINT8[FLASH_PART_SIZE]);
        if (kept && !EFI_ERROR(file->Read(file, &size, kept.get())) && size == FLASH_PART_SIZE) {
            std::memcpy(gContents.get(), kept.get(), FLASH_PART_SIZE);
        }
        (void)file->Close(file);
    }
    (void)root->Close(root);
}

// Keeps the contents on the boot disk; a part without the disk keeps them in memory only. An error
// when the disk is there but did not take all of them.
EFI_STATUS StoreContents()
{
    EFI_FILE_PROTOCOL* root = OpenBackingRoot();
    if (root == nullptr) {
        return EFI_SUCCESS;
    }
    EFI_FILE_PROTOCOL* file = nullptr;
    EFI_STATUS status = root->Open(root, &file, BACKING_FILE, OPEN_CREATE, 0);
    if (!EFI_ERROR(status)) {
        UINTN size = FLASH_PART_SIZE;
        status = file->SetPosition(file, 0);
        if (!EFI_ERROR(status)) {
            status = file->Write(file, &size, gContents.get());
        }
        if (!EFI_ERROR(status) && size != FLASH_PART_SIZE) {
            status = EFI_DEVICE_ERROR;
        }
        if (!EFI_ERROR(status)) {
            status = file->Flush(file);
        }
        (void)file->Close(file);
    }
    (void)root->Close(root);
    return status;
}

bool InPart(UINT64 offset, UINTN size)
{
    return offset <= FLASH_PART_SIZE && size <= FLASH_PART_SIZE - offset;
}

EFI_STATUS EFIAPI ReadPart(VEXA_FLASH_PART_PROTOCOL*, UINT64 offset, void* buffer, UINTN size)
{
    if (buffer == nullptr || !InPart(offset, size)) {
        return EFI_INVALID_PARAMETER;
    }
    LoadContents();
    std::memcpy(buffer, gContents.get() + offset, size);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI WritePart(VEXA_FLASH_PART_PROTOCOL*, UINT64 offset, const void* data, UINTN size)
{
    if (data == nullptr || !InPart(offset, size) || offset % FLASH_BLOCK_SIZE != 0 || size % FLASH_BLOCK_SIZE != 0) {
        return EFI_INVALID_PARAMETER;
    }
    LoadContents();
    std::memcpy(gContents.get() + offset, data, size);
    // The last block completes the image: it is kept then, in one write, and a part that could not
    // keep it refuses the block.
    if (offset + size == FLASH_PART_SIZE && EFI_ERROR(StoreContents())) {
        return EFI_DEVICE_ERROR;
    }
    return EFI_SUCCESS;
}

VEXA_FLASH_PART_PROTOCOL gFlashPart = {FLASH_PART_SIZE, FLASH_BLOCK_SIZE, ReadPart, WritePart};

} // namespace

EFI_STATUS InstallFlashPart()
{
    gContents.reset(new (std::nothrow) UINT8[FLASH_PART_SIZE]);
    if (!gContents) {
        return EFI_OUT_OF_RESOURCES;
    }
    std::memset(gContents.get(), 0xFF, FLASH_PART_SIZE);
    gLoaded = false;
    EFI_HANDLE handle = nullptr;
    return gBS->InstallProtocolInterface(&handle, &VEXA_FLASH_PART_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &gFlashPart);
}

const UINT8* FlashPartContents()
{
    return gContents.get();
}
