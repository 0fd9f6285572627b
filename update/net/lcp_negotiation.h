// The check of the peer's LCP Configure-Request: which options the client accepts, which it
// answers with a Nak (an authentication protocol it cannot speak, a magic number equal to its
// own) and which it rejects. The options are walked once by the shared walker, so a list with
// an option of length 0, one past the packet or one too short for its type is dropped, not
// answered; the reply is bounded by the buffer the caller gives (the peer's MRU).
#pragma once

#include <span>

#include "update/net/ppp_packet.h"

enum PPP_AUTH_PROTOCOL : UINT8 {
    PPP_AUTH_NONE = 0,
    PPP_AUTH_CHAP = 1,
    PPP_AUTH_PAP = 2,
};

enum class LCP_REPLY {
    Ack,    // echo the request's options
    Nak,    // the collected Nak options
    Reject, // the collected Reject options
    Drop,   // malformed: send nothing
};

struct LCP_REQUEST_RESULT {
    LCP_REPLY Reply = LCP_REPLY::Drop;
    size_t ReplyLength = 0;             // bytes of options in the reply buffer
    UINT16 PeerMru = 0;                 // 0 when the peer named none
    UINT8 AuthProtocol = PPP_AUTH_NONE; // what the peer asked for, when acceptable
};

// ourMagic is the record's magic number, freshMagic the one offered when the peer's equals it.
// Nak options take precedence over Reject options, as only one reply is sent.
[[nodiscard]] LCP_REQUEST_RESULT CheckLcpConfigureRequest(const PPP_PACKET& packet, UINT32 ourMagic, UINT32 freshMagic,
                                                          std::span<UINT8> reply);
