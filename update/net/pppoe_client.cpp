#include "update/net/pppoe_client.h"

#include <cstring>
#include <new>

#include "efi_globals.h"
#include "event_owner.h"
#include "update/net/lcp_negotiation.h"
#include "update/net/net_debug_trace.h"
#include "update/net/net_wait.h"
#include "update/net/ppp_link.h"
#include "vendor/pppoe_data.h"

namespace {

constexpr UINT32 OPEN_BY_DRIVER = 0x10;
constexpr UINT64 PPPOE_TIMER_PERIOD = 5'000'000; // 0.5 s
constexpr UINTN SESSION_POLL_STALL_US = 1000;
// A PAP request's header and its two length bytes.
constexpr size_t PAP_REQUEST_FIXED_BYTES = 6;
constexpr UINT64 PPPOE_DRAIN_LIMIT = 2'000'000; // 0.2 s for the last frames to leave
constexpr UINT8 SERVICE_NAME[] = {'B', 'I', 'O', 'S'};
constexpr size_t MAC_SIZE = ETHERNET_ADDRESS_SIZE;
constexpr size_t ETHERNET_HEADER_SIZE = 2 * MAC_SIZE + 2;
// The PPPoE header's bytes after the Ethernet header (VER/TYPE, CODE, SESSION_ID, LENGTH).
constexpr size_t PPPOE_FIELDS_SIZE = PPPOE_HEADER_SIZE - ETHERNET_HEADER_SIZE;

void WipeBytes(void* bytes, size_t size)
{
    volatile UINT8* wipe = static_cast<UINT8*>(bytes);
    for (size_t i = 0; i < size; ++i) {
        wipe[i] = 0;
    }
}

} // namespace

// The posted receive: its token and the service it serves.
struct PPPOE_RECEIVE {
    EFI_MANAGED_NETWORK_COMPLETION_TOKEN Token;
    PPPOE_SERVICE* Service;
};

namespace {

// A frame on its way out; freed (and wiped, since it may carry credentials) when the send
// completes or fails.
struct PPPOE_TRANSMIT {
    EFI_MANAGED_NETWORK_COMPLETION_TOKEN Token;
    PPPOE_SERVICE* Service;
    EFI_MANAGED_NETWORK_TRANSMIT_DATA Data;
    UINT8 Frame[PPPOE_MAX_FRAME_SIZE];
    ~PPPOE_TRANSMIT() { WipeBytes(Frame, sizeof(Frame)); }
};

void EFIAPI TransmitDoneNotify(EFI_EVENT event, void* context)
{
    auto* transmit = static_cast<PPPOE_TRANSMIT*>(context);
    transmit->Service->TransmitsPending -= 1;
    (void)gBS->CloseEvent(event);
    delete transmit;
}

// Hands a complete frame to the managed network; no status reaches the sender.
void SendFrame(PPPOE_SERVICE& service, std::span<const UINT8> frame)
{
    TracePppoeFrame("PPPOE_Send_Frame", frame);
    const UINT32 header = service.SnpMode.MediaHeaderSize;
    if (frame.size() > PPPOE_MAX_FRAME_SIZE || frame.size() < header || service.Mnp == nullptr) {
        return;
    }
    auto* transmit = new (std::nothrow) PPPOE_TRANSMIT{};
    if (transmit == nullptr) {
        NetDebugTrace("EFI OUT OF RESOURCES1\n");
        return;
    }
    if (EFI_ERROR(
            gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, TransmitDoneNotify, transmit, &transmit->Token.Event))) {
        NetDebugTrace("Create Event Fail\n");
        delete transmit;
        return;
    }
    std::memcpy(transmit->Frame, frame.data(), frame.size());
    transmit->Service = &service;
    transmit->Data.ProtocolType = 0; // the frame carries its own Ethernet header
    transmit->Data.HeaderLength = UINT16(header);
    transmit->Data.DataLength = UINT32(frame.size() - header);
    transmit->Data.FragmentCount = 1;
    transmit->Data.FragmentTable[0] = {UINT32(frame.size()), transmit->Frame};
    transmit->Token.Status = EFI_NOT_READY;
    transmit->Token.Packet.TxData = &transmit->Data;
    if (EFI_ERROR(service.Mnp->Transmit(service.Mnp, &transmit->Token))) {
        NetDebugTrace("Mnp Transmit Fail\n");
        (void)gBS->CloseEvent(transmit->Token.Event);
        delete transmit;
        return;
    }
    service.TransmitsPending += 1;
}

void SendLinkFrame(void* context, std::span<const UINT8> frame)
{
    SendFrame(*static_cast<PPPOE_SERVICE*>(context), frame);
}

EFI_STATUS ConfigureMnp(PPPOE_SERVICE& service, UINT16 etherType)
{
    EFI_MANAGED_NETWORK_CONFIG_DATA& config = service.MnpConfig;
    config = {};
    config.ProtocolTypeFilter = etherType;
    config.EnableUnicastReceive = TRUE;
    config.EnableBroadcastReceive = TRUE;
    config.FlushQueuesOnReset = TRUE;
    return service.Mnp->Configure(service.Mnp, &config);
}

