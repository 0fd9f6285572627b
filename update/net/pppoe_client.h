// The PPPoE client's operations, the working members of VEXA_PPPOE_PROTOCOL: a service on one
// network device (its managed-network child, filtered on one EtherType at a time), discovery
// with an access concentrator, and the PPP session up to an IPv4 address and a DNS server.
// Frames are received in the managed network's notify and a 0.5 s timer resends discovery
// frames and watches the PPP states; the operations poll what those change, each wait under a
// time limit.
#pragma once

#include <cstddef>

#include "uefi/base.h"
#include "uefi/protocols/ip4.h"
#include "uefi/protocols/managed_network.h"
#include "uefi/protocols/service_binding.h"
#include "uefi/protocols/simple_network.h"
#include "update/net/net_client_protocols.h"

inline constexpr size_t PPPOE_LOGIN_FIELD_SIZE = 41; // 40 characters and a terminator

// The caller's configuration: the front end writes the login name and password; the rest is
// filled by PPPOEInit and discovery. It must stay valid until PPPOE_Stop, and the caller wipes
// it when the attempt ends.
struct PPPOE_CONFIG {
    const UINT8* ServiceName; // "BIOS"
    UINT32 ServiceNameLength;
    const UINT8* AcName; // recorded from the accepted PADO; points into the service
    UINT32 AcNameLength;
    const UINT8* AcCookie;
    UINT32 AcCookieLength;
    UINT32 RetryCounter;     // PADI/PADR resends of the current step
    UINT16 CurrentProtocol;  // of the current PPP step
    UINT16 LcpRequestLength; // 14
    UINT16 Mru;              // 1492
    UINT8 MruOption;         // 1
    UINT8 LoginNameLength;
    UINT8 PasswordLength;
    UINT8 Reserved[7];
    char Login_Name[PPPOE_LOGIN_FIELD_SIZE];     // ASCII, NUL-terminated
    char Login_Password[PPPOE_LOGIN_FIELD_SIZE]; // ASCII, NUL-terminated
    UINT8 PrimaryDns[4];                         // initial IPCP wishes
    UINT8 SecondaryDns[4];
};
static_assert(offsetof(PPPOE_CONFIG, Login_Name) == 64);
static_assert(offsetof(PPPOE_CONFIG, Login_Password) == 105);
static_assert(sizeof(PPPOE_CONFIG) == 160);

struct PPP_LINK;
struct PPPOE_RECEIVE;

// One per PPPOEInit. The front end reads Mnp to reset the managed network after a failed retry.
struct PPPOE_SERVICE {
    EFI_SERVICE_BINDING_PROTOCOL* MnpBinding;
    EFI_MANAGED_NETWORK_PROTOCOL* Mnp; // opened on MnpChild
    EFI_SERVICE_BINDING_PROTOCOL* IpBinding;
    EFI_IP4_PROTOCOL* Ip; // opened and kept; carries no traffic here
    EFI_SIMPLE_NETWORK_MODE SnpMode;
    EFI_HANDLE IpChild;
    EFI_HANDLE MnpChild;
    EFI_HANDLE ImageHandle; // agent of the opens
    EFI_MANAGED_NETWORK_CONFIG_DATA MnpConfig;
    PPPOE_RECEIVE* Receive;  // the posted receive; null when none
    EFI_EVENT Timer;         // PPPOE_Timer, every 0.5 s
    PPP_LINK* Link;          // discovery and PPP state
    PPPOE_CONFIG* Config;    // the caller's
    UINT32 TransmitsPending; // frames handed to the managed network and not yet done
};

// Time limits of the operations' waits (100 ns units).
inline constexpr UINT64 PPPOE_DISCOVERY_LIMIT = 10 * 10'000'000ULL;
inline constexpr UINT64 PPPOE_SESSION_STEP_LIMIT = 10 * 10'000'000ULL;

EFI_STATUS EFIAPI PppoeDeviceHandle(VEXA_PPPOE_PROTOCOL* self, UINTN* count, EFI_HANDLE** handles);
EFI_STATUS EFIAPI PppoeInit(VEXA_PPPOE_PROTOCOL* self, EFI_HANDLE deviceHandle, void** service, void* config);
EFI_STATUS EFIAPI PppoeDiscovery(VEXA_PPPOE_PROTOCOL* self, void* service);
EFI_STATUS EFIAPI PppoeSession(VEXA_PPPOE_PROTOCOL* self, void* service, EFI_IPv4_ADDRESS* localAddress,
                               EFI_IPv4_ADDRESS* dnsAddress);
// Ends the session (a PADT when one is up) and releases the service, whatever its stage: the
// children go back and every record is wiped and freed, so the caller forgets the pointer.
EFI_STATUS EFIAPI PppoeStop(VEXA_PPPOE_PROTOCOL* self, void* service);
// Wipes the credentials a running session keeps for the peer's challenges, for when nothing
// will use the session to authenticate again (the front end has ended); the session stays up.
void PppoeForgetCredentials(void* service);

// The discovery state and failure code of a service (PPPOE_STATE, PPPOE_FAILURE).
UINT16 PppoeServiceState(const PPPOE_SERVICE& service);
UINT16 PppoeServiceFailure(const PPPOE_SERVICE& service);
