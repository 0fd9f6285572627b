#include "update/net/pppoe_frame.h"

#include <cstring>

#include "byte_reader.h"
#include "update/net/net_debug_trace.h"

namespace {

constexpr UINT8 BROADCAST[ETHERNET_ADDRESS_SIZE] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr size_t TAG_HEADER_SIZE = 4;
constexpr size_t TRACED_PAYLOAD_BYTES = 30;
constexpr UINT16 PPP_PROTOCOL_LCP = 0xC021;
constexpr UINT16 PPP_PROTOCOL_PAP = 0xC023;
constexpr UINT16 PPP_PROTOCOL_CHAP = 0xC223;
constexpr UINT8 LCP_CODE_CODE_REJECT = 7;
constexpr UINT8 LCP_CODE_PROTOCOL_REJECT = 8;

void StoreBigEndian16(UINT8* at, UINT16 value)
{
    at[0] = UINT8(value >> 8);
    at[1] = UINT8(value);
}

bool SameAddress(const UINT8 (&a)[ETHERNET_ADDRESS_SIZE], const UINT8 (&b)[ETHERNET_ADDRESS_SIZE])
{
    return std::memcmp(a, b, ETHERNET_ADDRESS_SIZE) == 0;
}

bool SameBytes(const PPPOE_TAG_RECORD& record, std::span<const UINT8> value)
{
    return record.Length == value.size() &&
           (value.empty() || std::memcmp(record.Bytes, value.data(), value.size()) == 0);
}

// Keeps a tag value; one too long to keep is refused, so that it can never be half-matched.
bool Record(PPPOE_TAG_RECORD& record, std::span<const UINT8> value)
{
    if (value.size() > sizeof(record.Bytes)) {
        return false;
    }
    if (!value.empty()) {
        std::memcpy(record.Bytes, value.data(), value.size());
    }
    record.Length = UINT32(value.size());
    return true;
}

UINT32 ReadHostUniq(std::span<const UINT8> value)
{
    UINT32 uniq = 0;
    CByteReader reader(value);
    (void)reader.ReadU32(uniq); // the caller checked the length
    return uniq;
}

std::span<const UINT8> HostUniqBytes(const UINT32& uniq)
{
    return {reinterpret_cast<const UINT8*>(&uniq), sizeof(uniq)};
}

const char* ErrorTagName(UINT16 type)
{
    switch (type) {
    case PPPOE_TAG_SERVICE_NAME_ERROR:
        return "Service-Name-Error";
    case PPPOE_TAG_AC_SYSTEM_ERROR:
        return "AC-System-Error";
    default:
        return "Generic-Error";
    }
}

bool IsErrorTag(UINT16 type)
{
    return type == PPPOE_TAG_SERVICE_NAME_ERROR || type == PPPOE_TAG_AC_SYSTEM_ERROR || type == PPPOE_TAG_GENERIC_ERROR;
}

// The tags of a PADO or PADS, gathered in one walk.
struct OFFER_TAGS {
    bool HaveHostUniq = false;
    bool HostUniqBadLength = false;
    size_t HostUniqLength = 0; // of a Host-Uniq tag of the wrong length
    UINT32 HostUniq = 0;
    bool HaveAcName = false;
    std::span<const UINT8> AcName;
    bool HaveCookie = false;
    std::span<const UINT8> Cookie;
    UINT16 ErrorType = 0;
    bool ServiceNameMatched = false;
    bool HaveServiceName = false;
    std::span<const UINT8> ServiceName; // the last one
};

// A PADS names its Service-Name in the trace (every one it carries; the last one counts).
OFFER_TAGS GatherTags(const PPPOE_DISCOVERY& discovery, std::span<const UINT8> payload, bool traceServiceNames = false)
{
    OFFER_TAGS tags;
    CPppoeTagWalker walker(payload);
    PPPOE_TAG tag{};
    while (walker.Next(tag)) {
        switch (tag.Type) {
        case PPPOE_TAG_SERVICE_NAME:
            if (traceServiceNames) {
                char text[PPPOE_MAX_NAME_BYTES + 1];
                NetDebugTrace("ServiceName = %a\n", MakeTraceSafeText(tag.Value, text));
                if (tags.HaveServiceName) {
                    NetDebugTrace("more than one service name received\n");
                }
            }
            tags.HaveServiceName = true;
            tags.ServiceName = tag.Value;
            tags.ServiceNameMatched = tags.ServiceNameMatched || SameBytes(discovery.ServiceName, tag.Value);
            break;
        case PPPOE_TAG_AC_NAME:
            tags.HaveAcName = true;
            tags.AcName = tag.Value;
            break;
        case PPPOE_TAG_HOST_UNIQ:
            if (tag.Value.size() != PPPOE_HOST_UNIQ_SIZE) {
                tags.HostUniqBadLength = true;
                tags.HostUniqLength = tag.Value.size();
                return tags;
            }
            tags.HaveHostUniq = true;
            tags.HostUniq = ReadHostUniq(tag.Value);
            break;
        case PPPOE_TAG_AC_COOKIE:
            tags.HaveCookie = true;
            tags.Cookie = tag.Value;
            break;
        default:
            if (IsErrorTag(tag.Type)) {
                tags.ErrorType = tag.Type;
            }
            break;
        }
    }
    return tags;
}

// A value recorded earlier must come back the same; a first one is recorded.
// The AC-Name, being text, is traced on both sides of a mismatch.
bool KeepConsistent(PPPOE_TAG_RECORD& record, bool present, std::span<const UINT8> value, const char* what,
                    bool traceBoth = false)
{
    if (record.Length != 0) {
        if (!present || !SameBytes(record, value)) {
            if (traceBoth) {
                char text[PPPOE_MAX_NAME_BYTES + 1];
                NetDebugTrace("ConfigData->ACName is %a\n", MakeTraceSafeText({record.Bytes, record.Length}, text));
                NetDebugTrace("Received ACName is %a\n", MakeTraceSafeText(value, text));
            }
            NetDebugTrace("%a different with earlier record\n", what);
            return false;
        }
        return true;
    }
    if (present && !value.empty() && !Record(record, value)) {
        NetDebugTrace("%a too long\n", what);
        return false;
    }
    return true;
}

PPPOE_DISCOVERY_ACTION ReceivePado(PPPOE_DISCOVERY& discovery, const PPPOE_FRAME& frame)
{
    NetDebugTrace("PPPOE Receive PADO\n");
    const OFFER_TAGS tags = GatherTags(discovery, frame.Payload);
    if (tags.HostUniqBadLength) {
        NetDebugTrace("Host-Uniq tag has wrong length: %x\n", unsigned(tags.HostUniqLength));
        return PPPOE_DISCOVERY_ACTION::Drop;
    }
    if (!tags.HaveHostUniq) {
        NetDebugTrace("HaveHostUniq = 0\n");
        return PPPOE_DISCOVERY_ACTION::Drop;
    }
    if (!tags.HaveAcName) {
        NetDebugTrace("ACName == NULL\n");
        return PPPOE_DISCOVERY_ACTION::Drop;
    }
    if (tags.ErrorType != 0) {
        NetDebugTrace("ERROR Type\n");
        return PPPOE_DISCOVERY_ACTION::Drop;
    }
    if (tags.HostUniq != discovery.HostUniq) {
        NetDebugTrace("HostUniq = %x PPPOEService->PPPOEHostUniq = %x\n", tags.HostUniq, discovery.HostUniq);
        return PPPOE_DISCOVERY_ACTION::Drop;
    }
    if (!tags.ServiceNameMatched) {
        NetDebugTrace("CheckPassFlag = %x\n", 0u);
        return PPPOE_DISCOVERY_ACTION::Drop;
    }
    if (!KeepConsistent(discovery.AcName, true, tags.AcName, "AC Name", true) ||
        !KeepConsistent(discovery.AcCookie, tags.HaveCookie, tags.Cookie, "AC Cookie")) {
        return PPPOE_DISCOVERY_ACTION::Drop;
    }
    std::memcpy(discovery.Concentrator, frame.Source, ETHERNET_ADDRESS_SIZE);
    discovery.State = PPPOE_STATE_PADR_SENT;
    discovery.Retries = 0;
    return PPPOE_DISCOVERY_ACTION::SendPadr;
}

PPPOE_DISCOVERY_ACTION ReceivePads(PPPOE_DISCOVERY& discovery, const PPPOE_FRAME& frame)
{
    NetDebugTrace("PPPOE Receive PADS\n");
    const OFFER_TAGS tags = GatherTags(discovery, frame.Payload, true);
    if (tags.HostUniqBadLength) {
        NetDebugTrace("Host-Uniq tag has wrong length: %d\n", int(tags.HostUniqLength));
        return PPPOE_DISCOVERY_ACTION::Drop;
    }
    if (!tags.HaveHostUniq || !tags.HaveServiceName || (tags.ErrorType != 0 && frame.SessionId != 0)) {
        return PPPOE_DISCOVERY_ACTION::Drop;
    }
    if (tags.HostUniq != discovery.HostUniq) {
        NetDebugTrace("wrong Host-Uniq: 0x%x\n", tags.HostUniq);
        return PPPOE_DISCOVERY_ACTION::Drop;
    }
    if (tags.ErrorType != 0) {
        NetDebugTrace("ErrorType: %a\n", ErrorTagName(tags.ErrorType));
        return PPPOE_DISCOVERY_ACTION::Drop;
    }
    if (discovery.ServiceName.Length != 0 && !SameBytes(discovery.ServiceName, tags.ServiceName)) {
        discovery.Failure = PPPOE_FAILURE_DISCOVERY;
        return PPPOE_DISCOVERY_ACTION::SendPadtAndTerminate;
    }
    discovery.SessionId = frame.SessionId;
    discovery.State = PPPOE_STATE_SESSION;
    return PPPOE_DISCOVERY_ACTION::SessionUp;
}

} // namespace

