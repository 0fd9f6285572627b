// The PPP link of the PPPoE client: the session record, the dispatch of received packets by
// protocol, LCP and IPCP as table-driven state machines, and the generic control-packet
// senders they share. The client asks only for MRU and Magic-Number, authenticates itself with
// PAP or CHAP as the peer demands, and takes its address and DNS server from IPCP. There is no
// restart timer: a Configure-Request goes out once per trigger, and the PPPoE timer watches for
// the failure states.
//
// Everything here runs in the managed network's receive notify at TPL_CALLBACK, except
// CheckPppOutput, which Session calls between its polls. Frames leave through the link's send
// hook, which owns nothing: the frame is copied before the call returns.
#pragma once

#include <span>

#include "update/net/ppp_authentication.h"
#include "update/net/ppp_packet.h"
#include "update/net/pppoe_frame.h"

// RFC 1661 numbering, shared by LCP and IPCP.
enum PPP_STATE : UINT8 {
    PPP_STATE_INITIAL = 0,
    PPP_STATE_STARTING = 1,
    PPP_STATE_CLOSED = 2,
    PPP_STATE_STOPPED = 3,
    PPP_STATE_CLOSING = 4,
    PPP_STATE_STOPPING = 5,
    PPP_STATE_REQ_SENT = 6,
    PPP_STATE_ACK_RCVD = 7,
    PPP_STATE_ACK_SENT = 8,
    PPP_STATE_OPENED = 9,
};

enum PPP_PHASE : UINT16 {
    PPP_PHASE_NONE = 0,
    PPP_PHASE_LCP = 1,
    PPP_PHASE_PAP = 2,
    PPP_PHASE_CHAP = 3,
    PPP_PHASE_IPCP = 4,
};

enum CHAP_STATE : UINT16 {
    CHAP_STATE_INITIAL = 0,
    CHAP_STATE_FAILED = 4,
};

// The LCP record; IPCP shares its output protocol, request length and received-packet fields.
struct LCP_SERVICE {
    UINT8 CurrentState;      // PPP_STATE
    UINT16 Mru;              // ours
    UINT16 PeerMru;          // what the peer asked for; bounds our rejects
    UINT16 EchoCounter;      // cleared when LCP opens and on every Echo-Reply
    UINT16 DiscardCounter;   // packets a state handler dropped
    UINT16 OutputProtocol;   // of the Configure-Requests built from this record
    UINT16 RequestLength;    // 14 for LCP; 10, 16 or 22 for IPCP
    UINT16 ReceivedProtocol; // of the packet being handled
    UINT8 ReceiveIdentifier; // its identifier
    UINT32 MagicNumber;      // drawn once when the record is made
    bool MruOption;          // the Configure-Request carries the MRU
};

struct IPCP_SERVICE {
    UINT8 CurrentState; // PPP_STATE
    bool WantPrimaryDns;
    bool WantSecondaryDns;
    bool AddressFromNak; // the peer assigned our address: its own Configure-Request may not replace it
    UINT8 LocalAddress[4];
    UINT8 PrimaryDns[4];
    UINT8 SecondaryDns[4];
};

// Hands a complete session frame to the wire; the bytes are copied before it returns.
using PPP_SEND_HOOK = void (*)(void* context, std::span<const UINT8> frame);

struct PPP_LINK {
    PPPOE_DISCOVERY Discovery; // addresses and session id of the frames
    UINT16 Phase;              // PPP_PHASE
    bool Established;          // the PADS was accepted
    UINT16 CurrentProtocol;    // of the packet being handled
    LCP_SERVICE Lcp;
    IPCP_SERVICE Ipcp;
    UINT8 PapState;          // PAP_STATE
    UINT16 PapRequestLength; // name + password + 6, set by Session
    UINT16 ChapState;        // CHAP_STATE
    CPppCredentials Credentials;
    PPP_SEND_HOOK Send;
    void* SendContext;
    UINT32 (*DrawMagic)(); // fresh magic numbers offered in a Nak
};

// Shared by every protocol of every link and never reset; incremented before each request the
// client originates.
extern UINT8 gPppIdentifier;
// What the peer's LCP Configure-Request asked for (PPP_AUTH_PROTOCOL).
extern UINT8 gPppAuthProtocol;

inline constexpr UINT16 LCP_REQUEST_LENGTH = 14;
inline constexpr UINT16 IPCP_REQUEST_LENGTH_ADDRESS = 10;
inline constexpr UINT16 IPCP_DNS_OPTION_LENGTH = 6;

// Sets up the LCP and IPCP records of a new link: MRU, request length, magic number and both
// DNS wishes.
void InitPppLink(PPP_LINK& link, UINT16 mru, UINT32 magicNumber, const UINT8 (&primaryDns)[4],
                 const UINT8 (&secondaryDns)[4]);

// An accepted session frame's payload (protocol field onwards).
void PppReceiveFrame(PPP_LINK& link, std::span<const UINT8> sessionPayload);

// The first packet of the link's phase: LCP's Configure-Request, PAP's Authenticate-Request or
// IPCP's Configure-Request. EFI_INVALID_PARAMETER when LCP is not in a state to send it.
[[nodiscard]] EFI_STATUS CheckPppOutput(PPP_LINK& link);

// The senders that LCP and IPCP share; each returns EFI_OUT_OF_RESOURCES when no frame could be
// built.
[[nodiscard]] EFI_STATUS LcpSendConfigRequest(PPP_LINK& link);
[[nodiscard]] EFI_STATUS IpcpSendConfigRequest(PPP_LINK& link);
[[nodiscard]] EFI_STATUS LcpSendTerminateRequest(PPP_LINK& link);