void SendPadi(PPPOE_SERVICE& service)
{
    NetDebugTrace("PPPOE PADI\n");
    CPppoeFrameBuilder frame;
    BuildPadiFrame(service.Link->Discovery, frame);
    SendFrame(service, frame.Frame());
}

void SendPadr(PPPOE_SERVICE& service)
{
    NetDebugTrace("PPPOE PADR\n");
    CPppoeFrameBuilder frame;
    BuildPadrFrame(service.Link->Discovery, frame);
    SendFrame(service, frame.Frame());
}

void SendPadt(PPPOE_SERVICE& service)
{
    NetDebugTrace("PPPOE PADT\n");
    CPppoeFrameBuilder frame;
    BuildPadtFrame(service.Link->Discovery, frame);
    SendFrame(service, frame.Frame());
}

// The configuration shows what discovery recorded.
void MirrorRecords(PPPOE_SERVICE& service)
{
    PPPOE_DISCOVERY& discovery = service.Link->Discovery;
    PPPOE_CONFIG& config = *service.Config;
    config.AcName = discovery.AcName.Length != 0 ? discovery.AcName.Bytes : nullptr;
    config.AcNameLength = discovery.AcName.Length;
    config.AcCookie = discovery.AcCookie.Length != 0 ? discovery.AcCookie.Bytes : nullptr;
    config.AcCookieLength = discovery.AcCookie.Length;
    config.ServiceName = discovery.ServiceName.Length != 0 ? SERVICE_NAME : nullptr;
    config.ServiceNameLength = discovery.ServiceName.Length;
    config.RetryCounter = discovery.Retries;
}

// Leaves the session (with a PADT) or discovery and forgets what was recorded.
void Terminate(PPPOE_SERVICE& service)
{
    NetDebugTrace("PPPOETerminate\n");
    PPPOE_DISCOVERY& discovery = service.Link->Discovery;
    if (discovery.State == PPPOE_STATE_IDLE) {
        NetDebugTrace("PPPOE Current State is IDLE\n");
        return;
    }
    if (discovery.State == PPPOE_STATE_SESSION) {
        SendPadt(service);
    }
    discovery.State = PPPOE_STATE_IDLE;
    NetDebugTrace("PPPOEState set to IDLE\n");
    discovery.AcName = {};
    discovery.AcCookie = {};
    discovery.ServiceName = {};
    MirrorRecords(service);
}

void EFIAPI PppoeTimer(EFI_EVENT, void* context)
{
    PPPOE_SERVICE& service = *static_cast<PPPOE_SERVICE*>(context);
    PPP_LINK& link = *service.Link;
    PPPOE_DISCOVERY& discovery = link.Discovery;
    switch (discovery.State) {
    case PPPOE_STATE_PADI_SENT:
    case PPPOE_STATE_PADR_SENT: {
        const bool padi = discovery.State == PPPOE_STATE_PADI_SENT;
        NetDebugTrace(padi ? "PPPOE Debug Message:Timing State PADI\n" : "PPPOE Debug Message:Timing State PADR\n");
        if (discovery.Retries < PPPOE_MAX_RETRIES) {
            NetDebugTrace(padi ? "PPPOE Debug Message:sending PADI\n" : "PPPOE Debug Message:sending PADR\n");
            discovery.Retries += 1;
            padi ? SendPadi(service) : SendPadr(service);
        } else {
            NetDebugTrace(padi ? "PPPOE Debug Message:PADI retries exceeded\n"
                               : "PPPOE Debug Message:PADR retries exceeded\n");
            discovery.Failure = PPPOE_FAILURE_DISCOVERY;
            Terminate(service);
        }
        break;
    }
    case PPPOE_STATE_SESSION:
        if (link.Lcp.CurrentState >= PPP_STATE_STARTING && link.Lcp.CurrentState <= PPP_STATE_STOPPED) {
            discovery.Failure = PPPOE_FAILURE_LCP;
        }
        if (link.Ipcp.CurrentState >= PPP_STATE_STARTING && link.Ipcp.CurrentState <= PPP_STATE_STOPPED) {
            discovery.Failure = PPPOE_FAILURE_IPCP;
        }
        break;
    default:
        NetDebugTrace("PPPOE Debug Message:strange state %d\n", int(discovery.State));
        break;
    }
    service.Config->RetryCounter = discovery.Retries;
}

