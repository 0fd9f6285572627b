// PAP and CHAP (MD5): the client authenticates itself to the access concentrator with the
// login name and password gathered by the front end. Credentials live only in these records
// and in the frames built from them, and every one of them is wiped when it goes out of scope.
#pragma once

#include <span>

#include "update/net/md5_digest.h"
#include "update/net/ppp_packet.h"
#include "update/net/pppoe_frame.h"

inline constexpr size_t PPP_MAX_CREDENTIAL_BYTES = 40;

enum PAP_CODE : UINT8 {
    PAP_AUTHENTICATE_REQUEST = 1,
    PAP_AUTHENTICATE_ACK = 2,
    PAP_AUTHENTICATE_NAK = 3,
};

enum CHAP_CODE : UINT8 {
    CHAP_CHALLENGE_CODE = 1,
    CHAP_RESPONSE = 2,
    CHAP_SUCCESS = 3,
    CHAP_FAILURE = 4,
};

// What an authentication packet from the peer means for the session.
enum class PPP_AUTH_EVENT {
    None,      // ignored, or a challenge that was answered
    Succeeded, // IPCP may start
    Refused,   // PAP Nak or CHAP Failure
    Malformed, // dropped
};

// The login name and password, bounded; wiped on destruction.
class CPppCredentials {
public:
    CPppCredentials() = default;
    ~CPppCredentials() { Wipe(); }
    CPppCredentials(const CPppCredentials&) = delete;
    CPppCredentials& operator=(const CPppCredentials&) = delete;

    // False (and nothing kept) when either is longer than PPP_MAX_CREDENTIAL_BYTES.
    [[nodiscard]] bool Set(std::span<const UINT8> name, std::span<const UINT8> password);
    void Wipe();
    std::span<const UINT8> Name() const { return {mName, mNameLength}; }
    std::span<const UINT8> Password() const { return {mPassword, mPasswordLength}; }

private:
    UINT8 mName[PPP_MAX_CREDENTIAL_BYTES] = {};
    UINT8 mPassword[PPP_MAX_CREDENTIAL_BYTES] = {};
    size_t mNameLength = 0;
    size_t mPasswordLength = 0;
};

enum PAP_STATE : UINT8 {
    PAP_STATE_INITIAL = 0,
    PAP_STATE_REQUEST_SENT = 1,
    PAP_STATE_NAK_RECEIVED = 3,
};

// Builds the Authenticate-Request into a session frame; the state is Request-Sent before the
// frame leaves, so that an answer racing the send is not lost.
[[nodiscard]] bool BuildPapRequest(const PPPOE_DISCOVERY& discovery, const CPppCredentials& credentials,
                                   UINT8 identifier, UINT8& papState, CPppoeFrameBuilder& frame);
PPP_AUTH_EVENT InterpretPap(const PPP_PACKET& packet, UINT8& papState);

// Answers a Challenge (only once LCP is open) with MD5 over identifier, password and value;
// Success and Failure give their events.
PPP_AUTH_EVENT InterpretChap(const PPPOE_DISCOVERY& discovery, const CPppCredentials& credentials,
                             const PPP_PACKET& packet, bool lcpOpened, CPppoeFrameBuilder& response, bool& respond);
