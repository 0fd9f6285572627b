#include "update/net/http_client.h"

#include <new>
#include <span>

#include "efi_globals.h"
#include "uefi/protocols/service_binding.h"
#include "uefi/protocols/tcp4.h"
#include "update/net/http_message.h"
#include "update/net/net_client_settings.h"
#include "update/net/net_debug_trace.h"

namespace {

constexpr UINT32 OPEN_BY_DRIVER = 0x10;
constexpr UINT8 HTTP_TIME_TO_LIVE = 128;

// The connection options of the update client's single connection.
constexpr UINT32 TCP_BUFFER_BYTES = 0xFFFF;
constexpr UINT32 TCP_SYN_BACKLOG = 5;
constexpr UINT32 TCP_CONNECT_SECONDS = 15;
constexpr UINT32 TCP_DATA_RETRIES = 12;
constexpr UINT32 TCP_FIN_SECONDS = 2;
constexpr UINT32 TCP_TIME_WAIT_SECONDS = 1;
constexpr UINT32 TCP_KEEP_ALIVE_PROBES = 6;
constexpr UINT32 TCP_KEEP_ALIVE_SECONDS = 7200;
constexpr UINT32 TCP_KEEP_ALIVE_INTERVAL_SECONDS = 30;

struct HTTP_OBJECT {
    EFI_IP4_IPCONFIG_DATA* ipConfig = nullptr;
    EFI_HANDLE imageHandle = nullptr;
    EFI_HANDLE clientHandle = nullptr;
    EFI_HANDLE device = nullptr;
    EFI_HANDLE child = nullptr;
    EFI_SERVICE_BINDING_PROTOCOL* binding = nullptr;
    EFI_TCP4_PROTOCOL* tcp = nullptr;
    EFI_EVENT events[4] = {};
    EFI_TCP4_CONNECTION_TOKEN connectToken{};
    EFI_TCP4_IO_TOKEN transmitToken{};
    EFI_TCP4_TRANSMIT_DATA transmitData{};
    EFI_TCP4_IO_TOKEN receiveToken{};
    EFI_TCP4_RECEIVE_DATA receiveData{};
    EFI_TCP4_CLOSE_TOKEN closeToken{};
    EFI_TCP4_OPTION option{};
    EFI_TCP4_CONFIG_DATA config{};
    EFI_IPv4_ADDRESS station{};
    EFI_IPv4_ADDRESS mask{};
    volatile bool done[4] = {};
    const volatile bool* transferExpired = nullptr; // set while a reply is read under its deadline
    char request[HTTP_REQUEST_BUFFER_SIZE] = {};
    UINT8 segment[HTTP_SEGMENT_BYTES] = {};
    UPDATE_INDEX index;
    bool haveIndex = false;
    HTTP_DOWNLOAD download;
};

enum TOKEN_SLOT : size_t {
    CONNECT_SLOT,
    TRANSMIT_SLOT,
    RECEIVE_SLOT,
    CLOSE_SLOT,
    TOKEN_SLOTS
};

UINT64 gDownloadTotal = 0;
UINT64 gDownloadReceived = 0;

bool IsZero(const EFI_IPv4_ADDRESS& address)
{
    return address.Addr[0] == 0 && address.Addr[1] == 0 && address.Addr[2] == 0 && address.Addr[3] == 0;
}

void CloseTransport(HTTP_OBJECT& http)
{
    if (http.tcp != nullptr) {
        (void)http.tcp->Cancel(http.tcp, nullptr);
        (void)http.tcp->Configure(http.tcp, nullptr);
        (void)gBS->CloseProtocol(http.child, &EFI_TCP4_PROTOCOL_GUID, http.imageHandle, http.child);
        http.tcp = nullptr;
    }
    for (EFI_EVENT& event : http.events) {
        if (event != nullptr) {
            (void)gBS->CloseEvent(event);
            event = nullptr;
        }
    }
    if (http.child != nullptr && http.binding != nullptr) {
        (void)http.binding->DestroyChild(http.binding, http.child);
    }
    http.child = nullptr;
}

EFI_STATUS OpenTransport(HTTP_OBJECT& http)
{
    EFI_STATUS status = gBS->HandleProtocol(http.device, &EFI_TCP4_SERVICE_BINDING_PROTOCOL_GUID,
                                            reinterpret_cast<void**>(&http.binding));
    if (!EFI_ERROR(status)) {
        status = http.binding->CreateChild(http.binding, &http.child);
    }
    if (!EFI_ERROR(status)) {
        status = gBS->OpenProtocol(http.child, &EFI_TCP4_PROTOCOL_GUID, reinterpret_cast<void**>(&http.tcp),
                                   http.imageHandle, http.child, OPEN_BY_DRIVER);
        if (EFI_ERROR(status)) {
            http.tcp = nullptr;
        }
    }
    if (EFI_ERROR(status)) {
        (void)NetDebugTrace("Open Tcp4 Protocol Fail\n");
        CloseTransport(http);
        return status;
    }
    for (size_t slot = 0; slot < TOKEN_SLOTS; ++slot) {
        status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NetSetFlagNotify,
                                  const_cast<bool*>(&http.done[slot]), &http.events[slot]);
        if (EFI_ERROR(status)) {
            (void)NetDebugTrace("InitializeInstanceData() error, close events\n");
            CloseTransport(http);
            return status;
        }
    }
    http.connectToken.CompletionToken.Event = http.events[CONNECT_SLOT];
    http.transmitToken.CompletionToken.Event = http.events[TRANSMIT_SLOT];
    http.receiveToken.CompletionToken.Event = http.events[RECEIVE_SLOT];
    http.closeToken.CompletionToken.Event = http.events[CLOSE_SLOT];
    return EFI_SUCCESS;
}