bool ReadPppoeFrame(std::span<const UINT8> bytes, PPPOE_FRAME& frame)
{
    CByteReader reader(bytes);
    PPPOE_FRAME read{};
    if (!reader.ReadInto(read.Destination, ETHERNET_ADDRESS_SIZE) ||
        !reader.ReadInto(read.Source, ETHERNET_ADDRESS_SIZE) || !reader.ReadU16BigEndian(read.EtherType) ||
        !reader.ReadU8(read.VersionType) || !reader.ReadU8(read.Code) || !reader.ReadU16BigEndian(read.SessionId) ||
        !reader.ReadU16BigEndian(read.Length)) {
        NetDebugTrace("Receive Discovery Packet Size Error\n");
        return false;
    }
    if (!reader.ReadSpan(read.Length, read.Payload)) {
        NetDebugTrace("Wrong Length: %d\n", int(read.Length));
        return false;
    }
    if (read.VersionType != PPPOE_VERSION_TYPE) {
        NetDebugTrace("Wrong Type: 0x%x\n", unsigned(read.VersionType));
        return false;
    }
    frame = read;
    return true;
}

bool CheckPppoeTags(std::span<const UINT8> payload)
{
    CByteReader reader(payload);
    while (!reader.AtEnd()) {
        UINT16 type = 0;
        UINT16 length = 0;
        if (!reader.ReadU16BigEndian(type) || !reader.ReadU16BigEndian(length) || !reader.Skip(length)) {
            return false;
        }
        if (type == PPPOE_TAG_END_OF_LIST) {
            return length == 0;
        }
    }
    return true;
}

