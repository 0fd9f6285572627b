// The older IPv4 configuration protocol: the address, mask and routes that a platform's
// network set-up settled on. The update client counts its handles and takes its record.
#pragma once

#include "uefi/base.h"
#include "uefi/protocols/ip4.h"

inline constexpr EFI_GUID EFI_IP4_CONFIG_PROTOCOL_GUID = {
    0x3B95AA31, 0x3793, 0x434B, {0x86, 0x67, 0xC8, 0x07, 0x08, 0x92, 0xE0, 0x5E}};

struct EFI_IP4_IPCONFIG_DATA {
    EFI_IPv4_ADDRESS StationAddress;
    EFI_IPv4_ADDRESS SubnetMask;
    UINT32 RouteTableSize;
    EFI_IP4_ROUTE_TABLE* RouteTable;
};

struct EFI_IP4_CONFIG_PROTOCOL {
    EFI_STATUS(EFIAPI* Start)(EFI_IP4_CONFIG_PROTOCOL* self, EFI_EVENT doneEvent, EFI_EVENT reconfigEvent);
    EFI_STATUS(EFIAPI* Stop)(EFI_IP4_CONFIG_PROTOCOL* self);
    EFI_STATUS(EFIAPI* GetData)
    (EFI_IP4_CONFIG_PROTOCOL* self, UINTN* configDataSize, EFI_IP4_IPCONFIG_DATA* configData);
};
