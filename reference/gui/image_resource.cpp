#include "reference/gui/image_resource.h"

#include <cstring>

#include "byte_reader.h"
#include "efi_globals.h"

namespace {

constexpr UINT8 RESOURCE_MAGIC[4] = {'V', 'X', 'R', 'I'};
constexpr UINT16 RESOURCE_VERSION = 1;

struct IMAGE_RESOURCE_SERVICE {
    IMAGE_RESOURCE_PROTOCOL Protocol{};
    EFI_HANDLE Handle = nullptr;
    UINT32 OpenCount = 0;
};
IMAGE_RESOURCE_SERVICE gImageResource;

bool IsFrontEndFile(const EFI_GUID* file)
{
    return file != nullptr && std::memcmp(file, &IMAGE_RESOURCE_FILE_GUID, sizeof(EFI_GUID)) == 0;
}

std::span<const UINT8> BoardFile()
{
    return {gBoardResourceImages, static_cast<size_t>(gBoardResourceImagesSize)};
}

EFI_STATUS CopyToPool(std::span<const UINT8> image, VOID** buffer, UINTN* size)
{
    if (image.empty()) {
        return EFI_NOT_FOUND;
    }
    void* copy = nullptr;
    const EFI_STATUS status = gBS->AllocatePool(EfiBootServicesData, image.size(), &copy);
    if (EFI_ERROR(status)) {
        return status;
    }
    std::memcpy(copy, image.data(), image.size());
    *buffer = copy;
    *size = image.size();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OpenFile(IMAGE_RESOURCE_PROTOCOL* self, const EFI_GUID* file)
{
    if (self != &gImageResource.Protocol) {
        return EFI_INVALID_PARAMETER;
    }
    if (!IsFrontEndFile(file)) {
        return EFI_NOT_FOUND;
    }
    ++gImageResource.OpenCount;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CloseFile(IMAGE_RESOURCE_PROTOCOL* self, const EFI_GUID* file)
{
    if (self != &gImageResource.Protocol) {
        return EFI_INVALID_PARAMETER;
    }
    if (!IsFrontEndFile(file) || gImageResource.OpenCount == 0) {
        return EFI_NOT_FOUND;
    }
    --gImageResource.OpenCount;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetImage(IMAGE_RESOURCE_PROTOCOL* self, const EFI_GUID* file, UINT16 index, VOID** buffer,
                           UINTN* size)
{
    if (self != &gImageResource.Protocol || buffer == nullptr || size == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *buffer = nullptr;
    *size = 0;
    if (!IsFrontEndFile(file)) {
        return EFI_NOT_FOUND;
    }
    return CopyToPool(FindResourceImage(BoardFile(), index), buffer, size);
}

// The frames of an animation are stored as the images that follow its first index.
EFI_STATUS EFIAPI GetAnimationFrame(IMAGE_RESOURCE_PROTOCOL* self, const EFI_GUID* file, UINT16 index,
                                    UINT16 frameCount, UINT16 frame, VOID** buffer, UINTN* size)
{
    if (self != &gImageResource.Protocol || buffer == nullptr || size == nullptr || frameCount == 0) {
        return EFI_INVALID_PARAMETER;
    }
    const UINT32 frameIndex = static_cast<UINT32>(index) + frame % frameCount;
    if (frameIndex > 0xFFFF) {
        return EFI_NOT_FOUND;
    }
    return GetImage(self, file, static_cast<UINT16>(frameIndex), buffer, size);
}

EFI_STATUS EFIAPI BoardCall(IMAGE_RESOURCE_PROTOCOL*)
{
    return EFI_UNSUPPORTED;
}

} // namespace

std::span<const UINT8> FindResourceImage(std::span<const UINT8> file, UINT16 index)
{
    CByteReader reader(file);
    UINT8 magic[sizeof(RESOURCE_MAGIC)] = {};
    UINT16 version = 0;
    UINT16 count = 0;
    if (!reader.ReadInto(magic, sizeof(magic)) || std::memcmp(magic, RESOURCE_MAGIC, sizeof(magic)) != 0 ||
        !reader.ReadU16(version) || version != RESOURCE_VERSION || !reader.ReadU16(count)) {
        return {};
    }
    for (UINT16 i = 0; i < count; ++i) {
        UINT16 entryIndex = 0;
        UINT16 reserved = 0;
        UINT32 offset = 0;
        UINT32 size = 0;
        if (!reader.ReadU16(entryIndex) || !reader.ReadU16(reserved) || !reader.ReadU32(offset) ||
            !reader.ReadU32(size)) {
            return {};
        }
        if (entryIndex != index) {
            continue;
        }
        CByteReader image(file);
        std::span<const UINT8> bytes;
        if (!image.Seek(offset) || !image.ReadSpan(size, bytes)) {
            return {};
        }
        return bytes;
    }
    return {};
}

EFI_STATUS InstallImageResource()
{
    if (gImageResource.Handle != nullptr) {
        return EFI_SUCCESS;
    }
    IMAGE_RESOURCE_PROTOCOL& p = gImageResource.Protocol;
    for (auto& call : p.Board) {
        call = BoardCall;
    }
    p.OpenFile = OpenFile;
    p.GetImage = GetImage;
    p.CloseFile = CloseFile;
    p.GetAnimationFrame = GetAnimationFrame;
    return gBS->InstallProtocolInterface(&gImageResource.Handle, &IMAGE_RESOURCE_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                         &gImageResource.Protocol);
}

IMAGE_RESOURCE_PROTOCOL* BoardImageResource()
{
    return gImageResource.Handle != nullptr ? &gImageResource.Protocol : nullptr;
}
