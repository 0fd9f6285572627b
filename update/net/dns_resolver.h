// The resolver behind VEXA_DNS_PROTOCOL: one A query over the firmware's UDPv4 service to port
// 53 of the resolver in gNetClientAddresses, each send and receive bounded by a 10 s limit. A
// query opens its own UDP child and closes it again on every path, pending tokens cancelled
// and the received datagram handed back, so nothing of it runs on after the call.
#pragma once

#include "update/net/net_client_protocols.h"
#include "update/net/net_wait.h"

inline constexpr UINT64 DNS_WAIT_LIMIT = 10 * NET_TICKS_PER_SECOND;

EFI_STATUS EFIAPI DnsDeviceHandle(VEXA_DNS_PROTOCOL* self, UINTN* count, EFI_HANDLE** handles);
EFI_STATUS EFIAPI DnsInit(VEXA_DNS_PROTOCOL* self, void** dnsObject, EFI_IPv4_ADDRESS* subnetMask);
EFI_STATUS EFIAPI DnsConnect(VEXA_DNS_PROTOCOL* self, EFI_HANDLE deviceHandle, EFI_IP4_IPCONFIG_DATA* ipConfig,
                             void* dnsObject);
// EFI_SUCCESS with gNetClientAddresses.remoteAddress set; EFI_TIMEOUT when the resolver stays
// silent; EFI_PROTOCOL_ERROR for a reply that is not a usable answer to the query.
EFI_STATUS EFIAPI DnsGetIpByName(VEXA_DNS_PROTOCOL* self, void* dnsObject, const char* hostName);
EFI_STATUS EFIAPI DnsGetIndexIpByName(VEXA_DNS_PROTOCOL* self, void* dnsObject);
