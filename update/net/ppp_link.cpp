#include "update/net/ppp_link.h"

#include <cstring>

#include "update/net/lcp_negotiation.h"
#include "update/net/net_debug_trace.h"

UINT8 gPppIdentifier = 0;
UINT8 gPppAuthProtocol = PPP_AUTH_NONE;

namespace {

constexpr size_t MAGIC_SIZE = 4;
constexpr size_t IPV4_SIZE = 4;
constexpr size_t IPV4_OPTION_LENGTH = PPP_OPTION_HEADER_SIZE + IPV4_SIZE;
constexpr size_t MAX_PACKET_SIZE = PPPOE_MAX_PAYLOAD_BYTES - PPP_PROTOCOL_FIELD_SIZE;

// The packet being handled, and the fields of it that the senders echo.
struct RECEIVED {
    const PPP_PACKET& Packet;
    std::span<const UINT8> SessionPayload; // protocol field onwards
};

enum class CHECK {
    Acked,
    NotAcked,
    Dropped, // malformed: nothing was sent and nothing changes
};

UINT32 BigEndian32(std::span<const UINT8> value)
{
    return (UINT32(value[0]) << 24) | (UINT32(value[1]) << 16) | (UINT32(value[2]) << 8) | value[3];
}

void StoreLsbFirst32(UINT8* at, UINT32 value)
{
    for (size_t i = 0; i < MAGIC_SIZE; ++i) {
        at[i] = UINT8(value >> (8 * i));
    }
}

// A fresh magic number for a Nak; never the link's own.
UINT32 DrawMagic(const PPP_LINK& link)
{
    const UINT32 fresh = link.DrawMagic != nullptr ? link.DrawMagic() : 0;
    return fresh != link.Lcp.MagicNumber ? fresh : ~fresh;
}

bool IsZeroAddress(std::span<const UINT8> address)
{
    return address[0] == 0 && address[1] == 0 && address[2] == 0 && address[3] == 0;
}

// The most data bytes a reply may carry: inside the peer's MRU (when it named one), ours, and
// a session frame.
size_t ReplyDataBound(const PPP_LINK& link)
{
    size_t bound = MAX_PACKET_SIZE;
    if (link.Lcp.Mru != 0 && link.Lcp.Mru < bound) {
        bound = link.Lcp.Mru;
    }
    if (link.Lcp.PeerMru >= PPP_HEADER_SIZE && link.Lcp.PeerMru < bound) {
        bound = link.Lcp.PeerMru;
    }
    return bound - PPP_HEADER_SIZE;
}

// Builds header and data into a session frame whose PPP payload is at least padTo bytes (the
// rest zero) and sends it.
EFI_STATUS SendPacket(PPP_LINK& link, UINT16 protocol, UINT8 code, UINT8 identifier, std::span<const UINT8> data,
                      size_t padTo = 0)
{
    const size_t length = PPP_HEADER_SIZE + data.size();
    const size_t frameBytes = length > padTo ? length : padTo;
    if (frameBytes > MAX_PACKET_SIZE || link.Send == nullptr) {
        return EFI_OUT_OF_RESOURCES;
    }
    UINT8 packet[MAX_PACKET_SIZE] = {};
    packet[0] = code;
    packet[1] = identifier;
    packet[2] = UINT8(length >> 8);
    packet[3] = UINT8(length);
    if (!data.empty()) {
        std::memcpy(packet + PPP_HEADER_SIZE, data.data(), data.size());
    }
    CPppoeFrameBuilder frame;
    if (!BuildPppFrame(link.Discovery, protocol, {packet, frameBytes}, frame)) {
        return EFI_OUT_OF_RESOURCES;
    }
    link.Send(link.SendContext, frame.Frame());
    return EFI_SUCCESS;
}

// Terminate-Ack and Code-Reject move the phase back to the protocol they answer.
void ReturnPhaseTo(PPP_LINK& link, UINT16 protocol)
{
    if (protocol == PPP_PROTOCOL_LCP) {
        link.Phase = PPP_PHASE_LCP;
    } else if (protocol == PPP_PROTOCOL_IPCP) {
        link.Phase = PPP_PHASE_IPCP;
    }
}

EFI_STATUS SendAck(PPP_LINK& link, const RECEIVED& in)
{
    NetDebugTrace("LCP Send ACK Message\n");
    return SendPacket(link, link.Lcp.ReceivedProtocol, PPP_CONFIGURE_ACK, link.Lcp.ReceiveIdentifier, in.Packet.Data);
}

EFI_STATUS SendOptions(PPP_LINK& link, UINT8 code, std::span<const UINT8> options)
{
    NetDebugTrace(code == PPP_CONFIGURE_NAK ? "LCP Send NACK Message\n" : "LCP Send Reject Message\n");
    return SendPacket(link, link.Lcp.ReceivedProtocol, code, link.Lcp.ReceiveIdentifier, options);
}

EFI_STATUS SendTerminateAck(PPP_LINK& link, const RECEIVED& in)
{
    const EFI_STATUS status =
        SendPacket(link, link.Lcp.ReceivedProtocol, PPP_TERMINATE_ACK, link.Lcp.ReceiveIdentifier, in.Packet.Data);
    ReturnPhaseTo(link, link.Lcp.ReceivedProtocol);
    return status;
}

// The rejected packet goes back whole, cut to what the peer can take.
EFI_STATUS SendCodeReject(PPP_LINK& link, const RECEIVED& in)
{
    std::span<const UINT8> rejected = in.Packet.Whole;
    const size_t bound = ReplyDataBound(link);
    if (rejected.size() > bound) {
        rejected = rejected.first(bound);
    }
    const EFI_STATUS status =
        SendPacket(link, link.Lcp.ReceivedProtocol, PPP_CODE_REJECT, link.Lcp.ReceiveIdentifier, rejected);
    ReturnPhaseTo(link, link.Lcp.ReceivedProtocol);
    return status;
}

EFI_STATUS SendProtocolReject(PPP_LINK& link, std::span<const UINT8> sessionPayload)
{
    constexpr size_t IDENTIFIER_OFFSET = 3; // after the protocol field and the code
    link.Lcp.ReceiveIdentifier = sessionPayload.size() > IDENTIFIER_OFFSET ? sessionPayload[IDENTIFIER_OFFSET] : 0;
    std::span<const UINT8> rejected = sessionPayload;
    const size_t bound = ReplyDataBound(link);
    if (rejected.size() > bound) {
        rejected = rejected.first(bound);
    }
    return SendPacket(link, PPP_PROTOCOL_LCP, PPP_PROTOCOL_REJECT, link.Lcp.ReceiveIdentifier, rejected);
}

EFI_STATUS SendEchoReply(PPP_LINK& link, const RECEIVED& in)
{
    NetDebugTrace("LCP Send Echo Reply\n");
    if (link.Lcp.MagicNumber == 0 || in.Packet.Length < LCP_ECHO_MIN_LENGTH) {
        return EFI_ABORTED;
    }
    UINT8 data[MAX_PACKET_SIZE];
    const std::span<const UINT8> received = in.Packet.Data;
    std::memcpy(data, received.data(), received.size());
    StoreLsbFirst32(data, link.Lcp.MagicNumber);
    return SendPacket(link, link.Lcp.ReceivedProtocol, PPP_ECHO_REPLY, link.Lcp.ReceiveIdentifier,
                      {data, received.size()});
}

// The peer's LCP Configure-Request.
CHECK CheckLcpRequest(PPP_LINK& link, const RECEIVED& in)
{
    UINT8 reply[MAX_PACKET_SIZE];
    const UINT32 fresh = DrawMagic(link);
    const LCP_REQUEST_RESULT result =
        CheckLcpConfigureRequest(in.Packet, link.Lcp.MagicNumber, fresh, {reply, ReplyDataBound(link)});
    if (result.PeerMru != 0) {
        link.Lcp.PeerMru = result.PeerMru;
    }
    if (result.AuthProtocol != PPP_AUTH_NONE) {
        gPppAuthProtocol = result.AuthProtocol;
    }
    switch (result.Reply) {
    case LCP_REPLY::Ack:
        (void)SendAck(link, in);
        return CHECK::Acked;
    case LCP_REPLY::Nak:
        (void)SendOptions(link, PPP_CONFIGURE_NAK, {reply, result.ReplyLength});
        return CHECK::NotAcked;
    case LCP_REPLY::Reject:
        (void)SendOptions(link, PPP_CONFIGURE_REJECT, {reply, result.ReplyLength});
        return CHECK::NotAcked;
    case LCP_REPLY::Drop:
        break;
    }
    return CHECK::Dropped;
}

// The peer's Nak of our request: only a magic number equal to ours has an effect, a Nak that
// offers a fresh one. EFI_UNSUPPORTED then, and for a malformed list (nothing is sent).
EFI_STATUS CheckLcpNak(PPP_LINK& link, const RECEIVED& in)
{
    CPppOptionWalker walker(PPP_PROTOCOL_LCP, in.Packet.Data);
    PPP_OPTION option{};
    bool loop = false;
    while (walker.Next(option)) {
        loop = loop || (option.Type == LCP_OPTION_MAGIC_NUMBER && BigEndian32(option.Value) == link.Lcp.MagicNumber);
    }
    if (walker.Malformed()) {
        return EFI_UNSUPPORTED;
    }
    if (!loop) {
        return EFI_SUCCESS;
    }
    const UINT32 fresh = DrawMagic(link);
    const UINT8 offer[PPP_OPTION_HEADER_SIZE + MAGIC_SIZE] = {
        LCP_OPTION_MAGIC_NUMBER, PPP_OPTION_HEADER_SIZE + MAGIC_SIZE,
        UINT8(fresh >> 24),      UINT8(fresh >> 16),
        UINT8(fresh >> 8),       UINT8(fresh)};
    (void)SendOptions(link, PPP_CONFIGURE_NAK, offer);
    return EFI_UNSUPPORTED;
}

void Discard(PPP_LINK& link)
{
    link.Lcp.DiscardCounter = UINT16(link.Lcp.DiscardCounter + 1);
}

void SetLcp(PPP_LINK& link, UINT8 state)
{
    link.Lcp.CurrentState = state;
}

void OpenLcp(PPP_LINK& link)
{
    link.Lcp.EchoCounter = 0;
    SetLcp(link, PPP_STATE_OPENED);
    // Without authentication IPCP follows at once, and the peer may start it before the session
    // step looks again: IPCP takes the peer's packets from here on.
    if (gPppAuthProtocol == PPP_AUTH_NONE && link.Ipcp.CurrentState < PPP_STATE_REQ_SENT) {
        link.Ipcp.CurrentState = PPP_STATE_REQ_SENT;
    }
}

// What every LCP state answers alike: Protocol-Reject, Echo, Discard and unknown codes.
void LcpCommon(PPP_LINK& link, const RECEIVED& in, bool echoes)
{
    switch (in.Packet.Code) {
    case PPP_ECHO_REQUEST:
        if (echoes) {
            (void)SendEchoReply(link, in);
        } else {
            Discard(link);
        }
        break;
    case PPP_DISCARD_REQUEST:
        Discard(link);
        break;
    default:
        (void)SendCodeReject(link, in);
        break;
    }
}

void LcpReqSent(PPP_LINK& link, const RECEIVED& in)
{
    NetDebugTrace("LCP Req Sent State\n");
    switch (in.Packet.Code) {
    case PPP_CONFIGURE_REQUEST:
        if (CheckLcpRequest(link, in) == CHECK::Acked) {
            SetLcp(link, PPP_STATE_ACK_SENT);
        }
        break;
    case PPP_CONFIGURE_ACK:
        SetLcp(link, PPP_STATE_ACK_RCVD);
        break;
    case PPP_CONFIGURE_NAK:
        if (CheckLcpNak(link, in) == EFI_UNSUPPORTED) {
            (void)LcpSendConfigRequest(link);
        }
        break;
    case PPP_CONFIGURE_REJECT:
        break; // the rejected options change nothing
    case PPP_TERMINATE_REQUEST:
        (void)SendTerminateAck(link, in);
        break;
    case PPP_TERMINATE_ACK:
        break;
    case PPP_CODE_REJECT:
        SetLcp(link, PPP_STATE_STOPPED);
        break;
    default:
        LcpCommon(link, in, true);
        break;
    }
}

void LcpAckRcvd(PPP_LINK& link, const RECEIVED& in)
{
    NetDebugTrace("LCP Ack Rcvd State\n");
    switch (in.Packet.Code) {
    case PPP_CONFIGURE_REQUEST:
        if (CheckLcpRequest(link, in) == CHECK::Acked) {
            OpenLcp(link);
        }
        break;
    case PPP_CONFIGURE_ACK:
    case PPP_CONFIGURE_REJECT:
        (void)LcpSendConfigRequest(link);
        SetLcp(link, PPP_STATE_REQ_SENT);
        break;
    case PPP_CONFIGURE_NAK:
        if (CheckLcpNak(link, in) == EFI_SUCCESS) {
            (void)LcpSendConfigRequest(link);
            SetLcp(link, PPP_STATE_REQ_SENT);
        }
        break;
    case PPP_TERMINATE_REQUEST:
        if (!EFI_ERROR(SendTerminateAck(link, in))) {
            SetLcp(link, PPP_STATE_REQ_SENT);
        }
        break;
    case PPP_TERMINATE_ACK:
        SetLcp(link, PPP_STATE_REQ_SENT);
        break;
    case PPP_CODE_REJECT:
        SetLcp(link, PPP_STATE_STOPPED);
        break;
    default:
        LcpCommon(link, in, true);
        break;
    }
}

void LcpAckSent(PPP_LINK& link, const RECEIVED& in)
{
    NetDebugTrace("LCP Ack Sent State\n");
    switch (in.Packet.Code) {
    case PPP_CONFIGURE_REQUEST:
        if (CheckLcpRequest(link, in) == CHECK::NotAcked) {
            SetLcp(link, PPP_STATE_REQ_SENT);
        }
        break;
    case PPP_CONFIGURE_ACK:
        NetDebugTrace("Set LCPCurrentState to OPEND\n");
        OpenLcp(link);
        break;
    case PPP_CONFIGURE_NAK:
        if (CheckLcpNak(link, in) == EFI_SUCCESS) {
            (void)LcpSendConfigRequest(link);
        }
        break;
    case PPP_CONFIGURE_REJECT:
    case PPP_TERMINATE_ACK:
        break;
    case PPP_TERMINATE_REQUEST:
        if (!EFI_ERROR(SendTerminateAck(link, in))) {
            SetLcp(link, PPP_STATE_REQ_SENT);
        }
        break;
    case PPP_CODE_REJECT:
        SetLcp(link, PPP_STATE_STOPPED);
        break;
    default:
        LcpCommon(link, in, true);
        break;
    }
}

void LcpOpened(PPP_LINK& link, const RECEIVED& in)
{
    NetDebugTrace("LCP Open State\n");
    NetDebugTrace("received LCP code is %d\n", int(in.Packet.Code));
    switch (in.Packet.Code) {
    case PPP_CONFIGURE_REQUEST:
        if (EFI_ERROR(LcpSendConfigRequest(link))) {
            break;
        }
        switch (CheckLcpRequest(link, in)) {
        case CHECK::Acked:
            SetLcp(link, PPP_STATE_ACK_SENT);
            break;
        case CHECK::NotAcked:
        case CHECK::Dropped:
            SetLcp(link, PPP_STATE_REQ_SENT);
            break;
        }
        break;
    case PPP_CONFIGURE_ACK:
    case PPP_TERMINATE_ACK:
        if (!EFI_ERROR(LcpSendConfigRequest(link))) {
            SetLcp(link, PPP_STATE_REQ_SENT);
        }
        break;
    case PPP_CONFIGURE_NAK:
        if (CheckLcpNak(link, in) == EFI_SUCCESS && !EFI_ERROR(LcpSendConfigRequest(link))) {
            SetLcp(link, PPP_STATE_REQ_SENT);
        }
        break;
    case PPP_CONFIGURE_REJECT:
        if (!EFI_ERROR(LcpSendConfigRequest(link))) {
            SetLcp(link, PPP_STATE_REQ_SENT);
        }
        break;
    case PPP_TERMINATE_REQUEST:
        SetLcp(link, PPP_STATE_STOPPING);
        (void)SendTerminateAck(link, in);
        break;
    case PPP_CODE_REJECT:
        if (!EFI_ERROR(LcpSendTerminateRequest(link))) {
            SetLcp(link, PPP_STATE_STOPPING);
        }
        break;
    case PPP_ECHO_REPLY:
        link.Lcp.EchoCounter = 0;
        break;
    default:
        LcpCommon(link, in, true);
        break;
    }
}

// Closing and Stopping: configuration traffic is discarded, termination completes.
void LcpEnding(PPP_LINK& link, const RECEIVED& in, bool stopping)
{
    NetDebugTrace(stopping ? "LCP Stopping State\n" : "LCP Closing State\n");
    switch (in.Packet.Code) {
    case PPP_CONFIGURE_REQUEST:
    case PPP_CONFIGURE_ACK:
    case PPP_CONFIGURE_NAK:
    case PPP_CONFIGURE_REJECT:
        Discard(link);
        break;
    case PPP_TERMINATE_REQUEST:
        if (!EFI_ERROR(SendTerminateAck(link, in)) && stopping) {
            SetLcp(link, PPP_STATE_STARTING);
        }
        break;
    case PPP_TERMINATE_ACK:
    case PPP_CODE_REJECT:
        SetLcp(link, stopping ? PPP_STATE_STOPPED : PPP_STATE_CLOSED);
        break;
    default:
        LcpCommon(link, in, false);
        break;
    }
}

void LcpClosing(PPP_LINK& link, const RECEIVED& in)
{
    LcpEnding(link, in, false);
}

void LcpStopping(PPP_LINK& link, const RECEIVED& in)
{
    LcpEnding(link, in, true);
}

using PPP_STATE_HANDLER = void (*)(PPP_LINK& link, const RECEIVED& in);

struct PPP_STATE_ROW {
    UINT8 State;
    PPP_STATE_HANDLER Handler;
};

constexpr UINT8 END_OF_TABLE = 0xFF;

// States without a handler drop every packet.
constexpr PPP_STATE_ROW gLcpStateTable[] = {
    {PPP_STATE_STARTING, nullptr},    {PPP_STATE_STOPPED, nullptr},      {PPP_STATE_CLOSED, nullptr},
    {PPP_STATE_CLOSING, LcpClosing},  {PPP_STATE_STOPPING, LcpStopping}, {PPP_STATE_REQ_SENT, LcpReqSent},
    {PPP_STATE_ACK_RCVD, LcpAckRcvd}, {PPP_STATE_ACK_SENT, LcpAckSent},  {PPP_STATE_OPENED, LcpOpened},
    {END_OF_TABLE, nullptr},
};

PPP_STATE_HANDLER FindHandler(const PPP_STATE_ROW* table, UINT8 state)
{
    for (; table->State != END_OF_TABLE; ++table) {
        if (table->State == state) {
            return table->Handler;
        }
    }
    return nullptr;
}

// The peer's IPCP Configure-Request. An address it names becomes ours unless a Nak has
// assigned one; a zero DNS address, or an option we do not know, is rejected.
CHECK CheckIpcpRequest(PPP_LINK& link, const RECEIVED& in)
{
    NetDebugTrace("NCP_Configure_Req_Check\n");
    if (in.Packet.Data.empty()) {
        (void)SendAck(link, in);
        return CHECK::Acked;
    }
    UINT8 rejectBytes[MAX_PACKET_SIZE];
    CPppOptionList reject({rejectBytes, ReplyDataBound(link)});
    bool rejected = false;
    UINT8 address[IPV4_SIZE] = {};
    bool haveAddress = false;
    UINT8 primary[IPV4_SIZE] = {};
    bool havePrimary = false;
    UINT8 secondary[IPV4_SIZE] = {};
    bool haveSecondary = false;

    CPppOptionWalker walker(PPP_PROTOCOL_IPCP, in.Packet.Data);
    PPP_OPTION option{};
    while (walker.Next(option)) {
        const std::span<const UINT8> whole(option.Value.data() - PPP_OPTION_HEADER_SIZE, option.Length);
        const bool addressOption = option.Type == IPCP_OPTION_ADDRESS || option.Type == IPCP_OPTION_PRIMARY_DNS ||
                                   option.Type == IPCP_OPTION_SECONDARY_DNS;
        if (addressOption && option.Length != IPV4_OPTION_LENGTH) {
            (void)reject.Append(whole);
            rejected = true;
            continue;
        }
        const std::span<const UINT8> value = option.Value;
        switch (option.Type) {
        case IPCP_OPTION_ADDRESS:
            NetDebugTrace("PPPoE NCP_IP_ADDRESS IP = %d.%d.%d.%d\n", int(value[0]), int(value[1]), int(value[2]),
                          int(value[3]));
            if (IsZeroAddress(value)) {
                Discard(link);
            } else {
                std::memcpy(address, value.data(), IPV4_SIZE);
                haveAddress = true;
            }
            break;
        case IPCP_OPTION_PRIMARY_DNS:
        case IPCP_OPTION_SECONDARY_DNS: {
            const bool isPrimary = option.Type == IPCP_OPTION_PRIMARY_DNS;
            NetDebugTrace(isPrimary ? "PPPoE NCP_PRIMARY_DNS_ADDRESS IP = %d.%d.%d.%d\n"
                                    : "PPPoE NCP_SECONDARY_DNS_ADDRESS IP = %d.%d.%d.%d\n",
                          int(value[0]), int(value[1]), int(value[2]), int(value[3]));
            if (IsZeroAddress(value)) {
                (void)reject.Append(whole);
                rejected = true;
            } else {
                std::memcpy(isPrimary ? primary : secondary, value.data(), IPV4_SIZE);
                (isPrimary ? havePrimary : haveSecondary) = true;
            }
            break;
        }
        default:
            (void)reject.Append(whole);
            rejected = true;
            break;
        }
    }
    if (walker.Malformed()) {
        NetDebugTrace("IPCP options are malformed, dropped\n");
        return CHECK::Dropped;
    }
    // Values are taken only from a list that was whole.
    if (haveAddress && !link.Ipcp.AddressFromNak) {
        std::memcpy(link.Ipcp.LocalAddress, address, IPV4_SIZE);
    }
    if (havePrimary) {
        std::memcpy(link.Ipcp.PrimaryDns, primary, IPV4_SIZE);
    }
    if (haveSecondary) {
        std::memcpy(link.Ipcp.SecondaryDns, secondary, IPV4_SIZE);
    }
    if (rejected) {
        if (reject.Empty()) {
            return CHECK::Dropped; // nothing of the answer fitted
        }
        (void)SendOptions(link, PPP_CONFIGURE_REJECT, reject.Bytes());
        return CHECK::NotAcked;
    }
    (void)SendAck(link, in);
    return CHECK::Acked;
}

// The peer's Nak of our request: the values it offers become ours. Another option is answered
// with a Reject, and so is the Nak's result EFI_UNSUPPORTED; a malformed list changes nothing.
EFI_STATUS CheckIpcpNak(PPP_LINK& link, const RECEIVED& in)
{
    if (!CheckPppOptions(PPP_PROTOCOL_IPCP, in.Packet.Data)) {
        return EFI_UNSUPPORTED;
    }
    UINT8 rejectBytes[MAX_PACKET_SIZE];
    CPppOptionList reject({rejectBytes, ReplyDataBound(link)});
    bool rejected = false;
    CPppOptionWalker walker(PPP_PROTOCOL_IPCP, in.Packet.Data);
    PPP_OPTION option{};
    while (walker.Next(option)) {
        const std::span<const UINT8> whole(option.Value.data() - PPP_OPTION_HEADER_SIZE, option.Length);
        UINT8* target = nullptr;
        if (option.Type == IPCP_OPTION_ADDRESS) {
            target = link.Ipcp.LocalAddress;
            link.Ipcp.AddressFromNak = true;
        } else if (option.Type == IPCP_OPTION_PRIMARY_DNS) {
            target = link.Ipcp.PrimaryDns;
        } else if (option.Type == IPCP_OPTION_SECONDARY_DNS) {
            target = link.Ipcp.SecondaryDns;
        }
        if (target != nullptr && option.Length == IPV4_OPTION_LENGTH) {
            std::memcpy(target, option.Value.data(), IPV4_SIZE);
        } else {
            (void)reject.Append(whole);
            rejected = true;
        }
    }
    if (!rejected) {
        return EFI_SUCCESS;
    }
    if (!reject.Empty()) {
        (void)SendOptions(link, PPP_CONFIGURE_REJECT, reject.Bytes());
    }
    return EFI_UNSUPPORTED;
}

// The peer's Reject of our request: a rejected address ends IPCP (EFI_UNSUPPORTED); rejected
// DNS options drop the wishes.
EFI_STATUS CheckIpcpReject(PPP_LINK& link, const RECEIVED& in)
{
    NetDebugTrace("NCP_IP_Configure_Reject_Check\n");
    NetDebugTrace("(LCP_PACKET *)PacketBuffer)->Identifier = %x\n", unsigned(in.Packet.Identifier));
    NetDebugTrace("LCPService->ReceiveIdentifier = %x\n", unsigned(link.Lcp.ReceiveIdentifier));
    NetDebugTrace("[NCP_IP_Configure_Reject_Check] ALLTypeLength = %x\n", unsigned(in.Packet.Data.size()));
    if (!CheckPppOptions(PPP_PROTOCOL_IPCP, in.Packet.Data)) {
        return EFI_SUCCESS; // malformed: ignored like an unknown option
    }
    EFI_STATUS status = EFI_SUCCESS;
    CPppOptionWalker walker(PPP_PROTOCOL_IPCP, in.Packet.Data);
    PPP_OPTION option{};
    while (walker.Next(option)) {
        if (option.Type == IPCP_OPTION_ADDRESS) {
            status = EFI_UNSUPPORTED;
        } else if (option.Type == IPCP_OPTION_PRIMARY_DNS) {
            link.Ipcp.WantPrimaryDns = false;
        } else if (option.Type == IPCP_OPTION_SECONDARY_DNS) {
            link.Ipcp.WantSecondaryDns = false;
        }
    }
    NetDebugTrace("[NCP_IP_Configure_Reject_Check] Status = %x\n", unsigned(status));
    return status;
}

void SetIpcp(PPP_LINK& link, UINT8 state)
{
    link.Ipcp.CurrentState = state;
}

void StopIpcpAndLcp(PPP_LINK& link, UINT8 state)
{
    SetIpcp(link, state);
    SetLcp(link, state);
}

void IpcpCommon(PPP_LINK& link, const RECEIVED& in)
{
    (void)SendCodeReject(link, in);
}

void IpcpReqSent(PPP_LINK& link, const RECEIVED& in)
{
    NetDebugTrace("NCP_IP_Req_Sent_State\n");
    switch (in.Packet.Code) {
    case PPP_CONFIGURE_REQUEST:
        if (CheckIpcpRequest(link, in) == CHECK::Acked) {
            SetIpcp(link, PPP_STATE_ACK_SENT);
        }
        break;
    case PPP_CONFIGURE_ACK:
        SetIpcp(link, PPP_STATE_ACK_RCVD);
        break;
    case PPP_CONFIGURE_NAK:
        if (CheckIpcpNak(link, in) == EFI_SUCCESS) {
            (void)IpcpSendConfigRequest(link);
        }
        break;
    case PPP_CONFIGURE_REJECT:
        if (CheckIpcpReject(link, in) == EFI_UNSUPPORTED) {
            StopIpcpAndLcp(link, PPP_STATE_STOPPED);
        }
        break;
    case PPP_TERMINATE_REQUEST:
        (void)SendTerminateAck(link, in);
        break;
    case PPP_TERMINATE_ACK:
        break;
    default:
        IpcpCommon(link, in);
        break;
    }
}

void IpcpAckRcvd(PPP_LINK& link, const RECEIVED& in)
{
    NetDebugTrace("NCP_IP_Ack_Rcvd_State\n");
    switch (in.Packet.Code) {
    case PPP_CONFIGURE_REQUEST:
        if (CheckIpcpRequest(link, in) == CHECK::Acked) {
            SetIpcp(link, PPP_STATE_OPENED);
        }
        break;
    case PPP_CONFIGURE_ACK:
        if (!EFI_ERROR(IpcpSendConfigRequest(link))) {
            SetIpcp(link, PPP_STATE_REQ_SENT);
        }
        break;
    case PPP_CONFIGURE_NAK:
        if (CheckIpcpNak(link, in) == EFI_SUCCESS && !EFI_ERROR(IpcpSendConfigRequest(link))) {
            SetIpcp(link, PPP_STATE_REQ_SENT);
        }
        break;
    case PPP_CONFIGURE_REJECT:
        if (CheckIpcpReject(link, in) == EFI_UNSUPPORTED) {
            StopIpcpAndLcp(link, PPP_STATE_STOPPED);
        } else {
            SetIpcp(link, PPP_STATE_REQ_SENT);
        }
        break;
    case PPP_TERMINATE_REQUEST:
        (void)SendTerminateAck(link, in);
        SetIpcp(link, PPP_STATE_REQ_SENT);
        break;
    case PPP_TERMINATE_ACK:
        SetIpcp(link, PPP_STATE_REQ_SENT);
        break;
    default:
        IpcpCommon(link, in);
        break;
    }
}

void IpcpAckSent(PPP_LINK& link, const RECEIVED& in)
{
    NetDebugTrace("NCP_IP_Ack_Sent_State\n");
    NetDebugTrace("NCP_IP_Ack_Sent_State before switch\n");
    switch (in.Packet.Code) {
    case PPP_CONFIGURE_REQUEST: {
        const CHECK check = CheckIpcpRequest(link, in);
        NetDebugTrace("NCP_Configure_Req_Check Status = %r\n", check == CHECK::Acked      ? EFI_SUCCESS
                                                               : check == CHECK::NotAcked ? EFI_UNSUPPORTED
                                                                                          : EFI_ABORTED);
        if (check == CHECK::NotAcked) {
            SetIpcp(link, PPP_STATE_REQ_SENT);
        }
        break;
    }
    case PPP_CONFIGURE_ACK:
        NetDebugTrace("IPCP Current State = OPENED\n");
        SetIpcp(link, PPP_STATE_OPENED);
        break;
    case PPP_CONFIGURE_NAK: {
        const EFI_STATUS status = CheckIpcpNak(link, in);
        NetDebugTrace("NCP_Configure_Nak_Check Status = %r\n", status);
        if (status == EFI_SUCCESS) {
            (void)IpcpSendConfigRequest(link);
        }
        break;
    }
    case PPP_CONFIGURE_REJECT: {
        const EFI_STATUS status = CheckIpcpReject(link, in);
        NetDebugTrace("NCP_IP_Configure_Reject_Check Status = %r\n", status);
        if (status == EFI_UNSUPPORTED) {
            StopIpcpAndLcp(link, PPP_STATE_STOPPED);
        }
        break;
    }
    case PPP_TERMINATE_REQUEST:
        (void)SendTerminateAck(link, in);
        SetIpcp(link, PPP_STATE_REQ_SENT);
        break;
    case PPP_TERMINATE_ACK:
        break;
    default:
        IpcpCommon(link, in);
        break;
    }
}

void IpcpOpened(PPP_LINK& link, const RECEIVED& in)
{
    NetDebugTrace("NCP_IP_Opened_State\n");
    switch (in.Packet.Code) {
    case PPP_CONFIGURE_REQUEST:
        if (EFI_ERROR(IpcpSendConfigRequest(link))) {
            break;
        }
        SetIpcp(link, CheckIpcpRequest(link, in) == CHECK::Acked ? PPP_STATE_ACK_SENT : PPP_STATE_REQ_SENT);
        break;
    case PPP_CONFIGURE_ACK:
    case PPP_TERMINATE_ACK:
        if (!EFI_ERROR(IpcpSendConfigRequest(link))) {
            SetIpcp(link, PPP_STATE_REQ_SENT);
        }
        break;
    case PPP_CONFIGURE_NAK:
        (void)CheckIpcpNak(link, in);
        if (!EFI_ERROR(IpcpSendConfigRequest(link))) {
            SetIpcp(link, PPP_STATE_REQ_SENT);
        }
        break;
    case PPP_CONFIGURE_REJECT:
        if (CheckIpcpReject(link, in) == EFI_UNSUPPORTED && !EFI_ERROR(LcpSendTerminateRequest(link))) {
            SetIpcp(link, PPP_STATE_STOPPING);
        }
        break;
    case PPP_TERMINATE_REQUEST:
        SetIpcp(link, PPP_STATE_STOPPING);
        (void)SendTerminateAck(link, in);
        break;
    default:
        IpcpCommon(link, in);
        break;
    }
}

void IpcpStopping(PPP_LINK& link, const RECEIVED& in)
{
    NetDebugTrace("NCP_IP_Stopping_State\n");
    switch (in.Packet.Code) {
    case PPP_CONFIGURE_REQUEST:
    case PPP_CONFIGURE_ACK:
    case PPP_CONFIGURE_NAK:
    case PPP_ECHO_REPLY:
        Discard(link);
        break;
    case PPP_CONFIGURE_REJECT:
        if (CheckIpcpReject(link, in) == EFI_SUCCESS) {
            StopIpcpAndLcp(link, PPP_STATE_STOPPED);
        }
        break;
    case PPP_TERMINATE_REQUEST:
        (void)SendTerminateAck(link, in);
        StopIpcpAndLcp(link, PPP_STATE_STARTING);
        break;
    case PPP_TERMINATE_ACK:
        StopIpcpAndLcp(link, PPP_STATE_STOPPED);
        break;
    default:
        IpcpCommon(link, in);
        break;
    }
}

constexpr PPP_STATE_ROW gIpcpStateTable[] = {
    {PPP_STATE_INITIAL, nullptr},      {PPP_STATE_STARTING, nullptr},     {PPP_STATE_CLOSED, nullptr},
    {PPP_STATE_STOPPED, nullptr},      {PPP_STATE_CLOSING, nullptr},      {PPP_STATE_STOPPING, IpcpStopping},
    {PPP_STATE_REQ_SENT, IpcpReqSent}, {PPP_STATE_ACK_RCVD, IpcpAckRcvd}, {PPP_STATE_ACK_SENT, IpcpAckSent},
    {PPP_STATE_OPENED, IpcpOpened},    {END_OF_TABLE, nullptr},
};

void Interpret(PPP_LINK& link, const PPP_STATE_ROW* table, UINT8 state, const RECEIVED& in)
{
    link.Lcp.ReceiveIdentifier = in.Packet.Identifier;
    link.Lcp.ReceivedProtocol = link.CurrentProtocol;
    const PPP_STATE_HANDLER handler = FindHandler(table, state);
    if (handler != nullptr) {
        handler(link, in);
    }
}

void InterpretAuthentication(PPP_LINK& link, const PPP_PACKET& packet)
{
    if (packet.Protocol == PPP_PROTOCOL_PAP) {
        if (InterpretPap(packet, link.PapState) == PPP_AUTH_EVENT::Succeeded) {
            SetIpcp(link, PPP_STATE_REQ_SENT);
            NetDebugTrace("IPCP CurrentState set to REQ_SENT\n");
        }
        return;
    }
    CPppoeFrameBuilder response;
    bool respond = false;
    switch (InterpretChap(link.Discovery, link.Credentials, packet, link.Lcp.CurrentState == PPP_STATE_OPENED, response,
                          respond)) {
    case PPP_AUTH_EVENT::Succeeded:
        SetIpcp(link, PPP_STATE_ACK_RCVD);
        break;
    case PPP_AUTH_EVENT::Refused:
        link.ChapState = CHAP_STATE_FAILED;
        break;
    case PPP_AUTH_EVENT::None:
    case PPP_AUTH_EVENT::Malformed:
        break;
    }
    if (respond && link.Send != nullptr) {
        link.Send(link.SendContext, response.Frame());
    }
}

} // namespace