void ReceiveDiscovery(PPPOE_SERVICE& service, const PPPOE_FRAME& frame)
{
    PPP_LINK& link = *service.Link;
    switch (ReceivePppoeDiscovery(link.Discovery, frame)) {
    case PPPOE_DISCOVERY_ACTION::SendPadr:
        SendPadr(service);
        break;
    case PPPOE_DISCOVERY_ACTION::SessionUp:
        link.Established = true;
        link.Phase = PPP_PHASE_LCP;
        if (EFI_STATUS status = ConfigureMnp(service, PPPOE_ETHERTYPE_SESSION); EFI_ERROR(status)) {
            NetDebugTrace("Mnp Configuration Data Fail = %r\n", status);
        }
        link.Lcp.CurrentState = PPP_STATE_REQ_SENT;
        break;
    case PPPOE_DISCOVERY_ACTION::SendPadtAndTerminate:
        SendPadt(service);
        Terminate(service);
        break;
    case PPPOE_DISCOVERY_ACTION::Drop:
    case PPPOE_DISCOVERY_ACTION::Terminated:
        break;
    }
    MirrorRecords(service);
}

// Rebuilds the whole frame from the receive data. A payload shorter than its LENGTH field, or
// a frame larger than PPPoE allows, is dropped.
void ReceiveFrame(PPPOE_SERVICE& service, const EFI_MANAGED_NETWORK_RECEIVE_DATA& rx)
{
    NetDebugTrace("PPPOE Input Frame\n");
    if (rx.PacketData == nullptr || rx.DestinationAddress == nullptr || rx.SourceAddress == nullptr ||
        rx.DataLength < PPPOE_FIELDS_SIZE || rx.DataLength > PPPOE_MAX_FRAME_SIZE - ETHERNET_HEADER_SIZE) {
        NetDebugTrace("Receive Discovery Packet Size Error\n");
        return;
    }
    UINT8 bytes[PPPOE_MAX_FRAME_SIZE];
    std::memcpy(bytes, rx.DestinationAddress, MAC_SIZE);
    std::memcpy(bytes + MAC_SIZE, rx.SourceAddress, MAC_SIZE);
    bytes[2 * MAC_SIZE] = UINT8(rx.ProtocolType >> 8);
    bytes[2 * MAC_SIZE + 1] = UINT8(rx.ProtocolType);
    std::memcpy(bytes + ETHERNET_HEADER_SIZE, rx.PacketData, rx.DataLength);
    const std::span<const UINT8> whole(bytes, ETHERNET_HEADER_SIZE + rx.DataLength);
    TracePppoeFrame("Receive_PPPOE_Frame", whole);
    PPPOE_FRAME frame{};
    if (!ReadPppoeFrame(whole, frame)) {
        NetDebugTrace("Packet is Invalid\n");
        return;
    }
    if (frame.EtherType == PPPOE_ETHERTYPE_DISCOVERY) {
        ReceiveDiscovery(service, frame);
        return;
    }
    NetDebugTrace("Receive Session Phase\n");
    if (IsOurSessionFrame(service.Link->Discovery, frame)) {
        PppReceiveFrame(*service.Link, frame.Payload);
    }
    WipeBytes(bytes, whole.size()); // a session frame may echo a secret
}

void EFIAPI MnpReceiveNotify(EFI_EVENT, void* context)
{
    PPPOE_RECEIVE& receive = *static_cast<PPPOE_RECEIVE*>(context);
    PPPOE_SERVICE& service = *receive.Service;
    NetDebugTrace("~~PPPOE Frame Received~~\n");
    EFI_MANAGED_NETWORK_RECEIVE_DATA* rx = receive.Token.Packet.RxData;
    if (EFI_ERROR(receive.Token.Status) || rx == nullptr) {
        NetDebugTrace("Mnp error, Status=%r.\n", receive.Token.Status);
        return; // not posted again; discovery ends by its retry limit
    }
    ReceiveFrame(service, *rx);
    (void)gBS->SignalEvent(rx->RecycleEvent);
    receive.Token.Status = EFI_NOT_READY;
    receive.Token.Packet.RxData = nullptr;
    if (EFI_STATUS status = service.Mnp->Receive(service.Mnp, &receive.Token); EFI_ERROR(status)) {
        NetDebugTrace("Mnp Receive = %r\n", status);
    }
}

EFI_STATUS PostReceive(PPPOE_SERVICE& service)
{
    if (service.Receive != nullptr) {
        NetDebugTrace("EFI ALREADY STARTED\n");
        return EFI_ALREADY_STARTED;
    }
    auto* receive = new (std::nothrow) PPPOE_RECEIVE{};
    if (receive == nullptr) {
        NetDebugTrace("EFI OUT OF RESOURCES\n");
        return EFI_OUT_OF_RESOURCES;
    }
    receive->Service = &service;
    EFI_STATUS status =
        gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, MnpReceiveNotify, receive, &receive->Token.Event);
    if (EFI_ERROR(status)) {
        delete receive;
        return status;
    }
    receive->Token.Status = EFI_NOT_READY;
    service.Receive = receive;
    status = service.Mnp->Receive(service.Mnp, &receive->Token);
    if (EFI_ERROR(status)) {
        service.Receive = nullptr;
        (void)gBS->CloseEvent(receive->Token.Event);
        delete receive;
    }
    return status;
}