EFI_STATUS ConfigureTransport(HTTP_OBJECT& http)
{
    http.option = EFI_TCP4_OPTION{};
    http.option.ReceiveBufferSize = TCP_BUFFER_BYTES;
    http.option.SendBufferSize = TCP_BUFFER_BYTES;
    http.option.MaxSynBackLog = TCP_SYN_BACKLOG;
    http.option.ConnectionTimeout = TCP_CONNECT_SECONDS;
    http.option.DataRetries = TCP_DATA_RETRIES;
    http.option.FinTimeout = TCP_FIN_SECONDS;
    http.option.TimeWaitTimeout = TCP_TIME_WAIT_SECONDS;
    http.option.KeepAliveProbes = TCP_KEEP_ALIVE_PROBES;
    http.option.KeepAliveTime = TCP_KEEP_ALIVE_SECONDS;
    http.option.KeepAliveInterval = TCP_KEEP_ALIVE_INTERVAL_SECONDS;
    http.option.EnableNagle = TRUE;
    http.config = EFI_TCP4_CONFIG_DATA{};
    http.config.TimeToLive = HTTP_TIME_TO_LIVE;
    http.config.AccessPoint.StationAddress = http.station;
    http.config.AccessPoint.SubnetMask = http.mask;
    http.config.AccessPoint.RemoteAddress = gNetClientAddresses.remoteAddress;
    http.config.AccessPoint.RemotePort = HTTP_PORT;
    http.config.AccessPoint.ActiveFlag = TRUE;
    http.config.ControlOption = &http.option;
    if (EFI_STATUS status = http.tcp->Configure(http.tcp, &http.config); EFI_ERROR(status)) {
        (void)NetDebugTrace("TCP Configure Fail\n");
        (void)NetDebugTrace("Configure Instance Fail\n");
        return status;
    }
    if (http.ipConfig != nullptr && http.ipConfig->RouteTable != nullptr) {
        for (UINT32 i = 0; i < http.ipConfig->RouteTableSize; ++i) {
            EFI_IP4_ROUTE_TABLE& route = http.ipConfig->RouteTable[i];
            if (IsZero(route.GatewayAddress)) {
                continue;
            }
            if (EFI_STATUS status =
                    http.tcp->Routes(http.tcp, FALSE, &route.SubnetAddress, &route.SubnetMask, &route.GatewayAddress);
                EFI_ERROR(status)) {
                (void)NetDebugTrace("TCP Add Route Fail, Status = %r\n", status);
                (void)NetDebugTrace("HTTP add route table fail\n");
                return status;
            }
        }
    }
    return EFI_SUCCESS;
}

