#include "update/net/ppp_authentication.h"

#include <cstring>

#include "update/net/net_debug_trace.h"

namespace {

void WipeBytes(void* bytes, size_t size)
{
    volatile UINT8* wipe = static_cast<UINT8*>(bytes);
    for (size_t i = 0; i < size; ++i) {
        wipe[i] = 0;
    }
}

// A packet buffer on the stack that holds a secret for a moment.
template <size_t N>
struct SECRET_BUFFER {
    UINT8 Bytes[N] = {};
    ~SECRET_BUFFER() { WipeBytes(Bytes, N); }
};

constexpr size_t PAP_FIXED_BYTES = PPP_HEADER_SIZE + 2; // the two length bytes
constexpr size_t CHAP_VALUE_SIZE = MD5_DIGEST_SIZE;
constexpr size_t CHAP_FIXED_BYTES = PPP_HEADER_SIZE + 1 + CHAP_VALUE_SIZE;

} // namespace

bool CPppCredentials::Set(std::span<const UINT8> name, std::span<const UINT8> password)
{
    Wipe();
    if (name.size() > PPP_MAX_CREDENTIAL_BYTES || password.size() > PPP_MAX_CREDENTIAL_BYTES) {
        return false;
    }
    if (!name.empty()) {
        std::memcpy(mName, name.data(), name.size());
    }
    if (!password.empty()) {
        std::memcpy(mPassword, password.data(), password.size());
    }
    mNameLength = name.size();
    mPasswordLength = password.size();
    return true;
}

void CPppCredentials::Wipe()
{
    WipeBytes(mName, sizeof(mName));
    WipeBytes(mPassword, sizeof(mPassword));
    mNameLength = 0;
    mPasswordLength = 0;
}

bool BuildPapRequest(const PPPOE_DISCOVERY& discovery, const CPppCredentials& credentials, UINT8 identifier,
                     UINT8& papState, CPppoeFrameBuilder& frame)
{
    NetDebugTrace("PAP Send Authentication\n");
    SECRET_BUFFER<PAP_FIXED_BYTES + 2 * PPP_MAX_CREDENTIAL_BYTES> packet;
    const size_t length = PAP_FIXED_BYTES + credentials.Name().size() + credentials.Password().size();
    UINT8* at = packet.Bytes;
    *at++ = PAP_AUTHENTICATE_REQUEST;
    *at++ = identifier;
    *at++ = UINT8(length >> 8);
    *at++ = UINT8(length);
    *at++ = UINT8(credentials.Name().size());
    for (const UINT8 b : credentials.Name()) {
        *at++ = b;
    }
    *at++ = UINT8(credentials.Password().size());
    for (const UINT8 b : credentials.Password()) {
        *at++ = b;
    }
    if (!BuildPppFrame(discovery, PPP_PROTOCOL_PAP, {packet.Bytes, length}, frame)) {
        frame.Wipe();
        return false;
    }
    papState = PAP_STATE_REQUEST_SENT;
    return true;
}

PPP_AUTH_EVENT InterpretPap(const PPP_PACKET& packet, UINT8& papState)
{
    NetDebugTrace("PPP_PAP_Interpret\n");
    switch (packet.Code) {
    case PAP_AUTHENTICATE_ACK:
        NetDebugTrace("Authentication Success\n");
        return PPP_AUTH_EVENT::Succeeded;
    case PAP_AUTHENTICATE_NAK:
        papState = PAP_STATE_NAK_RECEIVED;
        return PPP_AUTH_EVENT::Refused;
    default:
        return PPP_AUTH_EVENT::None; // the peer asking us to authenticate it is not our business
    }
}

PPP_AUTH_EVENT InterpretChap(const PPPOE_DISCOVERY& discovery, const CPppCredentials& credentials,
                             const PPP_PACKET& packet, bool lcpOpened, CPppoeFrameBuilder& response, bool& respond)
{
    NetDebugTrace("PPP_CHAP_Interpret\n");
    respond = false;
    if (!lcpOpened) {
        return PPP_AUTH_EVENT::None;
    }
    switch (packet.Code) {
    case CHAP_CHALLENGE_CODE: {
        CHAP_CHALLENGE challenge{};
        if (!ReadChapChallenge(packet, challenge)) {
            return PPP_AUTH_EVENT::Malformed;
        }
        SECRET_BUFFER<CHAP_FIXED_BYTES + PPP_MAX_CREDENTIAL_BYTES> answer;
        UINT8 digest[MD5_DIGEST_SIZE];
        {
            CMd5 md5; // wipes itself: the password passes through it
            md5.Update({&packet.Identifier, 1});
            md5.Update(credentials.Password());
            md5.Update(challenge.Value);
            md5.Final(digest);
        }
        const size_t length = CHAP_FIXED_BYTES + credentials.Name().size();
        UINT8* at = answer.Bytes;
        *at++ = CHAP_RESPONSE;
        *at++ = packet.Identifier;
        *at++ = UINT8(length >> 8);
        *at++ = UINT8(length);
        *at++ = UINT8(CHAP_VALUE_SIZE);
        std::memcpy(at, digest, CHAP_VALUE_SIZE);
        WipeBytes(digest, sizeof(digest));
        at += CHAP_VALUE_SIZE;
        for (const UINT8 b : credentials.Name()) {
            *at++ = b;
        }
        respond = BuildPppFrame(discovery, PPP_PROTOCOL_CHAP, {answer.Bytes, length}, response);
        return PPP_AUTH_EVENT::None;
    }
    case CHAP_SUCCESS:
        return PPP_AUTH_EVENT::Succeeded;
    case CHAP_FAILURE:
        return PPP_AUTH_EVENT::Refused;
    default:
        return PPP_AUTH_EVENT::None;
    }
}
