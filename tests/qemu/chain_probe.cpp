// A driver that proves the firmware build chain: loaded by the firmware's dispatcher from a
// volume, it finds its own file through the firmware-volume protocol on its device handle,
// reads its RAW section back and logs its length and first bytes. It also logs the length of
// the HII package list that the firmware took from its resource section.
#include "debug_console.h"
#include "efi_globals.h"
#include "image_main.h"
#include "uefi/protocols/firmware_volume2.h"
#include "uefi/protocols/hii.h"
#include "uefi/protocols/loaded_image.h"

namespace {

const EFI_GUID* OwnFileName(EFI_LOADED_IMAGE_PROTOCOL* image)
{
    const auto* node = reinterpret_cast<const MEDIA_FW_VOL_FILEPATH_DEVICE_PATH*>(image->FilePath);
    if (node == nullptr || node->Header.Type != MEDIA_DEVICE_PATH || node->Header.SubType != MEDIA_PIWG_FW_FILE_DP) {
        return nullptr;
    }
    return &node->FvFileName;
}

} // namespace

EFI_STATUS ImageMain(EFI_HANDLE imageHandle, EFI_SYSTEM_TABLE*)
{
    DebugConsoleLine("chain probe: started");
    void* interface = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(imageHandle, &EFI_HII_PACKAGE_LIST_PROTOCOL_GUID, &interface))) {
        DebugConsoleLine("chain probe: no HII package list on the image handle");
    } else {
        const auto* packages = static_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(interface);
        DebugConsoleLineHex("chain probe: HII package list length ", packages->PackageLength);
    }
    if (EFI_ERROR(gBS->HandleProtocol(imageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &interface))) {
        DebugConsoleLine("chain probe: no loaded-image protocol");
        return EFI_SUCCESS;
    }
    auto* image = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(interface);
    const EFI_GUID* name = OwnFileName(image);
    EFI_STATUS status = gBS->HandleProtocol(image->DeviceHandle, &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, &interface);
    if (name == nullptr || EFI_ERROR(status)) {
        DebugConsoleLine("chain probe: not loaded from a firmware volume");
        return EFI_SUCCESS;
    }
    auto* volume = static_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL*>(interface);
    void* section = nullptr;
    UINTN size = 0;
    UINT32 authentication = 0;
    status = volume->ReadSection(volume, name, EFI_SECTION_RAW, 0, &section, &size, &authentication);
    if (EFI_ERROR(status)) {
        DebugConsoleLineHex("chain probe: raw section unreadable ", status);
        return EFI_SUCCESS;
    }
    UINT64 head = 0;
    gBS->CopyMem(&head, section, size < sizeof head ? size : sizeof head);
    DebugConsoleLineHex("chain probe: raw section size ", size);
    DebugConsoleLineHex("chain probe: raw section head ", head);
    static_cast<void>(gBS->FreePool(section));
    return EFI_SUCCESS;
}