// Waits for one token; on the limit the token is cancelled so that no notify acts later.
EFI_STATUS WaitFor(HTTP_OBJECT& http, TOKEN_SLOT slot, EFI_TCP4_COMPLETION_TOKEN& token, UINT64 limit)
{
    switch (PollWithLimit(
        http.done[slot], limit, [&http] { return http.tcp->Poll(http.tcp); }, http.transferExpired)) {
    case NET_WAIT_RESULT::Done:
        http.done[slot] = false;
        return token.Status;
    case NET_WAIT_RESULT::TimedOut:
        (void)http.tcp->Cancel(http.tcp, &token);
        http.done[slot] = false;
        return EFI_TIMEOUT;
    case NET_WAIT_RESULT::Failed:
        break;
    }
    (void)http.tcp->Cancel(http.tcp, &token);
    http.done[slot] = false;
    return EFI_DEVICE_ERROR;
}

EFI_STATUS Send(HTTP_OBJECT& http, size_t length)
{
    http.transmitData = EFI_TCP4_TRANSMIT_DATA{};
    http.transmitData.Push = TRUE;
    http.transmitData.DataLength = static_cast<UINT32>(length);
    http.transmitData.FragmentCount = 1;
    http.transmitData.FragmentTable[0] = {static_cast<UINT32>(length), http.request};
    http.transmitToken.Packet.TxData = &http.transmitData;
    http.done[TRANSMIT_SLOT] = false;
    if (EFI_STATUS status = http.tcp->Transmit(http.tcp, &http.transmitToken); EFI_ERROR(status)) {
        return status;
    }
    return WaitFor(http, TRANSMIT_SLOT, http.transmitToken.CompletionToken, HTTP_SEND_LIMIT);
}

// posted tells a receive that could not be posted from a segment that failed.
EFI_STATUS ReceiveSegment(HTTP_OBJECT& http, size_t& length, bool& posted)
{
    posted = false;
    http.receiveData = EFI_TCP4_RECEIVE_DATA{};
    http.receiveData.DataLength = HTTP_SEGMENT_BYTES;
    http.receiveData.FragmentCount = 1;
    http.receiveData.FragmentTable[0] = {HTTP_SEGMENT_BYTES, http.segment};
    http.receiveToken.Packet.RxData = &http.receiveData;
    http.done[RECEIVE_SLOT] = false;
    if (EFI_STATUS status = http.tcp->Receive(http.tcp, &http.receiveToken); EFI_ERROR(status)) {
        return status;
    }
    posted = true;
    const EFI_STATUS status = WaitFor(http, RECEIVE_SLOT, http.receiveToken.CompletionToken, HTTP_IDLE_LIMIT);
    length = http.receiveData.DataLength <= HTTP_SEGMENT_BYTES ? http.receiveData.DataLength : 0;
    return status;
}

EFI_STATUS ReadReplySegments(HTTP_OBJECT& http, CHttpResponseReader& reader)
{
    for (bool first = true;; first = false) {
        size_t length = 0;
        bool posted = false;
        const EFI_STATUS status = ReceiveSegment(http, length, posted);
        HTTP_READ_RESULT result = HTTP_READ_RESULT::NeedMore;
        if (status == EFI_CONNECTION_FIN) {
            result = reader.Close();
        } else if (EFI_ERROR(status)) {
            if (posted) {
                (void)NetDebugTrace("Fail6\n");
            } else if (first) {
                (void)NetDebugTrace("HTTP Receive Fail: %r\n", status);
            } else {
                (void)NetDebugTrace("Fail1\n");
            }
            return status;
        } else {
            result = reader.Feed(std::span<const UINT8>(http.segment, length));
        }
        gDownloadTotal = reader.HeaderDone() ? reader.Total() : 0;
        gDownloadReceived = reader.Received();
        if (result == HTTP_READ_RESULT::Complete) {
            return EFI_SUCCESS;
        }
        if (result == HTTP_READ_RESULT::Failed) {
            (void)NetDebugTrace("HTTP reply refused, status %d, reason %d\n", reader.StatusCode(),
                                static_cast<int>(reader.Failure()));
            return reader.Failure() == HTTP_READ_FAILURE::Closed ? EFI_CONNECTION_FIN : EFI_PROTOCOL_ERROR;
        }
    }
}