void CancelReceive(PPPOE_SERVICE& service)
{
    PPPOE_RECEIVE* receive = service.Receive;
    if (receive == nullptr) {
        return;
    }
    service.Receive = nullptr;
    (void)service.Mnp->Cancel(service.Mnp, &receive->Token); // not found when it already ended
    (void)gBS->CloseEvent(receive->Token.Event);
    delete receive;
}

enum class WAIT {
    Done,
    Failed,   // the service reported a failure code
    TimedOut, // the peer went silent
};

// Polls the network until done() holds, the service reports a failure or the limit passes.
template <typename DONE>
WAIT WaitFor(PPPOE_SERVICE& service, UINT64 limit, DONE done)
{
    volatile bool timedOut = false;
    CEventOwner timer;
    if (EFI_ERROR(timer.Create(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NetWaitTimeoutNotify,
                               const_cast<bool*>(&timedOut))) ||
        EFI_ERROR(gBS->SetTimer(timer.Get(), TimerRelative, limit))) {
        return WAIT::Failed;
    }
    for (;;) {
        if (done()) {
            return WAIT::Done;
        }
        if (service.Link->Discovery.Failure != PPPOE_FAILURE_NONE) {
            return WAIT::Failed;
        }
        if (timedOut) {
            return WAIT::TimedOut;
        }
        (void)service.Mnp->Poll(service.Mnp);
        (void)gBS->Stall(SESSION_POLL_STALL_US);
    }
}

// A failed wait's status: a refused login is EFI_INVALID_PARAMETER, a silent peer EFI_TIMEOUT.
EFI_STATUS WaitStatus(PPPOE_SERVICE& service, WAIT wait, const char* failure)
{
    if (wait == WAIT::TimedOut) {
        NetDebugTrace("%a: no answer in time\n", failure);
        return EFI_TIMEOUT;
    }
    NetDebugTrace("%a\n", failure);
    const UINT16 code = service.Link->Discovery.Failure;
    return code == PPPOE_FAILURE_PAP || code == PPPOE_FAILURE_CHAP ? EFI_INVALID_PARAMETER : EFI_UNSUPPORTED;
}

PPPOE_SERVICE* ServiceOf(void* service)
{
    auto* pppoe = static_cast<PPPOE_SERVICE*>(service);
    return pppoe != nullptr && pppoe->Link != nullptr && pppoe->Mnp != nullptr ? pppoe : nullptr;
}

// The trace lines of one child's set-up, each a fixed format taking the status.
struct CHILD_TRACE {
    const char* LocateFailed;
    const char* Creating; // NULL: no line before the child is made
    const char* CreateFailed;
    const char* OpenFailed;
};
constexpr CHILD_TRACE MNP_CHILD_TRACE = {"Locate Mnp Service Binding Fail = %r\n", "Create Mnp Child Handle\n",
                                         "Create Mnp Child Fail= %r\n", "Open Mnp Protocol Fail= %r\n"};
constexpr CHILD_TRACE IP_CHILD_TRACE = {"Locate Ip Service Binding Protocol Fail= %r\n", nullptr,
                                        "Create Ip Child Handle Fail = %r\n", "Open Ip Protocol Fail= %r\n"};

EFI_STATUS OpenChild(EFI_HANDLE device, const EFI_GUID& bindingGuid, const EFI_GUID& protocolGuid, EFI_HANDLE image,
                     EFI_SERVICE_BINDING_PROTOCOL*& binding, EFI_HANDLE& child, void** protocol,
                     const CHILD_TRACE& trace)
{
    EFI_STATUS status = gBS->HandleProtocol(device, &bindingGuid, reinterpret_cast<void**>(&binding));
    if (EFI_ERROR(status)) {
        NetDebugTrace(trace.LocateFailed, status);
        return status;
    }
    if (trace.Creating != nullptr) {
        NetDebugTrace(trace.Creating);
    }
    status = binding->CreateChild(binding, &child);
    if (EFI_ERROR(status)) {
        NetDebugTrace(trace.CreateFailed, status);
        return status;
    }
    status = gBS->OpenProtocol(child, &protocolGuid, protocol, image, child, OPEN_BY_DRIVER);
    if (EFI_ERROR(status)) {
        NetDebugTrace(trace.OpenFailed, status);
    }
    return status;
}

size_t BoundedLength(const char* text)
{
    size_t length = 0;
    while (length < PPPOE_LOGIN_FIELD_SIZE - 1 && text[length] != 0) {
        ++length;
    }
    return length;
}

