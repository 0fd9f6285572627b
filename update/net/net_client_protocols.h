// The five protocols through which the online update reaches its network client: address
// set-up by DHCP ("cable"), the PPPoE client, the DNS resolver, the HTTP client and the
// download service. They are static records of this driver, installed together on one handle;
// the front end calls nothing else of the client. Members are 64-bit words in the order below,
// and "self" is the interface itself. The objects the members hand around (DNS, HTTP and PPPoE
// sessions) are private records of the client, opaque to the caller.
#pragma once

#include <cstddef>

#include "uefi/base.h"
#include "uefi/protocols/ip4_config.h"

inline constexpr EFI_GUID VEXA_CABLE_PROTOCOL_GUID = {
    0xAD5308BB, 0x8507, 0x4A42, {0xA9, 0x17, 0x45, 0x37, 0x0E, 0xDB, 0xCF, 0xFB}};
inline constexpr EFI_GUID VEXA_PPPOE_PROTOCOL_GUID = {
    0x22F737C9, 0xF55B, 0x4DAF, {0xAC, 0x4E, 0xD7, 0x5E, 0xB6, 0x0F, 0xE6, 0x5A}};
inline constexpr EFI_GUID VEXA_DNS_PROTOCOL_GUID = {
    0x523E5D4F, 0x0EEA, 0x44E3, {0x95, 0x13, 0xD1, 0x5B, 0x92, 0xD2, 0x0F, 0x96}};
inline constexpr EFI_GUID VEXA_HTTP_PROTOCOL_GUID = {
    0x91B026B9, 0x6411, 0x4E82, {0x84, 0x26, 0x3A, 0xB1, 0x7C, 0x27, 0xFC, 0x56}};
inline constexpr EFI_GUID VEXA_DOWNLOAD_PROTOCOL_GUID = {
    0xF43B7AC1, 0xF230, 0x4037, {0xB2, 0x08, 0x09, 0x5D, 0x64, 0x85, 0x8C, 0xB6}};

inline constexpr size_t VEXA_DOWNLOAD_FILE_NAME_CHARS = 16;

struct VEXA_CABLE_PROTOCOL {
    EFI_HANDLE ImageHandle; // filled at installation
    EFI_STATUS(EFIAPI* DeviceHandle)(VEXA_CABLE_PROTOCOL* self, UINTN* count, EFI_HANDLE** handles);
    EFI_STATUS(EFIAPI* Start)(VEXA_CABLE_PROTOCOL* self, EFI_HANDLE deviceHandle, EFI_IP4_IPCONFIG_DATA* ipConfig);
    EFI_STATUS(EFIAPI* CableStop)(VEXA_CABLE_PROTOCOL* self);
};
static_assert(offsetof(VEXA_CABLE_PROTOCOL, CableStop) == 24);

struct VEXA_PPPOE_PROTOCOL {
    EFI_HANDLE ImageHandle;
    EFI_HANDLE Handle; // the client's handle
    EFI_STATUS(EFIAPI* DeviceHandle)(VEXA_PPPOE_PROTOCOL* self, UINTN* count, EFI_HANDLE** handles);
    EFI_STATUS(EFIAPI* PPPOEInit)(VEXA_PPPOE_PROTOCOL* self, EFI_HANDLE deviceHandle, void** session, void* config);
    EFI_STATUS(EFIAPI* Discovery)(VEXA_PPPOE_PROTOCOL* self, void* session);
    EFI_STATUS(EFIAPI* Session)
    (VEXA_PPPOE_PROTOCOL* self, void* session, EFI_IPv4_ADDRESS* localAddress, EFI_IPv4_ADDRESS* dnsAddress);
    EFI_STATUS(EFIAPI* PPPOE_Stop)(VEXA_PPPOE_PROTOCOL* self, void* session);
};
static_assert(offsetof(VEXA_PPPOE_PROTOCOL, PPPOE_Stop) == 48);

struct VEXA_DNS_PROTOCOL {
    EFI_HANDLE ImageHandle;
    EFI_HANDLE Handle;
    EFI_STATUS(EFIAPI* DNSDeviceHandle)(VEXA_DNS_PROTOCOL* self, UINTN* count, EFI_HANDLE** handles);
    EFI_STATUS(EFIAPI* DNSInit)(VEXA_DNS_PROTOCOL* self, void** dnsObject, EFI_IPv4_ADDRESS* subnetMask);
    EFI_STATUS(EFIAPI* DNSConnect)
    (VEXA_DNS_PROTOCOL* self, EFI_HANDLE deviceHandle, EFI_IP4_IPCONFIG_DATA* ipConfig, void* dnsObject);
    EFI_STATUS(EFIAPI* GetIPbyName)(VEXA_DNS_PROTOCOL* self, void* dnsObject, const char* hostName);
    EFI_STATUS(EFIAPI* DNS_GetIdxIPbyName)(VEXA_DNS_PROTOCOL* self, void* dnsObject);
};
static_assert(offsetof(VEXA_DNS_PROTOCOL, DNS_GetIdxIPbyName) == 48);

struct VEXA_HTTP_PROTOCOL {
    EFI_HANDLE ImageHandle;
    EFI_HANDLE Handle;
    void* HttpObject; // stored by the front end after a successful connect
    EFI_STATUS(EFIAPI* DeviceHandle)(VEXA_HTTP_PROTOCOL* self, UINTN* count, EFI_HANDLE** handles);
    EFI_STATUS(EFIAPI* StrToIPv4)(const CHAR16* text, UINT8* address);
    EFI_STATUS(EFIAPI* HTTPInit)
    (VEXA_HTTP_PROTOCOL* self, void** httpObject, EFI_IPv4_ADDRESS* stationAddress, EFI_IPv4_ADDRESS* subnetMask);
    EFI_STATUS(EFIAPI* HTTPConnect)
    (VEXA_HTTP_PROTOCOL* self, EFI_HANDLE deviceHandle, EFI_IP4_IPCONFIG_DATA* ipConfig, void* httpObject);
    EFI_STATUS(EFIAPI* GET_Idx)(VEXA_HTTP_PROTOCOL* self, void* httpObject, const char* hostName, const char* path);
    void* Reserved;
    EFI_STATUS(EFIAPI* HTTPDisconnect)(VEXA_HTTP_PROTOCOL* self, void* httpObject);
};
static_assert(offsetof(VEXA_HTTP_PROTOCOL, StrToIPv4) == 32);
static_assert(offsetof(VEXA_HTTP_PROTOCOL, HTTPDisconnect) == 72);

struct VEXA_DOWNLOAD_PROTOCOL {
    void* HttpObject; // stored by the front end after a successful bring-up
    EFI_STATUS(EFIAPI* Download_File)
    (VEXA_DOWNLOAD_PROTOCOL* self, const char* hostName, const char* path, UINT8 unzip, UINT8 copyToUsb, void** data,
     UINT64* size);
    EFI_STATUS(EFIAPI* GetDownloadProgress)(VEXA_DOWNLOAD_PROTOCOL* self, UINT64* total, UINT64* received);
    CHAR16* FileName; // VEXA_DOWNLOAD_FILE_NAME_CHARS characters with the terminator
};
static_assert(offsetof(VEXA_DOWNLOAD_PROTOCOL, FileName) == 24);