// Every segment has its idle limit, and the whole reply its deadline: a peer that sends a byte
// now and then cannot keep the transfer going for ever.
EFI_STATUS ReadReply(HTTP_OBJECT& http, CHttpResponseReader& reader)
{
    volatile bool expired = false;
    CEventOwner deadline;
    if (EFI_ERROR(deadline.Create(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NetWaitTimeoutNotify,
                                  const_cast<bool*>(&expired))) ||
        EFI_ERROR(gBS->SetTimer(deadline.Get(), TimerRelative, HTTP_TRANSFER_LIMIT))) {
        return EFI_OUT_OF_RESOURCES;
    }
    http.transferExpired = &expired;
    const EFI_STATUS status = ReadReplySegments(http, reader);
    http.transferExpired = nullptr;
    return status;
}

} // namespace

EFI_STATUS EFIAPI HttpDeviceHandle(VEXA_HTTP_PROTOCOL*, UINTN* count, EFI_HANDLE** handles)
{
    const EFI_STATUS status =
        gBS->LocateHandleBuffer(ByProtocol, &EFI_TCP4_SERVICE_BINDING_PROTOCOL_GUID, nullptr, count, handles);
    if (EFI_ERROR(status)) {
        (void)NetDebugTrace("Locate Handle Buffer = %r\n", status);
    }
    return status;
}