EFI_STATUS InitEnvironment(PPPOE_SERVICE& service, EFI_HANDLE device, PPPOE_CONFIG& config)
{
    NetDebugTrace("PPPOE Environment Init\n");
    EFI_STATUS status = OpenChild(device, EFI_MANAGED_NETWORK_SERVICE_BINDING_PROTOCOL_GUID,
                                  EFI_MANAGED_NETWORK_PROTOCOL_GUID, service.ImageHandle, service.MnpBinding,
                                  service.MnpChild, reinterpret_cast<void**>(&service.Mnp), MNP_CHILD_TRACE);
    if (EFI_ERROR(status)) {
        service.Mnp = nullptr;
        return status;
    }
    status = OpenChild(device, EFI_IP4_SERVICE_BINDING_PROTOCOL_GUID, EFI_IP4_PROTOCOL_GUID, service.ImageHandle,
                       service.IpBinding, service.IpChild, reinterpret_cast<void**>(&service.Ip), IP_CHILD_TRACE);
    if (EFI_ERROR(status)) {
        return status;
    }
    NetDebugTrace("Include Mnp Configuration Table\n");
    status = ConfigureMnp(service, PPPOE_ETHERTYPE_DISCOVERY);
    if (EFI_ERROR(status)) {
        NetDebugTrace("Include Mnp Configuration Table Fail = %r\n", status);
        return status;
    }
    status = service.Mnp->GetModeData(service.Mnp, nullptr, &service.SnpMode);
    if (EFI_ERROR(status)) {
        NetDebugTrace("Get Underlayer Mode(SnpMode) Fail = %r\n", status);
        return status;
    }
    NetDebugTrace("Init PPPOE Configuratrion Table\n");
    config.Mru = PPP_DEFAULT_MRU;
    config.LcpRequestLength = LCP_REQUEST_LENGTH;
    config.MruOption = 1;
    config.LoginNameLength = UINT8(BoundedLength(config.Login_Name));
    config.PasswordLength = UINT8(BoundedLength(config.Login_Password));
    char name[PPPOE_LOGIN_FIELD_SIZE];
    (void)MakeTraceSafeText({reinterpret_cast<const UINT8*>(config.Login_Name), config.LoginNameLength}, name);
    NetDebugTrace("ConfigPtr->Login_Name = %a\n", name);

    NetDebugTrace("Init PPPOE Address\n");
    auto* link = new (std::nothrow) PPP_LINK{};
    if (link == nullptr) {
        NetDebugTrace("EFI OUT OF RESOURCES\n");
        return EFI_OUT_OF_RESOURCES;
    }
    service.Link = link;
    std::memcpy(link->Discovery.OwnAddress, service.SnpMode.CurrentAddress.Addr, MAC_SIZE);
    std::memcpy(link->Discovery.ServiceName.Bytes, SERVICE_NAME, sizeof(SERVICE_NAME));
    link->Discovery.ServiceName.Length = sizeof(SERVICE_NAME);
    MirrorRecords(service);
    NetDebugTrace("End init environment\n");
    return EFI_SUCCESS;
}

EFI_STATUS InitPpp(PPPOE_SERVICE& service, const PPPOE_CONFIG& config)
{
    NetDebugTrace("PPP Environment Init\n");
    PPP_LINK& link = *service.Link;
    const auto* name = reinterpret_cast<const UINT8*>(config.Login_Name);
    const auto* password = reinterpret_cast<const UINT8*>(config.Login_Password);
    if (!link.Credentials.Set({name, config.LoginNameLength}, {password, config.PasswordLength})) {
        return EFI_INVALID_PARAMETER;
    }
    InitPppLink(link, config.Mru, NewMagicNumber(), config.PrimaryDns, config.SecondaryDns);
    link.Lcp.OutputProtocol = config.CurrentProtocol != 0 ? config.CurrentProtocol : PPP_PROTOCOL_LCP;
    link.Send = SendLinkFrame;
    link.SendContext = &service;
    link.DrawMagic = NewMagicNumber;
    gPppAuthProtocol = PPP_AUTH_NONE; // a new attempt learns it again from the peer
    return EFI_SUCCESS;
}

EFI_STATUS StartTimer(PPPOE_SERVICE& service)
{
    NetDebugTrace("Init Event Start\n");
    EFI_STATUS status =
        gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, PppoeTimer, &service, &service.Timer);
    if (EFI_ERROR(status)) {
        NetDebugTrace("CreateEvent() = %r\n", status);
        service.Timer = nullptr;
    } else if (status = gBS->SetTimer(service.Timer, TimerPeriodic, PPPOE_TIMER_PERIOD); EFI_ERROR(status)) {
        NetDebugTrace("Set Timer Error, %r\n", status);
    }
    if (EFI_ERROR(status)) {
        NetDebugTrace("Init create Callback event = %r\n", status);
    }
    return status;
}

