#include "gui/framework/files/image_sources.h"

#include <cstring>
#include <new>

#include "efi_globals.h"
#include "gui/framework/files/file_layer.h"
#include "gui/framework/image_cache.h"
#include "pool_buffer.h"
#include "uefi/protocols/firmware_volume2.h"
#include "vendor/image_resource.h"

namespace {

std::unique_ptr<uint8_t[]> CopyOut(const void* bytes, size_t length, size_t maxSize, size_t* size)
{
    *size = 0;
    if (bytes == nullptr || length == 0 || length > maxSize) {
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[length]);
    if (copy == nullptr) {
        return nullptr;
    }
    std::memcpy(copy.get(), bytes, length);
    *size = length;
    return copy;
}

EFI_GUID GuidFromBytes(const uint8_t* bytes)
{
    EFI_GUID guid{};
    std::memcpy(&guid, bytes, sizeof(guid));
    return guid;
}

std::unique_ptr<uint8_t[]> ReadFvImage(const uint8_t* fileGuid, size_t* size)
{
    return ReadFirmwareVolumeRawSection(GuidFromBytes(fileGuid), MAX_IMAGE_FILE_SIZE, size);
}

std::unique_ptr<uint8_t[]> ReadResourceImage(const uint8_t* fileGuid, uint16_t index, size_t* size)
{
    *size = 0;
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&IMAGE_RESOURCE_PROTOCOL_GUID, nullptr, &interface)) || interface == nullptr) {
        return nullptr;
    }
    auto* protocol = static_cast<IMAGE_RESOURCE_PROTOCOL*>(interface);
    const EFI_GUID file = GuidFromBytes(fileGuid);
    CPoolBuffer<uint8_t> buffer;
    UINTN length = 0;
    EFI_STATUS status = EFI_NOT_FOUND;
    const bool firstSet = index >= ANIMATION_SET_A_FIRST && index < ANIMATION_SET_A_FIRST + ANIMATION_SET_SPAN;
    const bool secondSet = index >= ANIMATION_SET_B_FIRST && index < ANIMATION_SET_B_FIRST + ANIMATION_SET_SPAN;
    if (firstSet || secondSet) {
        const uint16_t first = firstSet ? ANIMATION_SET_A_FIRST : ANIMATION_SET_B_FIRST;
        status = protocol->GetAnimationFrame(protocol, &file, first, ANIMATION_FRAME_COUNT,
                                             static_cast<uint16_t>(index - first), buffer.AdoptVoid(), &length);
    } else {
        status = protocol->GetImage(protocol, &file, index, buffer.AdoptVoid(), &length);
    }
    if (EFI_ERROR(status)) {
        return nullptr;
    }
    return CopyOut(buffer.Get(), length, MAX_IMAGE_FILE_SIZE, size);
}

} // namespace

std::unique_ptr<uint8_t[]> ReadFirmwareVolumeRawSection(const EFI_GUID& file, size_t maxSize, size_t* size)
{
    *size = 0;
    UINTN count = 0;
    CPoolBuffer<EFI_HANDLE> handles;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, nullptr, &count,
                                          handles.Adopt())) ||
        !handles) {
        return nullptr;
    }
    for (UINTN i = 0; i < count; ++i) {
        void* interface = nullptr;
        if (EFI_ERROR(gBS->HandleProtocol(handles[i], &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, &interface))) {
            continue;
        }
        auto* volume = static_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL*>(interface);
        CPoolBuffer<uint8_t> section;
        UINTN length = 0;
        UINT32 authentication = 0;
        if (!EFI_ERROR(volume->ReadSection(volume, &file, EFI_SECTION_RAW, 0, section.AdoptVoid(), &length,
                                           &authentication)) &&
            section) {
            return CopyOut(section.Get(), length, maxSize, size);
        }
    }
    return nullptr;
}

void InstallImageSources()
{
    IMAGE_SOURCES sources;
    sources.ReadFile = ReadImageFile;
    sources.ReadFvFile = ReadFvImage;
    sources.ReadResourceImage = ReadResourceImage;
    GetImageCache().SetSources(sources);
}
