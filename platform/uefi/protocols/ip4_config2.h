// The IPv4 configuration protocol of current firmware: the policy and the addresses of one
// network interface. The reference board reads the interface's address from it.
#pragma once

#include "uefi/base.h"
#include "uefi/protocols/ip4.h"

inline constexpr EFI_GUID EFI_IP4_CONFIG2_PROTOCOL_GUID = {
    0x5B446ED1, 0xE30B, 0x4FAA, {0x87, 0x1A, 0x36, 0x54, 0xEC, 0xA3, 0x60, 0x80}};

enum EFI_IP4_CONFIG2_DATA_TYPE : UINT32 {
    Ip4Config2DataTypeInterfaceInfo = 0,
    Ip4Config2DataTypePolicy = 1,
    Ip4Config2DataTypeManualAddress = 2,
    Ip4Config2DataTypeGateway = 3,
    Ip4Config2DataTypeDnsServer = 4,
};

inline constexpr size_t EFI_IP4_CONFIG2_INTERFACE_INFO_NAME_SIZE = 32;

// Reported with its route table in the same buffer, right after the record.
struct EFI_IP4_CONFIG2_INTERFACE_INFO {
    CHAR16 Name[EFI_IP4_CONFIG2_INTERFACE_INFO_NAME_SIZE];
    UINT8 IfType;
    UINT32 HwAddressSize;
    EFI_MAC_ADDRESS HwAddress;
    EFI_IPv4_ADDRESS StationAddress;
    EFI_IPv4_ADDRESS SubnetMask;
    UINT32 RouteTableSize;
    EFI_IP4_ROUTE_TABLE* RouteTable;
};
static_assert(sizeof(EFI_IP4_CONFIG2_INTERFACE_INFO) == 128);

struct EFI_IP4_CONFIG2_PROTOCOL {
    EFI_STATUS(EFIAPI* SetData)
    (EFI_IP4_CONFIG2_PROTOCOL* self, EFI_IP4_CONFIG2_DATA_TYPE dataType, UINTN dataSize, void* data);
    EFI_STATUS(EFIAPI* GetData)
    (EFI_IP4_CONFIG2_PROTOCOL* self, EFI_IP4_CONFIG2_DATA_TYPE dataType, UINTN* dataSize, void* data);
    EFI_STATUS(EFIAPI* RegisterDataNotify)
    (EFI_IP4_CONFIG2_PROTOCOL* self, EFI_IP4_CONFIG2_DATA_TYPE dataType, EFI_EVENT event);
    EFI_STATUS(EFIAPI* UnregisterDataNotify)
    (EFI_IP4_CONFIG2_PROTOCOL* self, EFI_IP4_CONFIG2_DATA_TYPE dataType, EFI_EVENT event);
};
