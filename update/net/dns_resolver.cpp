#include "update/net/dns_resolver.h"

#include <span>
#include <string_view>

#include "efi_globals.h"
#include "pool_buffer.h"
#include "uefi/protocols/service_binding.h"
#include "uefi/protocols/udp4.h"
#include "update/net/dns_message.h"
#include "update/net/net_client_settings.h"
#include "update/net/net_debug_trace.h"

namespace {

constexpr UINT8 DNS_TIME_TO_LIVE = 64;
constexpr UINT32 OPEN_BY_DRIVER = 0x10;
constexpr UINT16 TRANSACTION_ID_MASK = 0xFFFF;

// The resolver's private record, handed to the front end as an opaque object.
struct DNS_OBJECT {
    EFI_IP4_IPCONFIG_DATA* ipConfig;
    EFI_HANDLE imageHandle;
    EFI_HANDLE clientHandle;
    EFI_HANDLE device;
    EFI_HANDLE child;
    EFI_SERVICE_BINDING_PROTOCOL* binding;
    EFI_UDP4_PROTOCOL* udp;
    EFI_EVENT transmitEvent;
    EFI_EVENT receiveEvent;
    EFI_UDP4_COMPLETION_TOKEN transmitToken;
    EFI_UDP4_COMPLETION_TOKEN receiveToken;
    EFI_UDP4_TRANSMIT_DATA transmitData;
    EFI_UDP4_SESSION_DATA session;
    EFI_UDP4_CONFIG_DATA config;
    EFI_IPv4_ADDRESS subnetMask;
    volatile bool transmitDone;
    volatile bool receiveDone;
    UINT16 transactionId;
    UINT8 query[DNS_MAX_MESSAGE_BYTES];
};

bool IsZero(const EFI_IPv4_ADDRESS& address)
{
    return address.Addr[0] == 0 && address.Addr[1] == 0 && address.Addr[2] == 0 && address.Addr[3] == 0;
}

void CloseEvents(DNS_OBJECT& dns)
{
    for (EFI_EVENT* event : {&dns.transmitEvent, &dns.receiveEvent}) {
        if (*event != nullptr) {
            (void)gBS->CloseEvent(*event);
            *event = nullptr;
        }
    }
}

// Ends what DnsConnect opened: tokens cancelled first so that no notify acts later.
void CloseTransport(DNS_OBJECT& dns)
{
    if (dns.udp != nullptr) {
        (void)dns.udp->Cancel(dns.udp, nullptr);
        (void)dns.udp->Configure(dns.udp, nullptr);
        (void)gBS->CloseProtocol(dns.child, &EFI_UDP4_PROTOCOL_GUID, dns.imageHandle, dns.child);
        dns.udp = nullptr;
    }
    CloseEvents(dns);
    if (dns.child != nullptr && dns.binding != nullptr) {
        (void)dns.binding->DestroyChild(dns.binding, dns.child);
    }
    dns.child = nullptr;
}

EFI_STATUS OpenTransport(DNS_OBJECT& dns)
{
    EFI_STATUS status = gBS->HandleProtocol(dns.device, &EFI_UDP4_SERVICE_BINDING_PROTOCOL_GUID,
                                            reinterpret_cast<void**>(&dns.binding));
    if (!EFI_ERROR(status)) {
        status = dns.binding->CreateChild(dns.binding, &dns.child);
    }
    if (!EFI_ERROR(status)) {
        status = gBS->OpenProtocol(dns.child, &EFI_UDP4_PROTOCOL_GUID, reinterpret_cast<void**>(&dns.udp),
                                   dns.imageHandle, dns.child, OPEN_BY_DRIVER);
        if (EFI_ERROR(status)) {
            dns.udp = nullptr;
        }
    }
    if (EFI_ERROR(status)) {
        (void)NetDebugTrace("Open Udp4 Protocol Fail\n");
        CloseTransport(dns);
        return status;
    }
    if (EFI_ERROR(status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NetSetFlagNotify,
                                            const_cast<bool*>(&dns.transmitDone), &dns.transmitEvent)) ||
        EFI_ERROR(status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NetSetFlagNotify,
                                            const_cast<bool*>(&dns.receiveDone), &dns.receiveEvent))) {
        (void)NetDebugTrace("InitializeInstanceData() error, close events\n");
        CloseTransport(dns);
        return status;
    }
    dns.transmitToken.Event = dns.transmitEvent;
    dns.receiveToken.Event = dns.receiveEvent;
    dns.receiveToken.Status = EFI_NOT_READY;
    return EFI_SUCCESS;
}