EFI_STATUS PublishPppoeData(const PPP_LINK& link)
{
    VEXA_PPPOE_DATA_PROTOCOL* data = nullptr;
    EFI_STATUS status = gBS->LocateProtocol(&VEXA_PPPOE_DATA_PROTOCOL_GUID, nullptr, reinterpret_cast<void**>(&data));
    if (status == EFI_NOT_FOUND) {
        void* buffer = nullptr;
        if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, sizeof(VEXA_PPPOE_DATA_PROTOCOL), &buffer))) {
            return EFI_OUT_OF_RESOURCES;
        }
        data = static_cast<VEXA_PPPOE_DATA_PROTOCOL*>(buffer);
        *data = {};
        EFI_HANDLE handle = nullptr;
        status = gBS->InstallProtocolInterface(&handle, &VEXA_PPPOE_DATA_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, data);
        NetDebugTrace("VexaPppoeData InstallProtocolInterface Status=%r\n", status);
        if (EFI_ERROR(status)) {
            (void)gBS->FreePool(data);
            return status;
        }
    } else if (EFI_ERROR(status)) {
        NetDebugTrace("VexaPppoeData LocateProtocol fail Status=%r\n", status);
        return status;
    }
    const PPPOE_DISCOVERY& discovery = link.Discovery;
    data->EtherType = PPPOE_ETHERTYPE_SESSION;
    data->VersionType = PPPOE_VERSION_TYPE;
    data->Code = PPPOE_CODE_SESSION;
    data->SessionId[0] = UINT8(discovery.SessionId >> 8);
    data->SessionId[1] = UINT8(discovery.SessionId);
    data->PppProtocol = PPP_PROTOCOL_IP;
    std::memcpy(data->ClientAddress, discovery.OwnAddress, MAC_SIZE);
    std::memcpy(data->ServerAddress, discovery.Concentrator, MAC_SIZE);
    data->Connected = 1;
    const UINT8* c = data->ClientAddress;
    const UINT8* s = data->ServerAddress;
    NetDebugTrace("IpConfigPtr->ClientAddress = %X %X %X %X %X %X\n", c[0], c[1], c[2], c[3], c[4], c[5]);
    NetDebugTrace("IpConfigPtr->ServerAddress = %X %X %X %X %X %X\n", s[0], s[1], s[2], s[3], s[4], s[5]);
    return EFI_SUCCESS;
}

// Authentication as the peer asked for it; EFI_SUCCESS when IPCP may start.
EFI_STATUS Authenticate(PPPOE_SERVICE& service)
{
    PPP_LINK& link = *service.Link;
    PPPOE_CONFIG& config = *service.Config;
    if (gPppAuthProtocol == PPP_AUTH_CHAP) {
        NetDebugTrace("!!PPP CHAP Configure Request!!\n");
        config.CurrentProtocol = PPP_PROTOCOL_CHAP;
        link.Phase = PPP_PHASE_CHAP;
        // The peer's next IPCP packet may move the state on between two polls.
        WAIT wait = WaitFor(service, PPPOE_SESSION_STEP_LIMIT, [&] {
            if (link.ChapState == CHAP_STATE_FAILED) {
                link.Discovery.Failure = PPPOE_FAILURE_CHAP;
            }
            return link.Ipcp.CurrentState >= PPP_STATE_ACK_RCVD && link.ChapState != CHAP_STATE_FAILED;
        });
        if (wait != WAIT::Done) {
            return WaitStatus(service, wait, "CHAP_FAIL");
        }
        link.Phase = PPP_PHASE_IPCP;
        wait = WaitFor(service, PPPOE_SESSION_STEP_LIMIT, [&] {
            NetDebugTrace("IPCPCurrentState = %d\n", int(link.Ipcp.CurrentState));
            return link.Ipcp.CurrentState == PPP_STATE_OPENED;
        });
        if (wait != WAIT::Done) {
            return WaitStatus(service, wait, "IPCP_FAIL");
        }
        link.Ipcp.CurrentState = PPP_STATE_ACK_SENT;
        return EFI_SUCCESS;
    }
    if (gPppAuthProtocol == PPP_AUTH_PAP) {
        NetDebugTrace("!!PPP PAP Configure Request!!\n");
        config.CurrentProtocol = PPP_PROTOCOL_PAP;
        link.PapRequestLength =
            UINT16(link.Credentials.Name().size() + link.Credentials.Password().size() + PAP_REQUEST_FIXED_BYTES);
        link.Phase = PPP_PHASE_PAP;
        if (EFI_STATUS status = CheckPppOutput(link); EFI_ERROR(status)) {
            return status;
        }
        const WAIT wait = WaitFor(service, PPPOE_SESSION_STEP_LIMIT, [&] {
            if (link.PapState == PAP_STATE_NAK_RECEIVED) {
                link.Discovery.Failure = PPPOE_FAILURE_PAP;
            }
            return link.Ipcp.CurrentState >= PPP_STATE_ACK_SENT && link.PapState != PAP_STATE_NAK_RECEIVED;
        });
        return wait == WAIT::Done ? EFI_SUCCESS : WaitStatus(service, wait, "PAP_FAIL");
    }
    // No authentication: IPCP starts at once, and must take the peer's packets.
    if (link.Ipcp.CurrentState < PPP_STATE_REQ_SENT) {
        link.Ipcp.CurrentState = PPP_STATE_REQ_SENT;
    }
    return EFI_SUCCESS;
}

