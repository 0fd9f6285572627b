#include "update/net/net_client_install.h"

#include "efi_globals.h"
#include "update/net/dhcp_cable.h"
#include "update/net/dns_resolver.h"
#include "update/net/download_file.h"
#include "update/net/http_client.h"
#include "update/net/ipv4_text.h"
#include "update/net/net_debug_trace.h"
#include "update/net/pppoe_client.h"

EFI_HANDLE gNetClientHandle = nullptr;
NET_CLIENT_INTERFACES gNetClient = {};

namespace {

constexpr UINT32 OPEN_BY_DRIVER = 0x10;

EFI_STATUS EFIAPI CableStop(VEXA_CABLE_PROTOCOL*)
{
    return EFI_SUCCESS;
}

CHAR16 gDownloadFileName[VEXA_DOWNLOAD_FILE_NAME_CHARS] = u"\\Download.zip";

VEXA_CABLE_PROTOCOL gCableProtocol = {nullptr, CableDeviceHandle, CableInit, CableStop};
VEXA_PPPOE_PROTOCOL gPppoeProtocol = {nullptr,        nullptr,      PppoeDeviceHandle, PppoeInit,
                                      PppoeDiscovery, PppoeSession, PppoeStop};
VEXA_DNS_PROTOCOL gDnsProtocol = {nullptr,    nullptr,        DnsDeviceHandle,    DnsInit,
                                  DnsConnect, DnsGetIpByName, DnsGetIndexIpByName};
VEXA_HTTP_PROTOCOL gHttpProtocol = {nullptr,  nullptr,     nullptr,      HttpDeviceHandle, StrToIPv4,
                                    HttpInit, HttpConnect, HttpGetIndex, nullptr,          HttpDisconnect};
VEXA_DOWNLOAD_PROTOCOL gDownloadProtocol = {nullptr, DownloadFile, HttpGetDownloadProgress, gDownloadFileName};

// Only a successful open replaces the interface in use.
template <typename T>
EFI_STATUS Open(const EFI_GUID& guid, T*& interface)
{
    void* opened = nullptr;
    const EFI_STATUS status =
        gBS->OpenProtocol(gNetClientHandle, &guid, &opened, gImageHandle, gNetClientHandle, OPEN_BY_DRIVER);
    if (!EFI_ERROR(status) && opened != nullptr) {
        interface = static_cast<T*>(opened);
    }
    return status;
}

} // namespace

EFI_STATUS InstallNetClientProtocols()
{
    const EFI_STATUS installed = gBS->InstallMultipleProtocolInterfaces(
        &gNetClientHandle, &VEXA_DNS_PROTOCOL_GUID, &gDnsProtocol, &VEXA_HTTP_PROTOCOL_GUID, &gHttpProtocol,
        &VEXA_PPPOE_PROTOCOL_GUID, &gPppoeProtocol, &VEXA_CABLE_PROTOCOL_GUID, &gCableProtocol,
        &VEXA_DOWNLOAD_PROTOCOL_GUID, &gDownloadProtocol, nullptr);
    if (!EFI_ERROR(installed)) {
        gPppoeProtocol.ImageHandle = gImageHandle;
        gHttpProtocol.ImageHandle = gImageHandle;
        gDnsProtocol.ImageHandle = gImageHandle;
        gCableProtocol.ImageHandle = gImageHandle;
        gPppoeProtocol.Handle = gNetClientHandle;
        gHttpProtocol.Handle = gNetClientHandle;
        gDnsProtocol.Handle = gNetClientHandle;
    }
    if (gNetClientHandle == nullptr) {
        return installed;
    }
    (void)Open(VEXA_CABLE_PROTOCOL_GUID, gNetClient.cable);
    (void)Open(VEXA_PPPOE_PROTOCOL_GUID, gNetClient.pppoe);
    (void)Open(VEXA_DNS_PROTOCOL_GUID, gNetClient.dns);
    (void)Open(VEXA_HTTP_PROTOCOL_GUID, gNetClient.http);
    return Open(VEXA_DOWNLOAD_PROTOCOL_GUID, gNetClient.download);
}
