// Simple network protocol: the raw network interface. Only its mode record is used here, as
// the managed network, IPv4, UDPv4 and TCPv4 protocols report it; the address types of the
// network protocols live here too.
#pragma once

#include "uefi/base.h"

inline constexpr EFI_GUID EFI_SIMPLE_NETWORK_PROTOCOL_GUID = {
    0xA19832B9, 0xAC25, 0x11D3, {0x9A, 0x2D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

inline constexpr size_t EFI_MAX_MCAST_FILTER_CNT = 16;

struct EFI_MAC_ADDRESS {
    UINT8 Addr[32];
};

struct EFI_IPv4_ADDRESS {
    UINT8 Addr[4];
};

union EFI_IP_ADDRESS {
    UINT32 Addr[4];
    EFI_IPv4_ADDRESS v4;
    UINT8 v6[16];
};

struct EFI_SIMPLE_NETWORK_MODE {
    UINT32 State;
    UINT32 HwAddressSize;
    UINT32 MediaHeaderSize;
    UINT32 MaxPacketSize;
    UINT32 NvRamSize;
    UINT32 NvRamAccessSize;
    UINT32 ReceiveFilterMask;
    UINT32 ReceiveFilterSetting;
    UINT32 MaxMCastFilterCount;
    UINT32 MCastFilterCount;
    EFI_MAC_ADDRESS MCastFilter[EFI_MAX_MCAST_FILTER_CNT];
    EFI_MAC_ADDRESS CurrentAddress;
    EFI_MAC_ADDRESS BroadcastAddress;
    EFI_MAC_ADDRESS PermanentAddress;
    UINT8 IfType;
    BOOLEAN MacAddressChangeable;
    BOOLEAN MultipleTxSupported;
    BOOLEAN MediaPresentSupported;
    BOOLEAN MediaPresent;
};
static_assert(offsetof(EFI_SIMPLE_NETWORK_MODE, CurrentAddress) == 40 + 16 * 32);

// The interface itself; the reference board's PPPoE link sits in front of its frame members.
struct EFI_SIMPLE_NETWORK_PROTOCOL;
using EFI_SIMPLE_NETWORK_GET_STATUS = EFI_STATUS(EFIAPI*)(EFI_SIMPLE_NETWORK_PROTOCOL* self, UINT32* interruptStatus,
                                                          void** txBuf);
using EFI_SIMPLE_NETWORK_TRANSMIT = EFI_STATUS(EFIAPI*)(EFI_SIMPLE_NETWORK_PROTOCOL* self, UINTN headerSize,
                                                        UINTN bufferSize, void* buffer, EFI_MAC_ADDRESS* srcAddr,
                                                        EFI_MAC_ADDRESS* destAddr, UINT16* protocol);
using EFI_SIMPLE_NETWORK_RECEIVE = EFI_STATUS(EFIAPI*)(EFI_SIMPLE_NETWORK_PROTOCOL* self, UINTN* headerSize,
                                                       UINTN* bufferSize, void* buffer, EFI_MAC_ADDRESS* srcAddr,
                                                       EFI_MAC_ADDRESS* destAddr, UINT16* protocol);

struct EFI_SIMPLE_NETWORK_PROTOCOL {
    UINT64 Revision;
    void* Start;
    void* Stop;
    void* Initialize;
    void* Reset;
    void* Shutdown;
    void* ReceiveFilters;
    void* StationAddress;
    void* Statistics;
    void* MCastIpToMac;
    void* NvData;
    EFI_SIMPLE_NETWORK_GET_STATUS GetStatus;
    EFI_SIMPLE_NETWORK_TRANSMIT Transmit;
    EFI_SIMPLE_NETWORK_RECEIVE Receive;
    EFI_EVENT WaitForPacket;
    EFI_SIMPLE_NETWORK_MODE* Mode;
};
static_assert(offsetof(EFI_SIMPLE_NETWORK_PROTOCOL, GetStatus) == 88);
static_assert(offsetof(EFI_SIMPLE_NETWORK_PROTOCOL, Mode) == 120);
