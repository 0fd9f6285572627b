// PPPoE frames: the Ethernet header with the PPPoE header behind it, the discovery tags, and
// the checks that every received frame passes before any field is used: its length against
// what arrived, then its sender and addressee, then its code and state. The discovery exchange
// (PADI, PADO, PADR, PADS, PADT) is decided here on a plain record, so that the receive
// notify only hands frames over and sends what the decision asks for.
#pragma once

#include <span>

#include "uefi/base.h"

inline constexpr size_t ETHERNET_ADDRESS_SIZE = 6;
inline constexpr UINT16 PPPOE_ETHERTYPE_DISCOVERY = 0x8863;
inline constexpr UINT16 PPPOE_ETHERTYPE_SESSION = 0x8864;
inline constexpr UINT8 PPPOE_VERSION_TYPE = 0x11;
inline constexpr size_t PPPOE_HEADER_SIZE = 20;
inline constexpr size_t PPPOE_MAX_TAG_BYTES = 1484;
// An Ethernet MTU of 1500 bytes less the 6 bytes of PPPoE header: room for the 2-byte PPP
// protocol field and a packet of the 1492-byte MRU.
inline constexpr size_t PPPOE_MAX_PAYLOAD_BYTES = 1494;
inline constexpr size_t PPPOE_MAX_FRAME_SIZE = PPPOE_HEADER_SIZE + PPPOE_MAX_PAYLOAD_BYTES;
inline constexpr size_t PPPOE_HOST_UNIQ_SIZE = 4;
inline constexpr size_t PPPOE_MAX_NAME_BYTES = 64; // AC-Name, Service-Name and AC-Cookie kept
inline constexpr UINT32 PPPOE_MAX_RETRIES = 5;

enum PPPOE_CODE : UINT8 {
    PPPOE_CODE_SESSION = 0x00,
    PPPOE_CODE_PADO = 0x07,
    PPPOE_CODE_PADI = 0x09,
    PPPOE_CODE_PADR = 0x19,
    PPPOE_CODE_PADS = 0x65,
    PPPOE_CODE_PADT = 0xA7,
};

enum PPPOE_TAG_TYPE : UINT16 {
    PPPOE_TAG_END_OF_LIST = 0x0000,
    PPPOE_TAG_SERVICE_NAME = 0x0101,
    PPPOE_TAG_AC_NAME = 0x0102,
    PPPOE_TAG_HOST_UNIQ = 0x0103,
    PPPOE_TAG_AC_COOKIE = 0x0104,
    PPPOE_TAG_SERVICE_NAME_ERROR = 0x0201,
    PPPOE_TAG_AC_SYSTEM_ERROR = 0x0202,
    PPPOE_TAG_GENERIC_ERROR = 0x0203,
};

enum PPPOE_STATE : UINT16 {
    PPPOE_STATE_IDLE = 0,
    PPPOE_STATE_PADI_SENT = 1,
    PPPOE_STATE_PADR_SENT = 2,
    PPPOE_STATE_SESSION = 3,
    PPPOE_STATE_TERMINATED = 4,
};

enum PPPOE_FAILURE : UINT16 {
    PPPOE_FAILURE_NONE = 0,
    PPPOE_FAILURE_DISCOVERY = 1,
    PPPOE_FAILURE_LCP = 2,
    PPPOE_FAILURE_PAP = 3,
    PPPOE_FAILURE_CHAP = 4,
    PPPOE_FAILURE_IPCP = 5,
};

// A received frame, read and checked; the payload borrows from the received bytes.
struct PPPOE_FRAME {
    UINT8 Destination[ETHERNET_ADDRESS_SIZE];
    UINT8 Source[ETHERNET_ADDRESS_SIZE];
    UINT16 EtherType;
    UINT8 VersionType;
    UINT8 Code;
    UINT16 SessionId; // as a number; on the wire big-endian
    UINT16 Length;
    std::span<const UINT8> Payload;
};

struct PPPOE_TAG {
    UINT16 Type;
    std::span<const UINT8> Value;
};

// A recorded tag value (AC-Name, AC-Cookie, Service-Name), bounded.
struct PPPOE_TAG_RECORD {
    UINT8 Bytes[PPPOE_MAX_NAME_BYTES];
    UINT32 Length;
};

