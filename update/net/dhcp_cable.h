// The wired ("cable") address set-up behind VEXA_CABLE_PROTOCOL: one exchange of the
// firmware's DHCPv4 client on the chosen device, bounded by a time limit of its own, that
// fills the caller's IPv4 configuration with address, mask and a default route. The DHCPv4
// child is stopped and destroyed before the call returns, whatever the outcome.
#pragma once

#include "update/net/net_client_protocols.h"
#include "update/net/net_wait.h"

inline constexpr UINT64 DHCP_WAIT_LIMIT = 11 * NET_TICKS_PER_SECOND;

EFI_STATUS EFIAPI CableDeviceHandle(VEXA_CABLE_PROTOCOL* self, UINTN* count, EFI_HANDLE** handles);
// EFI_SUCCESS with result filled (its one route is pool the caller owns); EFI_TIMEOUT when no
// server answers; EFI_NO_MAPPING when the exchange ends without a lease; result untouched on
// every failure.
EFI_STATUS EFIAPI CableInit(VEXA_CABLE_PROTOCOL* self, EFI_HANDLE controller, EFI_IP4_IPCONFIG_DATA* result);