void InitPppLink(PPP_LINK& link, UINT16 mru, UINT32 magicNumber, const UINT8 (&primaryDns)[4],
                 const UINT8 (&secondaryDns)[4])
{
    link.Lcp.CurrentState = PPP_STATE_INITIAL;
    link.Lcp.Mru = mru != 0 ? mru : PPP_DEFAULT_MRU;
    link.Lcp.MruOption = true;
    link.Lcp.RequestLength = LCP_REQUEST_LENGTH;
    link.Lcp.OutputProtocol = PPP_PROTOCOL_LCP;
    link.Lcp.MagicNumber = magicNumber;
    link.Ipcp.CurrentState = PPP_STATE_INITIAL;
    link.Ipcp.WantPrimaryDns = true;
    link.Ipcp.WantSecondaryDns = true;
    std::memcpy(link.Ipcp.PrimaryDns, primaryDns, IPV4_SIZE);
    std::memcpy(link.Ipcp.SecondaryDns, secondaryDns, IPV4_SIZE);
}

void PppReceiveFrame(PPP_LINK& link, std::span<const UINT8> sessionPayload)
{
    constexpr UINT8 COMPRESSED_IP = 0x21;
    if (!sessionPayload.empty() && sessionPayload[0] == COMPRESSED_IP) {
        link.CurrentProtocol = PPP_PROTOCOL_IP;
        return; // IP is carried by the platform's own stack, not here
    }
    if (sessionPayload.size() < PPP_PROTOCOL_FIELD_SIZE) {
        return;
    }
    const UINT16 protocol = UINT16((sessionPayload[0] << 8) | sessionPayload[1]);
    if (protocol == PPP_PROTOCOL_IP) {
        link.CurrentProtocol = PPP_PROTOCOL_IP;
        return;
    }
    const bool known = protocol == PPP_PROTOCOL_IPCP || protocol == PPP_PROTOCOL_LCP || protocol == PPP_PROTOCOL_PAP ||
                       protocol == PPP_PROTOCOL_CHAP;
    if (!known) {
        (void)SendProtocolReject(link, sessionPayload);
        return;
    }
    PPP_PACKET packet{};
    if (!ReadPppPacket(sessionPayload, packet)) {
        NetDebugTrace("PPP packet length does not match its frame, dropped\n");
        return;
    }
    link.CurrentProtocol = protocol;
    const RECEIVED in{packet, sessionPayload};
    switch (protocol) {
    case PPP_PROTOCOL_IPCP:
        NetDebugTrace("PPP NCP IP Interpret\n");
        Interpret(link, gIpcpStateTable, link.Ipcp.CurrentState, in);
        break;
    case PPP_PROTOCOL_LCP:
        NetDebugTrace("LCPCurrentState = %x\n", unsigned(link.Lcp.CurrentState));
        NetDebugTrace("PPP_LCP_Interpret\n");
        Interpret(link, gLcpStateTable, link.Lcp.CurrentState, in);
        break;
    default:
        InterpretAuthentication(link, packet);
        break;
    }
}