// What discovery knows and keeps; the receive notify and the timer are its only writers.
struct PPPOE_DISCOVERY {
    UINT16 State;                              // PPPOE_STATE
    UINT16 Failure;                            // PPPOE_FAILURE
    UINT32 HostUniq;                           // sent least significant byte first
    UINT32 Retries;                            // resends of the current step
    UINT8 OwnAddress[ETHERNET_ADDRESS_SIZE];   // our MAC
    UINT8 Concentrator[ETHERNET_ADDRESS_SIZE]; // the source of the accepted PADO
    UINT16 SessionId;                          // from the accepted PADS
    PPPOE_TAG_RECORD ServiceName;              // configured; matched in PADO and PADS
    PPPOE_TAG_RECORD AcName;                   // recorded from the first accepted PADO
    PPPOE_TAG_RECORD AcCookie;                 // recorded from the PADO, echoed in the PADR
};

// Length, then version: the frame holds its header and LENGTH bytes of payload.
[[nodiscard]] bool ReadPppoeFrame(std::span<const UINT8> bytes, PPPOE_FRAME& frame);

// The tag list is whole: every tag's header and value inside the payload, End-Of-List of
// length 0 only.
[[nodiscard]] bool CheckPppoeTags(std::span<const UINT8> payload);

// Walks tags of a checked payload; ends at the payload's end or at End-Of-List.
class CPppoeTagWalker {
public:
    explicit CPppoeTagWalker(std::span<const UINT8> payload) : mPayload(payload) {}
    [[nodiscard]] bool Next(PPPOE_TAG& tag);

private:
    std::span<const UINT8> mPayload; // the tags
    size_t mOffset = 0;              // of the next tag
};

// A frame being built in a fixed buffer that holds the largest frame of the link.
class CPppoeFrameBuilder {
public:
    CPppoeFrameBuilder() = default;
    // A frame may carry credentials: none outlives its builder.
    ~CPppoeFrameBuilder() { Wipe(); }
    CPppoeFrameBuilder(const CPppoeFrameBuilder&) = delete;
    CPppoeFrameBuilder& operator=(const CPppoeFrameBuilder&) = delete;
    void Wipe();

    // Starts a new frame, dropping what was built before.
    void Start(const UINT8 (&destination)[ETHERNET_ADDRESS_SIZE], const UINT8 (&source)[ETHERNET_ADDRESS_SIZE],
               UINT16 etherType, UINT8 code, UINT16 sessionId);
    // Appends a tag; refuses (writes nothing) when the tags would pass PPPOE_MAX_TAG_BYTES.
    [[nodiscard]] bool AddTag(UINT16 type, std::span<const UINT8> value);
    // Appends raw payload bytes (a PPP packet); refuses (writes nothing) past
    // PPPOE_MAX_PAYLOAD_BYTES.
    [[nodiscard]] bool AddPayload(std::span<const UINT8> bytes);
    std::span<const UINT8> Frame() const { return {mBuffer, PPPOE_HEADER_SIZE + mLength}; }

private:
    void StoreLength();

    UINT8 mBuffer[PPPOE_MAX_FRAME_SIZE] = {};
    size_t mLength = 0; // payload bytes so far
};

// Starts a session frame to the concentrator carrying one PPP packet of the protocol.
[[nodiscard]] bool BuildPppFrame(const PPPOE_DISCOVERY& discovery, UINT16 protocol, std::span<const UINT8> packet,
                                 CPppoeFrameBuilder& frame);

// What the receive side is to do after a discovery frame.
enum class PPPOE_DISCOVERY_ACTION {
    Drop,                 // nothing changes (the retry counter may have been cleared)
    SendPadr,             // a PADO was accepted: state PADR_SENT
    SessionUp,            // a PADS was accepted: state SESSION, switch the filter to session frames
    SendPadtAndTerminate, // the PADS names another service
    Terminated,           // a PADT for our session
};

PPPOE_DISCOVERY_ACTION ReceivePppoeDiscovery(PPPOE_DISCOVERY& discovery, const PPPOE_FRAME& frame);

// Builds the discovery frames. PADI and PADR advance the Host-Uniq first.
void BuildPadiFrame(PPPOE_DISCOVERY& discovery, CPppoeFrameBuilder& frame);
void BuildPadrFrame(PPPOE_DISCOVERY& discovery, CPppoeFrameBuilder& frame);
void BuildPadtFrame(const PPPOE_DISCOVERY& discovery, CPppoeFrameBuilder& frame);

// A session frame is ours: session code, our session, from the concentrator, to us.
[[nodiscard]] bool IsOurSessionFrame(const PPPOE_DISCOVERY& discovery, const PPPOE_FRAME& frame);

// Traces a frame's header and, where that cannot reveal a secret, its first payload bytes.
// Authentication packets and LCP echoes of them get protocol, code, identifier and length only.
void TracePppoeFrame(const char* direction, std::span<const UINT8> frame);