// Lets the last frames (the PADT) leave, then gives back the children and wipes and frees
// every record: no copy of the credentials outlives the attempt.
void ReleaseService(PPPOE_SERVICE* service)
{
    if (service->Mnp != nullptr) {
        volatile bool timedOut = false;
        CEventOwner timer;
        if (!EFI_ERROR(timer.Create(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NetWaitTimeoutNotify,
                                    const_cast<bool*>(&timedOut))) &&
            !EFI_ERROR(gBS->SetTimer(timer.Get(), TimerRelative, PPPOE_DRAIN_LIMIT))) {
            while (service->TransmitsPending != 0 && !timedOut) {
                (void)service->Mnp->Poll(service->Mnp);
            }
        }
        (void)service->Mnp->Configure(service->Mnp, nullptr); // aborts, and so frees, what is left
        (void)gBS->CloseProtocol(service->MnpChild, &EFI_MANAGED_NETWORK_PROTOCOL_GUID, service->ImageHandle,
                                 service->MnpChild);
    }
    if (service->MnpChild != nullptr && service->MnpBinding != nullptr) {
        (void)service->MnpBinding->DestroyChild(service->MnpBinding, service->MnpChild);
    }
    if (service->Ip != nullptr) {
        (void)gBS->CloseProtocol(service->IpChild, &EFI_IP4_PROTOCOL_GUID, service->ImageHandle, service->IpChild);
    }
    if (service->IpChild != nullptr && service->IpBinding != nullptr) {
        (void)service->IpBinding->DestroyChild(service->IpBinding, service->IpChild);
    }
    delete service->Link; // its credentials wipe themselves
    WipeBytes(service, sizeof(*service));
    delete service;
}

} // namespace

UINT16 PppoeServiceState(const PPPOE_SERVICE& service)
{
    return service.Link != nullptr ? service.Link->Discovery.State : UINT16(PPPOE_STATE_IDLE);
}

UINT16 PppoeServiceFailure(const PPPOE_SERVICE& service)
{
    return service.Link != nullptr ? service.Link->Discovery.Failure : UINT16(PPPOE_FAILURE_NONE);
}

EFI_STATUS EFIAPI PppoeDeviceHandle(VEXA_PPPOE_PROTOCOL*, UINTN* count, EFI_HANDLE** handles)
{
    const EFI_STATUS status = gBS->LocateHandleBuffer(ByProtocol, &EFI_MANAGED_NETWORK_SERVICE_BINDING_PROTOCOL_GUID,
                                                      nullptr, count, handles);
    if (EFI_ERROR(status)) {
        NetDebugTrace("Error: Locate Handle Buffer = %r\n", status);
    }
    return status;
}