EFI_STATUS LcpSendConfigRequest(PPP_LINK& link)
{
    NetDebugTrace("LCP Send Config Req\n");
    UINT8 options[PPP_OPTION_HEADER_SIZE * 2 + 2 + MAGIC_SIZE];
    size_t length = 0;
    if (link.Lcp.MruOption) {
        options[length++] = LCP_OPTION_MRU;
        options[length++] = 4;
        options[length++] = UINT8(link.Lcp.Mru >> 8);
        options[length++] = UINT8(link.Lcp.Mru);
    }
    if (link.Lcp.MagicNumber != 0) {
        options[length++] = LCP_OPTION_MAGIC_NUMBER;
        options[length++] = PPP_OPTION_HEADER_SIZE + MAGIC_SIZE;
        StoreLsbFirst32(options + length, link.Lcp.MagicNumber);
        length += MAGIC_SIZE;
    }
    // A request that does not come out at the record's length (IPCP has taken it over, or
    // there is no magic number) is not sent.
    if (PPP_HEADER_SIZE + length != link.Lcp.RequestLength) {
        return EFI_INVALID_PARAMETER;
    }
    gPppIdentifier = UINT8(gPppIdentifier + 1);
    return SendPacket(link, link.Lcp.OutputProtocol, PPP_CONFIGURE_REQUEST, gPppIdentifier, {options, length});
}

