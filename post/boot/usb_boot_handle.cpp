#include "post/boot/usb_boot_handle.h"

#include <string>

#include "byte_reader.h"
#include "efi_globals.h"
#include "engine/library/device_path.h"
#include "engine/library/pool.h"
#include "post/boot/device_path_nodes.h"
#include "uefi/protocols/component_name.h"
#include "uefi/protocols/simple_file_system.h"
#include "uefi/protocols/usb_io.h"

namespace {

constexpr UINT8 MSG_USB_CLASS_DP = 0x0F;
constexpr UINT8 MSG_USB_WWID_DP = 0x10;
constexpr UINT16 ANY_ID = 0xFFFF;
constexpr UINT8 ANY_CODE = 0xFF;
// A serial number longer than this is not one a device reports.
constexpr size_t SERIAL_MAX_CHARS = 128;
inline constexpr CHAR16 REMOVABLE_MEDIA_FILE[] = u"\\EFI\\BOOT\\BOOTX64.EFI";

struct USB_DESCRIPTION {
    bool Wwid = false;
    UINT16 VendorId = 0;
    UINT16 ProductId = 0;
    UINT8 DeviceClass = 0;
    UINT8 DeviceSubClass = 0;
    UINT8 DeviceProtocol = 0;
    std::u16string Serial;
};

// The description that the path's first node holds; nothing for any other or a short node.
std::optional<USB_DESCRIPTION> ParseUsbDescription(std::span<const UINT8> path)
{
    const auto first = FirstDevicePathNode(path);
    if (!first || first->Type != MESSAGING_DEVICE_PATH) {
        return std::nullopt;
    }
    CByteReader reader(first->Body());
    USB_DESCRIPTION description;
    if (first->SubType == MSG_USB_CLASS_DP) {
        if (!reader.ReadU16(description.VendorId) || !reader.ReadU16(description.ProductId) ||
            !reader.ReadU8(description.DeviceClass) || !reader.ReadU8(description.DeviceSubClass) ||
            !reader.ReadU8(description.DeviceProtocol)) {
            return std::nullopt;
        }
        return description;
    }
    if (first->SubType != MSG_USB_WWID_DP) {
        return std::nullopt;
    }
    UINT16 interfaceNumber = 0;
    if (!reader.ReadU16(interfaceNumber) || !reader.ReadU16(description.VendorId) ||
        !reader.ReadU16(description.ProductId)) {
        return std::nullopt;
    }
    description.Wwid = true;
    // The serial number fills the rest of the node; a terminator, when present, ends it.
    UINT16 c = 0;
    while (description.Serial.size() < SERIAL_MAX_CHARS && reader.ReadU16(c) && c != 0) {
        description.Serial.push_back(CHAR16(c));
    }
    return description;
}

std::u16string DeviceSerial(EFI_USB_IO_PROTOCOL* usb, const EFI_USB_DEVICE_DESCRIPTOR& device)
{
    UINT16* languages = nullptr;
    UINT16 tableBytes = 0;
    if (device.StrSerialNumber == 0 || usb->UsbGetSupportedLanguages == nullptr ||
        usb->UsbGetStringDescriptor == nullptr ||
        EFI_ERROR(usb->UsbGetSupportedLanguages(usb, &languages, &tableBytes)) || languages == nullptr ||
        tableBytes < sizeof(UINT16)) {
        return {};
    }
    CHAR16* text = nullptr;
    if (EFI_ERROR(usb->UsbGetStringDescriptor(usb, languages[0], device.StrSerialNumber, &text)) || text == nullptr) {
        return {};
    }
    std::u16string serial;
    for (size_t i = 0; i < SERIAL_MAX_CHARS && text[i] != 0; ++i) {
        serial.push_back(text[i]);
    }
    (void)FreeAndClear(&text);
    return serial;
}

bool Matches(EFI_USB_IO_PROTOCOL* usb, const USB_DESCRIPTION& wanted)
{
    EFI_USB_DEVICE_DESCRIPTOR device{};
    if (usb->UsbGetDeviceDescriptor == nullptr || EFI_ERROR(usb->UsbGetDeviceDescriptor(usb, &device))) {
        return false;
    }
    if (wanted.Wwid) {
        return device.IdVendor == wanted.VendorId && device.IdProduct == wanted.ProductId &&
               DeviceSerial(usb, device) == wanted.Serial;
    }
    const auto sameId = [](UINT16 want, UINT16 have) { return want == ANY_ID || want == have; };
    const auto sameCode = [](UINT8 want, UINT8 have) { return want == ANY_CODE || want == have; };
    return sameId(wanted.VendorId, device.IdVendor) && sameId(wanted.ProductId, device.IdProduct) &&
           sameCode(wanted.DeviceClass, device.DeviceClass) && sameCode(wanted.DeviceSubClass, device.DeviceSubClass) &&
           sameCode(wanted.DeviceProtocol, device.DeviceProtocol);
}

// Whether the removable-media file on the file system loads; the probe image is let go.
bool RemovableMediaFileLoads(EFI_HANDLE fileSystem)
{
    EFI_DEVICE_PATH_PROTOCOL* path = BuildFilePathDevicePath(fileSystem, REMOVABLE_MEDIA_FILE);
    if (path == nullptr) {
        return false;
    }
    EFI_HANDLE image = nullptr;
    const EFI_STATUS status = gBS->LoadImage(TRUE, gImageHandle, path, nullptr, 0, &image);
    if (image != nullptr) {
        (void)gBS->UnloadImage(image);
    }
    (void)FreeAndClear(&path);
    return !EFI_ERROR(status);
}

// The file systems that sit on the device's disk: the openers of its Disk I/O.
EFI_HANDLE BootableFileSystemOf(EFI_HANDLE usbDevice)
{
    EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* entries = nullptr;
    UINTN count = 0;
    if (EFI_ERROR(gBS->OpenProtocolInformation(usbDevice, &EFI_DISK_IO_PROTOCOL_GUID, &entries, &count))) {
        return nullptr;
    }
    EFI_HANDLE found = nullptr;
    for (UINTN i = 0; i < count && found == nullptr; ++i) {
        void* fileSystem = nullptr;
        const EFI_HANDLE controller = entries[i].ControllerHandle;
        if (controller != nullptr &&
            !EFI_ERROR(gBS->HandleProtocol(controller, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &fileSystem)) &&
            RemovableMediaFileLoads(controller)) {
            found = controller;
        }
    }
    (void)FreeAndClear(&entries);
    return found;
}

} // namespace

bool IsUsbDescriptionPath(std::span<const UINT8> path)
{
    const auto first = FirstDevicePathNode(path);
    return first && first->Type == MESSAGING_DEVICE_PATH &&
           (first->SubType == MSG_USB_CLASS_DP || first->SubType == MSG_USB_WWID_DP);
}

EFI_HANDLE FindUsbBootHandle(std::span<const UINT8> path)
{
    const std::optional<USB_DESCRIPTION> wanted = ParseUsbDescription(path);
    if (!wanted) {
        return nullptr;
    }
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &EFI_USB_IO_PROTOCOL_GUID, nullptr, &count, &handles))) {
        return nullptr;
    }
    EFI_HANDLE found = nullptr;
    for (UINTN i = 0; i < count && found == nullptr; ++i) {
        void* interface = nullptr;
        if (!EFI_ERROR(gBS->HandleProtocol(handles[i], &EFI_USB_IO_PROTOCOL_GUID, &interface)) &&
            Matches(static_cast<EFI_USB_IO_PROTOCOL*>(interface), *wanted)) {
            found = BootableFileSystemOf(handles[i]);
        }
    }
    (void)FreeAndClear(&handles);
    return found;
}
