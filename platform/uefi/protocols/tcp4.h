// TCPv4 protocol: one connection per child, driven by polling; every operation completes a
// token whose event is signalled.
#pragma once

#include "uefi/base.h"
#include "uefi/protocols/ip4.h"

inline constexpr EFI_GUID EFI_TCP4_SERVICE_BINDING_PROTOCOL_GUID = {
    0x00720665, 0x67EB, 0x4A99, {0xBA, 0xF7, 0xD3, 0xC3, 0x3A, 0x1C, 0x7C, 0xC9}};
inline constexpr EFI_GUID EFI_TCP4_PROTOCOL_GUID = {
    0x65530BC7, 0xA359, 0x410F, {0xB0, 0x10, 0x5A, 0xAD, 0xC7, 0xEC, 0x2B, 0x62}};

enum EFI_TCP4_CONNECTION_STATE : UINT32 {
    Tcp4StateClosed = 0,
    Tcp4StateListen = 1,
    Tcp4StateSynSent = 2,
    Tcp4StateSynReceived = 3,
    Tcp4StateEstablished = 4,
    Tcp4StateFinWait1 = 5,
    Tcp4StateFinWait2 = 6,
    Tcp4StateClosing = 7,
    Tcp4StateTimeWait = 8,
    Tcp4StateCloseWait = 9,
    Tcp4StateLastAck = 10,
};

struct EFI_TCP4_ACCESS_POINT {
    BOOLEAN UseDefaultAddress;
    EFI_IPv4_ADDRESS StationAddress;
    EFI_IPv4_ADDRESS SubnetMask;
    UINT16 StationPort;
    EFI_IPv4_ADDRESS RemoteAddress;
    UINT16 RemotePort;
    BOOLEAN ActiveFlag;
};

struct EFI_TCP4_OPTION {
    UINT32 ReceiveBufferSize;
    UINT32 SendBufferSize;
    UINT32 MaxSynBackLog;
    UINT32 ConnectionTimeout; // seconds
    UINT32 DataRetries;
    UINT32 FinTimeout;
    UINT32 TimeWaitTimeout;
    UINT32 KeepAliveProbes;
    UINT32 KeepAliveTime;
    UINT32 KeepAliveInterval;
    BOOLEAN EnableNagle;
    BOOLEAN EnableTimeStamp;
    BOOLEAN EnableWindowScaling;
    BOOLEAN EnableSelectiveAck;
    BOOLEAN EnablePathMtuDiscovery;
};

struct EFI_TCP4_CONFIG_DATA {
    UINT8 TypeOfService;
    UINT8 TimeToLive;
    EFI_TCP4_ACCESS_POINT AccessPoint;
    EFI_TCP4_OPTION* ControlOption;
};

struct EFI_TCP4_COMPLETION_TOKEN {
    EFI_EVENT Event;
    EFI_STATUS Status;
};

struct EFI_TCP4_CONNECTION_TOKEN {
    EFI_TCP4_COMPLETION_TOKEN CompletionToken;
};

struct EFI_TCP4_LISTEN_TOKEN {
    EFI_TCP4_COMPLETION_TOKEN CompletionToken;
    EFI_HANDLE NewChildHandle;
};

struct EFI_TCP4_FRAGMENT_DATA {
    UINT32 FragmentLength;
    void* FragmentBuffer;
};

struct EFI_TCP4_RECEIVE_DATA {
    BOOLEAN UrgentFlag;
    UINT32 DataLength;
    UINT32 FragmentCount;
    EFI_TCP4_FRAGMENT_DATA FragmentTable[1];
};

struct EFI_TCP4_TRANSMIT_DATA {
    BOOLEAN Push;
    BOOLEAN Urgent;
    UINT32 DataLength;
    UINT32 FragmentCount;
    EFI_TCP4_FRAGMENT_DATA FragmentTable[1];
};

struct EFI_TCP4_IO_TOKEN {
    EFI_TCP4_COMPLETION_TOKEN CompletionToken;
    union {
        EFI_TCP4_RECEIVE_DATA* RxData;
        EFI_TCP4_TRANSMIT_DATA* TxData;
    } Packet;
};

struct EFI_TCP4_CLOSE_TOKEN {
    EFI_TCP4_COMPLETION_TOKEN CompletionToken;
    BOOLEAN AbortOnClose;
};

struct EFI_TCP4_PROTOCOL {
    EFI_STATUS(EFIAPI* GetModeData)
    (EFI_TCP4_PROTOCOL* self, EFI_TCP4_CONNECTION_STATE* tcp4State, EFI_TCP4_CONFIG_DATA* tcp4ConfigData,
     EFI_IP4_MODE_DATA* ip4ModeData, EFI_MANAGED_NETWORK_CONFIG_DATA* mnpConfigData,
     EFI_SIMPLE_NETWORK_MODE* snpModeData);
    EFI_STATUS(EFIAPI* Configure)(EFI_TCP4_PROTOCOL* self, EFI_TCP4_CONFIG_DATA* tcpConfigData);
    EFI_STATUS(EFIAPI* Routes)
    (EFI_TCP4_PROTOCOL* self, BOOLEAN deleteRoute, EFI_IPv4_ADDRESS* subnetAddress, EFI_IPv4_ADDRESS* subnetMask,
     EFI_IPv4_ADDRESS* gatewayAddress);
    EFI_STATUS(EFIAPI* Connect)(EFI_TCP4_PROTOCOL* self, EFI_TCP4_CONNECTION_TOKEN* connectionToken);
    EFI_STATUS(EFIAPI* Accept)(EFI_TCP4_PROTOCOL* self, EFI_TCP4_LISTEN_TOKEN* listenToken);
    EFI_STATUS(EFIAPI* Transmit)(EFI_TCP4_PROTOCOL* self, EFI_TCP4_IO_TOKEN* token);
    EFI_STATUS(EFIAPI* Receive)(EFI_TCP4_PROTOCOL* self, EFI_TCP4_IO_TOKEN* token);
    EFI_STATUS(EFIAPI* Close)(EFI_TCP4_PROTOCOL* self, EFI_TCP4_CLOSE_TOKEN* closeToken);
    EFI_STATUS(EFIAPI* Cancel)(EFI_TCP4_PROTOCOL* self, EFI_TCP4_COMPLETION_TOKEN* token);
    EFI_STATUS(EFIAPI* Poll)(EFI_TCP4_PROTOCOL* self);
};