EFI_STATUS EFIAPI HttpInit(VEXA_HTTP_PROTOCOL* self, void** httpObject, EFI_IPv4_ADDRESS* stationAddress,
                           EFI_IPv4_ADDRESS* subnetMask)
{
    if (self == nullptr || httpObject == nullptr || stationAddress == nullptr || subnetMask == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    auto* http = new (std::nothrow) HTTP_OBJECT;
    if (http == nullptr) {
        (void)NetDebugTrace("Allocate memory fail\n");
        return EFI_OUT_OF_RESOURCES;
    }
    http->station = *stationAddress;
    http->mask = *subnetMask;
    http->imageHandle = self->ImageHandle;
    http->clientHandle = self->Handle;
    *httpObject = http;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HttpConnect(VEXA_HTTP_PROTOCOL*, EFI_HANDLE deviceHandle, EFI_IP4_IPCONFIG_DATA* ipConfig,
                              void* httpObject)
{
    if (deviceHandle == nullptr || httpObject == nullptr) {
        return EFI_ABORTED;
    }
    HTTP_OBJECT& http = *static_cast<HTTP_OBJECT*>(httpObject);
    if (http.tcp != nullptr) {
        return EFI_ALREADY_STARTED;
    }
    if (IsZero(gNetClientAddresses.remoteAddress)) {
        (void)NetDebugTrace("Connect to Server Fail\n");
        return EFI_NOT_READY; // no address resolved
    }
    http.ipConfig = ipConfig;
    http.device = deviceHandle;
    EFI_STATUS status = OpenTransport(http);
    if (EFI_ERROR(status)) {
        return status;
    }
    status = ConfigureTransport(http);
    if (!EFI_ERROR(status)) {
        http.done[CONNECT_SLOT] = false;
        status = http.tcp->Connect(http.tcp, &http.connectToken);
        if (EFI_ERROR(status)) {
            (void)NetDebugTrace("Connect to Server Fail\n");
        } else {
            status = WaitFor(http, CONNECT_SLOT, http.connectToken.CompletionToken, HTTP_CONNECT_LIMIT);
            if (EFI_ERROR(status)) {
                (void)NetDebugTrace("Connect to Flag Fail=%r\n", status);
            }
        }
    }
    if (EFI_ERROR(status)) {
        CloseTransport(http);
    }
    return status;
}

EFI_STATUS HttpFetch(void* httpObject, const char* hostName, const char* path, UINT64 maxBytes,
                     std::unique_ptr<UINT8[]>& body, UINT64& size, const char* refusedRequestTrace)
{
    body.reset();
    size = 0;
    if (httpObject == nullptr || hostName == nullptr || path == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    HTTP_OBJECT& http = *static_cast<HTTP_OBJECT*>(httpObject);
    if (http.tcp == nullptr) {
        return EFI_NOT_STARTED;
    }
    const size_t length = BuildHttpGetRequest(hostName, path, http.request);
    if (length == 0) {
        (void)NetDebugTrace(refusedRequestTrace);
        return EFI_INVALID_PARAMETER;
    }
    if (EFI_STATUS status = Send(http, length); EFI_ERROR(status)) {
        (void)NetDebugTrace("GET Fail\n");
        return status;
    }
    auto reader = std::unique_ptr<CHttpResponseReader>(new (std::nothrow) CHttpResponseReader(maxBytes));
    if (reader == nullptr) {
        return EFI_OUT_OF_RESOURCES;
    }
    const EFI_STATUS status = ReadReply(http, *reader);
    (void)NetDebugTrace("ReceiveFile fin, Status = %r\n", status);
    gDownloadTotal = 0;
    gDownloadReceived = 0;
    if (EFI_ERROR(status)) {
        return status;
    }
    size = reader->Received();
    body = reader->Release();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HttpGetIndex(VEXA_HTTP_PROTOCOL*, void* httpObject, const char* hostName, const char* path)
{
    std::unique_ptr<UINT8[]> body;
    UINT64 size = 0;
    if (EFI_STATUS status = HttpFetch(httpObject, hostName, path, HTTP_INDEX_MAX_BYTES, body, size);
        EFI_ERROR(status)) {
        return status;
    }
    HTTP_OBJECT& http = *static_cast<HTTP_OBJECT*>(httpObject);
    http.index = UPDATE_INDEX{};
    AnalyzeIdx(std::span<const char>(reinterpret_cast<const char*>(body.get()), size_t(size)), http.index);
    http.haveIndex = true;
    (void)NetDebugTrace("Index: %d releases, newest version %ld\n", http.index.Count, http.index.Entries[0].Version);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HttpDisconnect(VEXA_HTTP_PROTOCOL*, void* httpObject)
{
    if (httpObject == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    HTTP_OBJECT& http = *static_cast<HTTP_OBJECT*>(httpObject);
    if (http.tcp == nullptr) {
        return EFI_NOT_STARTED;
    }
    http.closeToken.AbortOnClose = FALSE;
    http.done[CLOSE_SLOT] = false;
    EFI_STATUS status = http.tcp->Close(http.tcp, &http.closeToken);
    if (!EFI_ERROR(status)) {
        status = WaitFor(http, CLOSE_SLOT, http.closeToken.CompletionToken, HTTP_SEND_LIMIT);
    }
    CloseTransport(http);
    return status;
}

HTTP_DOWNLOAD* HttpDownloadOf(void* httpObject)
{
    return httpObject != nullptr ? &static_cast<HTTP_OBJECT*>(httpObject)->download : nullptr;
}

void HttpReleaseObject(void* httpObject)
{
    auto* http = static_cast<HTTP_OBJECT*>(httpObject);
    if (http != nullptr) {
        CloseTransport(*http);
        delete http;
    }
}

const UPDATE_INDEX* HttpIndexOf(const void* httpObject)
{
    const auto* http = static_cast<const HTTP_OBJECT*>(httpObject);
    return http != nullptr && http->haveIndex ? &http->index : nullptr;
}

EFI_STATUS EFIAPI HttpGetDownloadProgress(VEXA_DOWNLOAD_PROTOCOL*, UINT64* total, UINT64* received)
{
    if (total != nullptr) {
        *total = gDownloadTotal;
    }
    if (received != nullptr) {
        *received = gDownloadReceived;
    }
    return EFI_SUCCESS;
}