bool CPppoeTagWalker::Next(PPPOE_TAG& tag)
{
    CByteReader reader(mPayload);
    UINT16 type = 0;
    UINT16 length = 0;
    std::span<const UINT8> value;
    if (!reader.Seek(mOffset) || !reader.ReadU16BigEndian(type) || !reader.ReadU16BigEndian(length) ||
        type == PPPOE_TAG_END_OF_LIST || !reader.ReadSpan(length, value)) {
        return false;
    }
    mOffset = reader.Offset();
    tag = {type, value};
    return true;
}

void CPppoeFrameBuilder::Start(const UINT8 (&destination)[ETHERNET_ADDRESS_SIZE],
                               const UINT8 (&source)[ETHERNET_ADDRESS_SIZE], UINT16 etherType, UINT8 code,
                               UINT16 sessionId)
{
    std::memset(mBuffer, 0, sizeof(mBuffer));
    mLength = 0;
    std::memcpy(mBuffer, destination, ETHERNET_ADDRESS_SIZE);
    std::memcpy(mBuffer + ETHERNET_ADDRESS_SIZE, source, ETHERNET_ADDRESS_SIZE);
    StoreBigEndian16(mBuffer + 12, etherType);
    mBuffer[14] = PPPOE_VERSION_TYPE;
    mBuffer[15] = code;
    StoreBigEndian16(mBuffer + 16, sessionId);
    StoreLength();
}

