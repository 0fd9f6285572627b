// IPv4 protocol: opened beside the managed network for PPPoE; its route table record is
// shared with the address configuration that the client is given.
#pragma once

#include "uefi/base.h"
#include "uefi/protocols/managed_network.h"

inline constexpr EFI_GUID EFI_IP4_SERVICE_BINDING_PROTOCOL_GUID = {
    0xC51711E7, 0xB4BF, 0x404A, {0xBF, 0xB8, 0x0A, 0x04, 0x8E, 0xF1, 0xFF, 0xE4}};
inline constexpr EFI_GUID EFI_IP4_PROTOCOL_GUID = {
    0x41D94CD2, 0x35B6, 0x455A, {0x82, 0x58, 0xD4, 0xE5, 0x13, 0x34, 0xAA, 0xDD}};

struct EFI_IP4_CONFIG_DATA {
    UINT8 DefaultProtocol;
    BOOLEAN AcceptAnyProtocol;
    BOOLEAN AcceptIcmpErrors;
    BOOLEAN AcceptBroadcast;
    BOOLEAN AcceptPromiscuous;
    BOOLEAN UseDefaultAddress;
    EFI_IPv4_ADDRESS StationAddress;
    EFI_IPv4_ADDRESS SubnetMask;
    UINT8 TypeOfService;
    UINT8 TimeToLive;
    BOOLEAN DoNotFragment;
    BOOLEAN RawData;
    UINT32 ReceiveTimeout;
    UINT32 TransmitTimeout;
};

struct EFI_IP4_ROUTE_TABLE {
    EFI_IPv4_ADDRESS SubnetAddress;
    EFI_IPv4_ADDRESS SubnetMask;
    EFI_IPv4_ADDRESS GatewayAddress;
};

// Reported by GetModeData; the client never reads it, so it stays opaque.
struct EFI_IP4_MODE_DATA;
struct EFI_IP4_COMPLETION_TOKEN;

struct EFI_IP4_PROTOCOL {
    EFI_STATUS(EFIAPI* GetModeData)
    (EFI_IP4_PROTOCOL* self, EFI_IP4_MODE_DATA* modeData, EFI_MANAGED_NETWORK_CONFIG_DATA* mnpConfigData,
     EFI_SIMPLE_NETWORK_MODE* snpModeData);
    EFI_STATUS(EFIAPI* Configure)(EFI_IP4_PROTOCOL* self, EFI_IP4_CONFIG_DATA* configData);
    EFI_STATUS(EFIAPI* Groups)(EFI_IP4_PROTOCOL* self, BOOLEAN joinFlag, EFI_IPv4_ADDRESS* groupAddress);
    EFI_STATUS(EFIAPI* Routes)
    (EFI_IP4_PROTOCOL* self, BOOLEAN deleteRoute, EFI_IPv4_ADDRESS* subnetAddress, EFI_IPv4_ADDRESS* subnetMask,
     EFI_IPv4_ADDRESS* gatewayAddress);
    EFI_STATUS(EFIAPI* Transmit)(EFI_IP4_PROTOCOL* self, EFI_IP4_COMPLETION_TOKEN* token);
    EFI_STATUS(EFIAPI* Receive)(EFI_IP4_PROTOCOL* self, EFI_IP4_COMPLETION_TOKEN* token);
    EFI_STATUS(EFIAPI* Cancel)(EFI_IP4_PROTOCOL* self, EFI_IP4_COMPLETION_TOKEN* token);
    EFI_STATUS(EFIAPI* Poll)(EFI_IP4_PROTOCOL* self);
};