EFI_STATUS IpcpSendConfigRequest(PPP_LINK& link)
{
    NetDebugTrace("NCP_IP_Send_Config_Req\n");
    UINT8 options[3 * IPV4_OPTION_LENGTH];
    size_t length = 0;
    const auto add = [&](UINT8 type, const UINT8(&address)[IPV4_SIZE]) {
        options[length++] = type;
        options[length++] = IPV4_OPTION_LENGTH;
        std::memcpy(options + length, address, IPV4_SIZE);
        length += IPV4_SIZE;
    };
    add(IPCP_OPTION_ADDRESS, link.Ipcp.LocalAddress);
    if (link.Ipcp.WantPrimaryDns) {
        add(IPCP_OPTION_PRIMARY_DNS, link.Ipcp.PrimaryDns);
    }
    if (link.Ipcp.WantSecondaryDns) {
        add(IPCP_OPTION_SECONDARY_DNS, link.Ipcp.SecondaryDns);
    }
    gPppIdentifier = UINT8(gPppIdentifier + 1);
    // The frame keeps the length set when IPCP started, so a dropped wish leaves zero padding.
    return SendPacket(link, link.Lcp.OutputProtocol, PPP_CONFIGURE_REQUEST, gPppIdentifier, {options, length},
                      link.Lcp.RequestLength);
}