void CPppoeFrameBuilder::Wipe()
{
    volatile UINT8* bytes = mBuffer;
    for (size_t i = 0; i < sizeof(mBuffer); ++i) {
        bytes[i] = 0;
    }
    mLength = 0;
}

bool BuildPppFrame(const PPPOE_DISCOVERY& discovery, UINT16 protocol, std::span<const UINT8> packet,
                   CPppoeFrameBuilder& frame)
{
    frame.Start(discovery.Concentrator, discovery.OwnAddress, PPPOE_ETHERTYPE_SESSION, PPPOE_CODE_SESSION,
                discovery.SessionId);
    const UINT8 field[2] = {UINT8(protocol >> 8), UINT8(protocol)};
    return frame.AddPayload(field) && frame.AddPayload(packet);
}

void CPppoeFrameBuilder::StoreLength()
{
    StoreBigEndian16(mBuffer + 18, UINT16(mLength));
}

bool CPppoeFrameBuilder::AddTag(UINT16 type, std::span<const UINT8> value)
{
    if (mLength + TAG_HEADER_SIZE + value.size() > PPPOE_MAX_TAG_BYTES) {
        return false;
    }
    UINT8* at = mBuffer + PPPOE_HEADER_SIZE + mLength;
    StoreBigEndian16(at, type);
    StoreBigEndian16(at + 2, UINT16(value.size()));
    if (!value.empty()) {
        std::memcpy(at + TAG_HEADER_SIZE, value.data(), value.size());
    }
    mLength += TAG_HEADER_SIZE + value.size();
    StoreLength();
    return true;
}

bool CPppoeFrameBuilder::AddPayload(std::span<const UINT8> bytes)
{
    if (mLength + bytes.size() > PPPOE_MAX_PAYLOAD_BYTES) {
        return false;
    }
    if (!bytes.empty()) {
        std::memcpy(mBuffer + PPPOE_HEADER_SIZE + mLength, bytes.data(), bytes.size());
    }
    mLength += bytes.size();
    StoreLength();
    return true;
}