EFI_STATUS ConfigureTransport(DNS_OBJECT& dns)
{
    dns.config = EFI_UDP4_CONFIG_DATA{};
    dns.config.AcceptBroadcast = TRUE;
    dns.config.AllowDuplicatePort = TRUE;
    dns.config.TimeToLive = DNS_TIME_TO_LIVE;
    dns.config.StationAddress = gNetClientAddresses.localAddress;
    dns.config.SubnetMask = dns.subnetMask;
    dns.config.RemoteAddress = gNetClientAddresses.dnsServer;
    dns.config.RemotePort = DNS_PORT;
    dns.session = EFI_UDP4_SESSION_DATA{gNetClientAddresses.localAddress, 0, gNetClientAddresses.dnsServer, DNS_PORT};
    if (EFI_STATUS status = dns.udp->Configure(dns.udp, &dns.config); EFI_ERROR(status)) {
        (void)NetDebugTrace("UDP Configure Fail\n");
        (void)NetDebugTrace("Configure UDP4 Instance Fail\n");
        return status;
    }
    if (dns.ipConfig != nullptr && dns.ipConfig->RouteTable != nullptr) {
        for (UINT32 i = 0; i < dns.ipConfig->RouteTableSize; ++i) {
            EFI_IP4_ROUTE_TABLE& route = dns.ipConfig->RouteTable[i];
            if (IsZero(route.GatewayAddress)) {
                continue;
            }
            if (EFI_STATUS status =
                    dns.udp->Routes(dns.udp, FALSE, &route.SubnetAddress, &route.SubnetMask, &route.GatewayAddress);
                EFI_ERROR(status)) {
                (void)NetDebugTrace("Udp Add Route Fail, Status = %r\n", status);
                (void)NetDebugTrace("DNS add route table fail\n");
                return status;
            }
        }
    }
    if (EFI_STATUS status = dns.udp->GetModeData(dns.udp, &dns.config, nullptr, nullptr, nullptr); EFI_ERROR(status)) {
        return status;
    }
    dns.session.SourcePort = dns.config.StationPort;
    return EFI_SUCCESS;
}

EFI_STATUS Transmit(DNS_OBJECT& dns, size_t length)
{
    dns.transmitData = EFI_UDP4_TRANSMIT_DATA{};
    dns.transmitData.UdpSessionData = &dns.session;
    dns.transmitData.DataLength = static_cast<UINT32>(length);
    dns.transmitData.FragmentCount = 1;
    dns.transmitData.FragmentTable[0] = {static_cast<UINT32>(length), dns.query};
    dns.transmitToken.Packet.TxData = &dns.transmitData;
    dns.transmitToken.Status = EFI_NOT_READY;
    dns.transmitDone = false;
    if (EFI_STATUS status = dns.udp->Transmit(dns.udp, &dns.transmitToken); EFI_ERROR(status)) {
        return status;
    }
    switch (PollWithLimit(dns.transmitDone, DNS_WAIT_LIMIT, [&dns] { return dns.udp->Poll(dns.udp); })) {
    case NET_WAIT_RESULT::Done:
        return dns.transmitToken.Status;
    case NET_WAIT_RESULT::TimedOut:
        return EFI_TIMEOUT;
    case NET_WAIT_RESULT::Failed:
        break;
    }
    return EFI_DEVICE_ERROR;
}

EFI_STATUS Receive(DNS_OBJECT& dns)
{
    dns.receiveToken.Packet.RxData = nullptr;
    dns.receiveToken.Status = EFI_NOT_READY;
    dns.receiveDone = false;
    if (EFI_STATUS status = dns.udp->Receive(dns.udp, &dns.receiveToken); EFI_ERROR(status)) {
        (void)NetDebugTrace("DNSReceive failed: %r\n", status);
        return status;
    }
    switch (PollWithLimit(dns.receiveDone, DNS_WAIT_LIMIT, [&dns] { return dns.udp->Poll(dns.udp); })) {
    case NET_WAIT_RESULT::Done:
        if (EFI_ERROR(dns.receiveToken.Status)) {
            (void)NetDebugTrace("Fail x\n");
        }
        return dns.receiveToken.Status;
    case NET_WAIT_RESULT::TimedOut:
        return EFI_TIMEOUT;
    case NET_WAIT_RESULT::Failed:
        break;
    }
    return EFI_DEVICE_ERROR;
}

