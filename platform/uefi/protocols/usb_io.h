// USB I/O protocol: one interface of a USB device, with its descriptors and transfers.
#pragma once

#include "uefi/base.h"

inline constexpr EFI_GUID EFI_USB_IO_PROTOCOL_GUID = {
    0x2B2F68D6, 0x0CD2, 0x44CF, {0x8E, 0x8B, 0xBB, 0xA2, 0x0B, 0x1B, 0x5B, 0x75}};

#pragma pack(push, 1)
struct EFI_USB_DEVICE_REQUEST {
    UINT8 RequestType;
    UINT8 Request;
    UINT16 Value;
    UINT16 Index;
    UINT16 Length;
};

struct EFI_USB_DEVICE_DESCRIPTOR {
    UINT8 Length;
    UINT8 DescriptorType;
    UINT16 BcdUSB;
    UINT8 DeviceClass;
    UINT8 DeviceSubClass;
    UINT8 DeviceProtocol;
    UINT8 MaxPacketSize0;
    UINT16 IdVendor;
    UINT16 IdProduct;
    UINT16 BcdDevice;
    UINT8 StrManufacturer;
    UINT8 StrProduct;
    UINT8 StrSerialNumber;
    UINT8 NumConfigurations;
};

struct EFI_USB_INTERFACE_DESCRIPTOR {
    UINT8 Length;
    UINT8 DescriptorType;
    UINT8 InterfaceNumber;
    UINT8 AlternateSetting;
    UINT8 NumEndpoints;
    UINT8 InterfaceClass;
    UINT8 InterfaceSubClass;
    UINT8 InterfaceProtocol;
    UINT8 Interface;
};

struct EFI_USB_ENDPOINT_DESCRIPTOR {
    UINT8 Length;
    UINT8 DescriptorType;
    UINT8 EndpointAddress;
    UINT8 Attributes;
    UINT16 MaxPacketSize;
    UINT8 Interval;
};
#pragma pack(pop)
static_assert(sizeof(EFI_USB_DEVICE_REQUEST) == 8);
static_assert(sizeof(EFI_USB_DEVICE_DESCRIPTOR) == 18);
static_assert(sizeof(EFI_USB_INTERFACE_DESCRIPTOR) == 9);
static_assert(sizeof(EFI_USB_ENDPOINT_DESCRIPTOR) == 7);

enum EFI_USB_DATA_DIRECTION {
    EfiUsbDataIn,
    EfiUsbDataOut,
    EfiUsbNoData,
};

constexpr UINT8 USB_ENDPOINT_DIRECTION_IN = 0x80;
constexpr UINT8 USB_ENDPOINT_TYPE_MASK = 0x03;
constexpr UINT8 USB_ENDPOINT_INTERRUPT = 0x03;

using EFI_ASYNC_USB_TRANSFER_CALLBACK = EFI_STATUS(EFIAPI*)(void* data, UINTN dataLength, void* context, UINT32 status);

struct EFI_USB_IO_PROTOCOL {
    EFI_STATUS(EFIAPI* UsbControlTransfer)
    (EFI_USB_IO_PROTOCOL* self, EFI_USB_DEVICE_REQUEST* request, EFI_USB_DATA_DIRECTION direction, UINT32 timeout,
     void* data, UINTN dataLength, UINT32* status);
    EFI_STATUS(EFIAPI* UsbBulkTransfer)
    (EFI_USB_IO_PROTOCOL* self, UINT8 endpoint, void* data, UINTN* dataLength, UINTN timeout, UINT32* status);
    EFI_STATUS(EFIAPI* UsbAsyncInterruptTransfer)
    (EFI_USB_IO_PROTOCOL* self, UINT8 endpoint, BOOLEAN isNewTransfer, UINTN pollingInterval, UINTN dataLength,
     EFI_ASYNC_USB_TRANSFER_CALLBACK callback, void* context);
    EFI_STATUS(EFIAPI* UsbSyncInterruptTransfer)
    (EFI_USB_IO_PROTOCOL* self, UINT8 endpoint, void* data, UINTN* dataLength, UINTN timeout, UINT32* status);
    void* UsbIsochronousTransfer;
    void* UsbAsyncIsochronousTransfer;
    EFI_STATUS(EFIAPI* UsbGetDeviceDescriptor)(EFI_USB_IO_PROTOCOL* self, EFI_USB_DEVICE_DESCRIPTOR* descriptor);
    void* UsbGetConfigDescriptor;
    EFI_STATUS(EFIAPI* UsbGetInterfaceDescriptor)(EFI_USB_IO_PROTOCOL* self, EFI_USB_INTERFACE_DESCRIPTOR* descriptor);
    EFI_STATUS(EFIAPI* UsbGetEndpointDescriptor)
    (EFI_USB_IO_PROTOCOL* self, UINT8 index, EFI_USB_ENDPOINT_DESCRIPTOR* descriptor);
    // The string is pool memory that the caller frees.
    EFI_STATUS(EFIAPI* UsbGetStringDescriptor)(EFI_USB_IO_PROTOCOL* self, UINT16 langId, UINT8 stringId, CHAR16** string);
    // The table stays the protocol's own; its size is in bytes.
    EFI_STATUS(EFIAPI* UsbGetSupportedLanguages)(EFI_USB_IO_PROTOCOL* self, UINT16** langIdTable, UINT16* tableSize);
    EFI_STATUS(EFIAPI* UsbPortReset)(EFI_USB_IO_PROTOCOL* self);
};
static_assert(sizeof(EFI_USB_IO_PROTOCOL) == 13 * sizeof(void*));