PPPOE_DISCOVERY_ACTION ReceivePppoeDiscovery(PPPOE_DISCOVERY& discovery, const PPPOE_FRAME& frame)
{
    NetDebugTrace("Receive Discovery Session\n");
    if (!CheckPppoeTags(frame.Payload)) {
        NetDebugTrace("Tags is Invalid\n");
        return PPPOE_DISCOVERY_ACTION::Drop;
    }
    const bool toBroadcast = SameAddress(frame.Destination, BROADCAST);
    switch (frame.Code) {
    case PPPOE_CODE_PADO:
        if (frame.SessionId != 0) {
            NetDebugTrace("PADO with nonzero session id\n");
            return PPPOE_DISCOVERY_ACTION::Drop;
        }
        if (toBroadcast) {
            NetDebugTrace("PADO Destion is broadcast address\n");
            return PPPOE_DISCOVERY_ACTION::Drop;
        }
        if (discovery.State != PPPOE_STATE_PADI_SENT) {
            NetDebugTrace("State Error: %d\n", int(discovery.State));
            return PPPOE_DISCOVERY_ACTION::Drop;
        }
        discovery.Retries = 0;
        return ReceivePado(discovery, frame);
    case PPPOE_CODE_PADS:
        // Only the concentrator that made the offer may confirm it.
        if (toBroadcast) {
            NetDebugTrace("PADO Destion is broadcast address\n");
            return PPPOE_DISCOVERY_ACTION::Drop;
        }
        if (discovery.State != PPPOE_STATE_PADR_SENT) {
            NetDebugTrace("State Error: %d\n", int(discovery.State));
            return PPPOE_DISCOVERY_ACTION::Drop;
        }
        if (!SameAddress(frame.Source, discovery.Concentrator)) {
            NetDebugTrace("Packet not from expected server\n");
            return PPPOE_DISCOVERY_ACTION::Drop;
        }
        discovery.Retries = 0;
        return ReceivePads(discovery, frame);
    case PPPOE_CODE_PADT:
        if (toBroadcast) {
            NetDebugTrace("PADT Destion is broadcast address\n");
            return PPPOE_DISCOVERY_ACTION::Drop;
        }
        if (frame.SessionId == 0) {
            NetDebugTrace("PADT with 0 session id\n");
            return PPPOE_DISCOVERY_ACTION::Drop;
        }
        if (discovery.State != PPPOE_STATE_SESSION) {
            NetDebugTrace("State Error: %d\n", int(discovery.State));
            return PPPOE_DISCOVERY_ACTION::Drop;
        }
        if (!SameAddress(frame.Source, discovery.Concentrator)) {
            NetDebugTrace("Packet not from expected server\n");
            return PPPOE_DISCOVERY_ACTION::Drop;
        }
        discovery.Retries = 0;
        NetDebugTrace("PPPOEReceivePADT\n");
        if (frame.SessionId != discovery.SessionId) {
            return PPPOE_DISCOVERY_ACTION::Drop;
        }
        discovery.State = PPPOE_STATE_TERMINATED;
        discovery.Failure = PPPOE_FAILURE_DISCOVERY;
        return PPPOE_DISCOVERY_ACTION::Terminated;
    default:
        NetDebugTrace("PPPOE Debug Message: unkown packet code 0x%x\n", unsigned(frame.Code));
        return PPPOE_DISCOVERY_ACTION::Drop;
    }
}

void BuildPadiFrame(PPPOE_DISCOVERY& discovery, CPppoeFrameBuilder& frame)
{
    discovery.HostUniq += 1;
    frame.Start(BROADCAST, discovery.OwnAddress, PPPOE_ETHERTYPE_DISCOVERY, PPPOE_CODE_PADI, 0);
    // Both tags fit: the service name is bounded far below the tag space.
    (void)frame.AddTag(PPPOE_TAG_SERVICE_NAME, {discovery.ServiceName.Bytes, discovery.ServiceName.Length});
    (void)frame.AddTag(PPPOE_TAG_HOST_UNIQ, HostUniqBytes(discovery.HostUniq));
}

void BuildPadrFrame(PPPOE_DISCOVERY& discovery, CPppoeFrameBuilder& frame)
{
    discovery.HostUniq += 1;
    frame.Start(discovery.Concentrator, discovery.OwnAddress, PPPOE_ETHERTYPE_DISCOVERY, PPPOE_CODE_PADR, 0);
    if (discovery.ServiceName.Length != 0) {
        (void)frame.AddTag(PPPOE_TAG_SERVICE_NAME, {discovery.ServiceName.Bytes, discovery.ServiceName.Length});
    }
    (void)frame.AddTag(PPPOE_TAG_HOST_UNIQ, HostUniqBytes(discovery.HostUniq));
    if (discovery.AcCookie.Length != 0) {
        (void)frame.AddTag(PPPOE_TAG_AC_COOKIE, {discovery.AcCookie.Bytes, discovery.AcCookie.Length});
    }
}

