#include "update/net/net_client_install.h"

#include "efi_globals.h"
#include "uefi/protocols/managed_network.h"
#include "update/net/dhcp_cable.h"
#include "update/net/dns_resolver.h"
#include "update/net/download_file.h"
#include "update/net/http_client.h"
#include "update/net/ipv4_text.h"
#include "update/net/net_debug_trace.h"

EFI_HANDLE gNetClientHandle = nullptr;
NET_CLIENT_INTERFACES gNetClient = {};

namespace {

constexpr UINT32 OPEN_BY_DRIVER = 0x10;

EFI_STATUS LocateServiceHandles(const EFI_GUID& binding, UINTN* count, EFI_HANDLE** handles)
{
    const EFI_STATUS status = gBS->LocateHandleBuffer(ByProtocol, &binding, nullptr, count, handles);
    if (EFI_ERROR(status)) {
        (void)NetDebugTrace("Locate Handle Buffer = %r\n", status);
    }
    return status;
}

EFI_STATUS EFIAPI CableStop(VEXA_CABLE_PROTOCOL*)
{
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PppoeDeviceHandle(VEXA_PPPOE_PROTOCOL*, UINTN* count, EFI_HANDLE** handles)
{
    return LocateServiceHandles(EFI_MANAGED_NETWORK_SERVICE_BINDING_PROTOCOL_GUID, count, handles);
}

// GAP: the PPPoE operations are not built
// yet. Their members answer EFI_UNSUPPORTED, which the front end shows as a failed connection.
EFI_STATUS NotBuilt(const char* member)
{
    (void)NetDebugTrace("%a is not available in this build\n", member);
    return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI PppoeInit(VEXA_PPPOE_PROTOCOL*, EFI_HANDLE, void**, void*)
{
    return NotBuilt("PPPOEInit");
}

EFI_STATUS EFIAPI PppoeDiscovery(VEXA_PPPOE_PROTOCOL*, void*)
{
    return NotBuilt("Discovery");
}

EFI_STATUS EFIAPI PppoeSession(VEXA_PPPOE_PROTOCOL*, void*, EFI_IPv4_ADDRESS*, EFI_IPv4_ADDRESS*)
{
    return NotBuilt("Session");
}

EFI_STATUS EFIAPI PppoeStop(VEXA_PPPOE_PROTOCOL*, void*)
{
    return NotBuilt("PPPOE_Stop");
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