EFI_STATUS EFIAPI PppoeInit(VEXA_PPPOE_PROTOCOL* self, EFI_HANDLE deviceHandle, void** service, void* config)
{
    NetDebugTrace("PPPOE Start\n");
    if (deviceHandle == nullptr || service == nullptr || config == nullptr || self == nullptr) {
        return EFI_ABORTED;
    }
    auto* pppoe = new (std::nothrow) PPPOE_SERVICE{};
    if (pppoe == nullptr) {
        return EFI_OUT_OF_RESOURCES;
    }
    *service = pppoe;
    pppoe->ImageHandle = self->ImageHandle;
    pppoe->Config = static_cast<PPPOE_CONFIG*>(config);
    EFI_STATUS status = InitEnvironment(*pppoe, deviceHandle, *pppoe->Config);
    if (EFI_ERROR(status)) {
        NetDebugTrace("PPPOE Environment Init Fail = %r\n", status);
        return status;
    }
    status = InitPpp(*pppoe, *pppoe->Config);
    if (EFI_ERROR(status)) {
        NetDebugTrace("PPP Environment Init Fail = %r\n", status);
        return status;
    }
    status = StartTimer(*pppoe);
    if (EFI_ERROR(status)) {
        return status;
    }
    NetDebugTrace("PPPOE Environment Success\n");
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PppoeDiscovery(VEXA_PPPOE_PROTOCOL*, void* service)
{
    NetDebugTrace("PPPOE Discovery Phase\n");
    PPPOE_SERVICE* pppoe = ServiceOf(service);
    if (pppoe == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    PPPOE_DISCOVERY& discovery = pppoe->Link->Discovery;
    discovery.Failure = PPPOE_FAILURE_NONE;
    discovery.State = PPPOE_STATE_PADI_SENT;
    discovery.Retries = 0;
    SendPadi(*pppoe);
    NetDebugTrace("PPPOE Pre Receive\n");
    const EFI_STATUS posted = PostReceive(*pppoe);
    const WAIT wait = WaitFor(*pppoe, PPPOE_DISCOVERY_LIMIT, [&] { return discovery.State == PPPOE_STATE_SESSION; });
    if (wait != WAIT::Done) {
        NetDebugTrace("Discovery fail\n");
        return wait == WAIT::TimedOut ? EFI_TIMEOUT : EFI_UNSUPPORTED;
    }
    return posted == EFI_ALREADY_STARTED ? EFI_SUCCESS : posted;
}

namespace {

EFI_STATUS RunSession(PPPOE_SERVICE* pppoe, EFI_IPv4_ADDRESS* localAddress, EFI_IPv4_ADDRESS* dnsAddress);

} // namespace

// The credentials stay with the session while it lives, since a CHAP peer may challenge
// again at any time; PppoeStop wipes them with the rest of the service.
EFI_STATUS EFIAPI PppoeSession(VEXA_PPPOE_PROTOCOL*, void* service, EFI_IPv4_ADDRESS* localAddress,
                               EFI_IPv4_ADDRESS* dnsAddress)
{
    return RunSession(ServiceOf(service), localAddress, dnsAddress);
}

namespace {

EFI_STATUS RunSession(PPPOE_SERVICE* pppoe, EFI_IPv4_ADDRESS* localAddress, EFI_IPv4_ADDRESS* dnsAddress)
{
    NetDebugTrace("PPPOE Session Phase start\n");
    if (pppoe == nullptr || localAddress == nullptr || dnsAddress == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    PPP_LINK& link = *pppoe->Link;
    if (link.Discovery.State != PPPOE_STATE_SESSION) {
        return EFI_NOT_READY;
    }
    NetDebugTrace("!!PPP LCP Configure Request!!\n");
    pppoe->Config->CurrentProtocol = PPP_PROTOCOL_LCP;
    link.Lcp.OutputProtocol = PPP_PROTOCOL_LCP;
    link.Phase = PPP_PHASE_LCP;
    (void)CheckPppOutput(link); // a lost request shows as the time limit
    WAIT wait = WaitFor(*pppoe, PPPOE_SESSION_STEP_LIMIT, [&] { return link.Lcp.CurrentState == PPP_STATE_OPENED; });
    if (wait != WAIT::Done) {
        return WaitStatus(*pppoe, wait, "LCP_FAIL");
    }
    if (EFI_STATUS status = Authenticate(*pppoe); EFI_ERROR(status)) {
        return status;
    }
    NetDebugTrace("!!PPP IPCP Configure Request!!\n");
    pppoe->Config->CurrentProtocol = PPP_PROTOCOL_IPCP;
    link.Lcp.OutputProtocol = PPP_PROTOCOL_IPCP;
    link.Lcp.RequestLength =
        UINT16(IPCP_REQUEST_LENGTH_ADDRESS + (link.Ipcp.WantPrimaryDns ? IPCP_DNS_OPTION_LENGTH : 0) +
               (link.Ipcp.WantSecondaryDns ? IPCP_DNS_OPTION_LENGTH : 0));
    link.Phase = PPP_PHASE_IPCP;
    (void)CheckPppOutput(link);
    wait = WaitFor(*pppoe, PPPOE_SESSION_STEP_LIMIT, [&] { return link.Ipcp.CurrentState == PPP_STATE_OPENED; });
    if (wait != WAIT::Done) {
        return WaitStatus(*pppoe, wait, "IPCP_FAIL");
    }
    std::memcpy(localAddress->Addr, link.Ipcp.LocalAddress, sizeof(localAddress->Addr));
    std::memcpy(dnsAddress->Addr, link.Ipcp.PrimaryDns, sizeof(dnsAddress->Addr));
    NetDebugTrace("!!PPP Connect IpConfig!!\n");
    const EFI_STATUS status = PublishPppoeData(link);
    if (EFI_ERROR(status)) {
        NetDebugTrace("Init_MnpConfig = %r\n", status);
    }
    return status;
}

} // namespace

EFI_STATUS EFIAPI PppoeStop(VEXA_PPPOE_PROTOCOL*, void* service)
{
    NetDebugTrace("PPPOE_Stop start\n");
    auto* pppoe = static_cast<PPPOE_SERVICE*>(service);
    if (pppoe == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    VEXA_PPPOE_DATA_PROTOCOL* data = nullptr;
    if (!EFI_ERROR(gBS->LocateProtocol(&VEXA_PPPOE_DATA_PROTOCOL_GUID, nullptr, reinterpret_cast<void**>(&data)))) {
        data->Connected = 0;
    }
    if (pppoe->Mnp != nullptr) {
        if (EFI_STATUS status = ConfigureMnp(*pppoe, PPPOE_ETHERTYPE_DISCOVERY); EFI_ERROR(status)) {
            NetDebugTrace("Change Discovery Mode = %r\n", status);
        }
    }
    NetDebugTrace("PPPOE Stop\n");
    if (pppoe->Link != nullptr && pppoe->Mnp != nullptr) {
        Terminate(*pppoe);
    }
    if (pppoe->Mnp != nullptr) {
        CancelReceive(*pppoe);
    }
    if (pppoe->Timer != nullptr) {
        (void)gBS->SetTimer(pppoe->Timer, TimerCancel, 0);
        (void)gBS->CloseEvent(pppoe->Timer);
        pppoe->Timer = nullptr;
    }
    ReleaseService(pppoe);
    return EFI_SUCCESS;
}

void PppoeForgetCredentials(void* service)
{
    if (PPPOE_SERVICE* pppoe = ServiceOf(service); pppoe != nullptr) {
        pppoe->Link->Credentials.Wipe();
    }
}