void BuildPadtFrame(const PPPOE_DISCOVERY& discovery, CPppoeFrameBuilder& frame)
{
    frame.Start(discovery.Concentrator, discovery.OwnAddress, PPPOE_ETHERTYPE_DISCOVERY, PPPOE_CODE_PADT,
                discovery.SessionId);
}

bool IsOurSessionFrame(const PPPOE_DISCOVERY& discovery, const PPPOE_FRAME& frame)
{
    if (frame.Code != PPPOE_CODE_SESSION) {
        NetDebugTrace("Session stage packet with non-0 code\n");
        return false;
    }
    if (frame.SessionId != discovery.SessionId) {
        NetDebugTrace("Session id is no match\n");
        return false;
    }
    if (!SameAddress(frame.Source, discovery.Concentrator)) {
        NetDebugTrace("Packet not from expected server\n");
        return false;
    }
    if (!SameAddress(frame.Destination, discovery.OwnAddress)) {
        NetDebugTrace("Packet is not directly for us\n");
        return false;
    }
    return true;
}

void TracePppoeFrame(const char* direction, std::span<const UINT8> bytes)
{
    PPPOE_FRAME frame{};
    CByteReader header(bytes);
    if (!header.Skip(2 * ETHERNET_ADDRESS_SIZE) || !header.ReadU16BigEndian(frame.EtherType) ||
        !header.ReadU8(frame.VersionType) || !header.ReadU8(frame.Code) || !header.ReadU16BigEndian(frame.SessionId) ||
        !header.ReadU16BigEndian(frame.Length)) {
        NetDebugTrace("%a: short frame of %d bytes\n", direction, int(bytes.size()));
        return;
    }
    NetDebugTrace("%a: Protocol Type=%x, VersionType=%x, code=%02x, Session ID=%04x, Length=%04x\n", direction,
                  unsigned(frame.EtherType), unsigned(frame.VersionType), unsigned(frame.Code),
                  unsigned(frame.SessionId), unsigned(frame.Length));
    const std::span<const UINT8> payload = header.Rest();
    if (frame.EtherType == PPPOE_ETHERTYPE_SESSION) {
        CByteReader ppp(payload);
        UINT16 protocol = 0;
        UINT8 code = 0;
        UINT8 identifier = 0;
        UINT16 length = 0;
        if (ppp.ReadU16BigEndian(protocol) && ppp.ReadU8(code) && ppp.ReadU8(identifier) &&
            ppp.ReadU16BigEndian(length)) {
            // Credentials, challenges and digests, and the rejects that echo them, are never
            // shown: only their framing.
            const bool secret =
                protocol == PPP_PROTOCOL_PAP || protocol == PPP_PROTOCOL_CHAP ||
                (protocol == PPP_PROTOCOL_LCP && (code == LCP_CODE_CODE_REJECT || code == LCP_CODE_PROTOCOL_REJECT));
            if (secret) {
                NetDebugTrace("  PPP protocol=%04x code=%d id=%d length=%d\n", unsigned(protocol), int(code),
                              int(identifier), int(length));
                return;
            }
        } else if (!payload.empty()) {
            NetDebugTrace("  PPP fragment of %d bytes\n", int(payload.size()));
            return;
        }
    }
    char hex[TRACED_PAYLOAD_BYTES * 3 + 1];
    size_t at = 0;
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    for (size_t i = 0; i < payload.size() && i < TRACED_PAYLOAD_BYTES; ++i) {
        hex[at++] = DIGITS[payload[i] >> 4];
        hex[at++] = DIGITS[payload[i] & 0xF];
        hex[at++] = ' ';
    }
    hex[at] = 0;
    NetDebugTrace("  %a\n", hex);
}