EFI_STATUS LcpSendTerminateRequest(PPP_LINK& link)
{
    gPppIdentifier = UINT8(gPppIdentifier + 1);
    return SendPacket(link, link.Lcp.OutputProtocol, PPP_TERMINATE_REQUEST, gPppIdentifier, {}, link.Lcp.RequestLength);
}

EFI_STATUS CheckPppOutput(PPP_LINK& link)
{
    NetDebugTrace("Check PPP Output\n");
    const bool lcpOpened = link.Lcp.CurrentState == PPP_STATE_OPENED;
    switch (link.Phase) {
    case PPP_PHASE_LCP:
        if (link.Lcp.CurrentState == PPP_STATE_CLOSED || lcpOpened || link.Established) {
            return LcpSendConfigRequest(link);
        }
        return EFI_INVALID_PARAMETER;
    case PPP_PHASE_PAP: {
        if (!lcpOpened) {
            return EFI_INVALID_PARAMETER;
        }
        gPppIdentifier = UINT8(gPppIdentifier + 1);
        CPppoeFrameBuilder frame;
        if (!BuildPapRequest(link.Discovery, link.Credentials, gPppIdentifier, link.PapState, frame)) {
            return EFI_OUT_OF_RESOURCES;
        }
        if (link.Send != nullptr) {
            link.Send(link.SendContext, frame.Frame());
        }
        return EFI_SUCCESS; // the builder wipes the sent request
    }
    case PPP_PHASE_CHAP:
        return lcpOpened ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
    case PPP_PHASE_IPCP:
        return lcpOpened ? IpcpSendConfigRequest(link) : EFI_INVALID_PARAMETER;
    default:
        return EFI_INVALID_PARAMETER;
    }
}
