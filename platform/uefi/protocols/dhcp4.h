// DHCPv4 protocol: the firmware's own client, which the update client starts and then polls
// for the Bound state.
#pragma once

#include "uefi/base.h"
#include "uefi/protocols/simple_network.h"

// Declares the interface to the firmware's DHCP client. The service binding protocol creates a
// child that carries EFI_DHCP4_PROTOCOL. That child is configured and started, and GetModeData
// then reports its state and, once bound, the leased addresses. Member order is the binary layout,
// so entries that are not called must stay in place.
inline constexpr EFI_GUID EFI_DHCP4_SERVICE_BINDING_PROTOCOL_GUID = {
    0x9D9A39D8, 0xBD42, 0x4A73, {0xA4, 0xD5, 0x8E, 0xE9, 0x4B, 0xE1, 0x13, 0x80}};
inline constexpr EFI_GUID EFI_DHCP4_PROTOCOL_GUID = {
    0x8A219718, 0x4EF5, 0x4761, {0x91, 0xC8, 0xC0, 0xF0, 0x4B, 0xDA, 0x9E, 0x56}};

enum EFI_DHCP4_STATE : UINT32 {
    Dhcp4Stopped = 0,
    Dhcp4Init = 1,
    Dhcp4Selecting = 2,
    Dhcp4Requesting = 3,
    // The address, router and mask in the mode data are usable from here on; during renewing and
    // rebinding the lease still holds.
    Dhcp4Bound = 4,
    Dhcp4Renewing = 5,
    Dhcp4Rebinding = 6,
    Dhcp4InitReboot = 7,
    Dhcp4Rebooting = 8,
};

enum EFI_DHCP4_EVENT : UINT32 {
    Dhcp4SendDiscover = 1,
    Dhcp4RcvdOffer = 2,
    Dhcp4SelectOffer = 3,
    Dhcp4SendRequest = 4,
    Dhcp4RcvdAck = 5,
    Dhcp4RcvdNak = 6,
    Dhcp4SendDecline = 7,
    Dhcp4BoundCompleted = 8,
    Dhcp4EnterRenewing = 9,
    Dhcp4EnterRebinding = 10,
    Dhcp4AddressLost = 11,
    Dhcp4Fail = 12,
};

// Data is the start of a variable-length field. Length counts only the data bytes, so an option
// with 4 of them occupies 6 bytes, although sizeof gives 3.
struct EFI_DHCP4_PACKET_OPTION {
    UINT8 OpCode;
    UINT8 Length;
    UINT8 Data[1];
};

// The raw packets and the transmit-receive token are not used by the client: opaque.
struct EFI_DHCP4_PACKET;
struct EFI_DHCP4_TRANSMIT_RECEIVE_TOKEN;
// Declared ahead because the callback type names it and the configuration it takes holds that
// callback.
struct EFI_DHCP4_PROTOCOL;

using EFI_DHCP4_CALLBACK = EFI_STATUS(EFIAPI*)(EFI_DHCP4_PROTOCOL* self, void* context, EFI_DHCP4_STATE currentState,
                                               EFI_DHCP4_EVENT dhcp4Event, EFI_DHCP4_PACKET* packet,
                                               EFI_DHCP4_PACKET** newPacket);

struct EFI_DHCP4_CONFIG_DATA {
    UINT32 DiscoverTryCount;
    UINT32* DiscoverTimeout; // seconds, one per try
    UINT32 RequestTryCount;
    // Must hold RequestTryCount entries, just as DiscoverTimeout holds DiscoverTryCount.
    UINT32* RequestTimeout;
    EFI_IPv4_ADDRESS ClientAddress;
    EFI_DHCP4_CALLBACK Dhcp4Callback;
    void* CallbackContext;
    UINT32 OptionCount;
    // An array of OptionCount pointers, since options differ in length and cannot be indexed as
    // structures.
    EFI_DHCP4_PACKET_OPTION** OptionList;
};

struct EFI_DHCP4_MODE_DATA {
    EFI_DHCP4_STATE State;
    EFI_DHCP4_CONFIG_DATA ConfigData;
    EFI_IPv4_ADDRESS ClientAddress;
    EFI_MAC_ADDRESS ClientMacAddress;
    EFI_IPv4_ADDRESS ServerAddress;
    EFI_IPv4_ADDRESS RouterAddress;
    EFI_IPv4_ADDRESS SubnetMask;
    UINT32 LeaseTime;
    EFI_DHCP4_PACKET* ReplyPacket;
};

struct EFI_DHCP4_PROTOCOL {
    EFI_STATUS(EFIAPI* GetModeData)(EFI_DHCP4_PROTOCOL* self, EFI_DHCP4_MODE_DATA* dhcp4ModeData);
    EFI_STATUS(EFIAPI* Configure)(EFI_DHCP4_PROTOCOL* self, EFI_DHCP4_CONFIG_DATA* dhcp4CfgData);
    // With an event it returns at once and signals the event when the exchange ends; with a null
    // event it blocks until then.
    EFI_STATUS(EFIAPI* Start)(EFI_DHCP4_PROTOCOL* self, EFI_EVENT completionEvent);
    EFI_STATUS(EFIAPI* RenewRebind)(EFI_DHCP4_PROTOCOL* self, BOOLEAN rebindRequest, EFI_EVENT completionEvent);
    EFI_STATUS(EFIAPI* Release)(EFI_DHCP4_PROTOCOL* self);
    EFI_STATUS(EFIAPI* Stop)(EFI_DHCP4_PROTOCOL* self);
    EFI_STATUS(EFIAPI* Build)
    (EFI_DHCP4_PROTOCOL* self, EFI_DHCP4_PACKET* seedPacket, UINT32 deleteCount, UINT8* deleteList, UINT32 appendCount,
     EFI_DHCP4_PACKET_OPTION* appendList[], EFI_DHCP4_PACKET** newPacket);
    EFI_STATUS(EFIAPI* TransmitReceive)(EFI_DHCP4_PROTOCOL* self, EFI_DHCP4_TRANSMIT_RECEIVE_TOKEN* token);
    EFI_STATUS(EFIAPI* Parse)
    (EFI_DHCP4_PROTOCOL* self, EFI_DHCP4_PACKET* packet, UINT32* optionCount,
     EFI_DHCP4_PACKET_OPTION* packetOptionList[]);
};