// The reply is read from the driver's own fragments, then handed back at once.
EFI_STATUS CheckReply(DNS_OBJECT& dns, size_t queryLength)
{
    EFI_UDP4_RECEIVE_DATA* rx = dns.receiveToken.Packet.RxData;
    if (rx == nullptr) {
        return EFI_PROTOCOL_ERROR;
    }
    DNS_REPLY_RESULT result = DNS_REPLY_RESULT::Malformed;
    UINT8 address[4] = {};
    if (rx->FragmentCount >= 1 && rx->FragmentTable[0].FragmentBuffer != nullptr &&
        rx->FragmentTable[0].FragmentLength <= rx->DataLength) {
        const std::span<const UINT8> reply(static_cast<const UINT8*>(rx->FragmentTable[0].FragmentBuffer),
                                           rx->FragmentTable[0].FragmentLength);
        result = ParseDnsReply(std::span<const UINT8>(dns.query, queryLength), reply, address);
    }
    if (rx->RecycleSignal != nullptr) {
        (void)gBS->SignalEvent(rx->RecycleSignal);
    }
    dns.receiveToken.Packet.RxData = nullptr;
    switch (result) {
    case DNS_REPLY_RESULT::Address:
        for (size_t i = 0; i < sizeof(address); ++i) {
            gNetClientAddresses.remoteAddress.Addr[i] = address[i];
        }
        (void)NetDebugTrace("RemoteIP = %d.%d.%d.%d\n", address[0], address[1], address[2], address[3]);
        return EFI_SUCCESS;
    case DNS_REPLY_RESULT::WrongId:
        (void)NetDebugTrace("Transaction ID wrong!\n");
        break;
    case DNS_REPLY_RESULT::NotResponse:
        (void)NetDebugTrace("Query error: not standard query!\n");
        break;
    case DNS_REPLY_RESULT::WrongQuestionCount:
        (void)NetDebugTrace("question count wrong!\n");
        break;
    case DNS_REPLY_RESULT::WrongQuestion:
        (void)NetDebugTrace("question query wrong!\n");
        break;
    case DNS_REPLY_RESULT::WrongType:
        (void)NetDebugTrace("Not Type A,Class IN!\n");
        break;
    case DNS_REPLY_RESULT::NoAddress:
        (void)NetDebugTrace("no IP answer!\n");
        break;
    case DNS_REPLY_RESULT::Malformed:
        (void)NetDebugTrace("DNS reply malformed\n");
        break;
    }
    return EFI_PROTOCOL_ERROR;
}

EFI_STATUS Resolve(DNS_OBJECT& dns, std::string_view hostName)
{
    if (dns.udp == nullptr) {
        return EFI_NOT_STARTED;
    }
    dns.transactionId = static_cast<UINT16>(NewMagicNumber() & TRANSACTION_ID_MASK);
    (void)NetDebugTrace("DNS_GetIPbyName TransactionID = %X\n", dns.transactionId);
    const size_t length = BuildDnsQuery(dns.transactionId, hostName, dns.query);
    if (length == 0) {
        return EFI_INVALID_PARAMETER;
    }
    if (EFI_STATUS status = Transmit(dns, length); EFI_ERROR(status)) {
        (void)NetDebugTrace("DNSTransmit Fail\n");
        return status;
    }
    if (EFI_STATUS status = Receive(dns); EFI_ERROR(status)) {
        (void)NetDebugTrace("DNS Receive Fail: %r\n", status);
        return status;
    }
    return CheckReply(dns, length);
}

} // namespace

EFI_STATUS EFIAPI DnsDeviceHandle(VEXA_DNS_PROTOCOL*, UINTN* count, EFI_HANDLE** handles)
{
    EFI_STATUS status =
        gBS->LocateHandleBuffer(ByProtocol, &EFI_UDP4_SERVICE_BINDING_PROTOCOL_GUID, nullptr, count, handles);
    if (EFI_ERROR(status)) {
        (void)NetDebugTrace("DNS : Locate Handle Buffer = %r\n", status);
    }
    return status;
}

EFI_STATUS EFIAPI DnsInit(VEXA_DNS_PROTOCOL* self, void** dnsObject, EFI_IPv4_ADDRESS* subnetMask)
{
    (void)NetDebugTrace("DNS Init Start\n");
    if (self == nullptr || dnsObject == nullptr || subnetMask == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    CPoolBuffer<DNS_OBJECT> dns;
    if (!dns.AllocateZeroed(1)) {
        (void)NetDebugTrace("Allocate memory fail\n");
        return EFI_OUT_OF_RESOURCES;
    }
    dns->subnetMask = *subnetMask;
    dns->imageHandle = self->ImageHandle;
    dns->clientHandle = self->Handle;
    *dnsObject = dns.Release();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DnsConnect(VEXA_DNS_PROTOCOL*, EFI_HANDLE deviceHandle, EFI_IP4_IPCONFIG_DATA* ipConfig,
                             void* dnsObject)
{
    if (deviceHandle == nullptr || dnsObject == nullptr) {
        return EFI_ABORTED;
    }
    DNS_OBJECT& dns = *static_cast<DNS_OBJECT*>(dnsObject);
    if (dns.udp != nullptr) {
        return EFI_ALREADY_STARTED;
    }
    dns.ipConfig = ipConfig;
    dns.device = deviceHandle;
    if (EFI_STATUS status = OpenTransport(dns); EFI_ERROR(status)) {
        return status;
    }
    if (EFI_STATUS status = ConfigureTransport(dns); EFI_ERROR(status)) {
        CloseTransport(dns);
        return status;
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DnsGetIpByName(VEXA_DNS_PROTOCOL*, void* dnsObject, const char* hostName)
{
    if (dnsObject == nullptr || hostName == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    DNS_OBJECT& dns = *static_cast<DNS_OBJECT*>(dnsObject);
    const EFI_STATUS status = Resolve(dns, hostName);
    CloseTransport(dns);
    return status;
}

EFI_STATUS EFIAPI DnsGetIndexIpByName(VEXA_DNS_PROTOCOL* self, void* dnsObject)
{
    return DnsGetIpByName(self, dnsObject, gNetClientSettings.indexHost);
}
