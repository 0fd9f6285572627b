#include "update/net/lcp_negotiation.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using BYTES = std::vector<UINT8>;

constexpr UINT32 OUR_MAGIC = 0x11223344;
constexpr UINT32 FRESH_MAGIC = 0xA1B2C3D4;

// A session payload holding a Configure-Request with the given options.
BYTES Request(const BYTES& options)
{
    const size_t length = 4 + options.size();
    BYTES payload = {0xC0, 0x21, PPP_CONFIGURE_REQUEST, 7, UINT8(length >> 8), UINT8(length)};
    payload.insert(payload.end(), options.begin(), options.end());
    return payload;
}

TEST(LcpNegotiation, ThePeersRequestIsAckedNakedOrRejected)
{
    struct CASE {
        const char* What;
        BYTES Options;
        LCP_REPLY Reply;
        BYTES ReplyOptions;
        UINT8 Auth;
    };
    const CASE cases[] = {
        {"MRU, PAP and another magic",
         {1, 4, 0x05, 0x78, 3, 4, 0xC0, 0x23, 5, 6, 9, 9, 9, 9},
         LCP_REPLY::Ack,
         {},
         PPP_AUTH_PAP},
        {"CHAP with MD5", {3, 5, 0xC2, 0x23, 5}, LCP_REPLY::Ack, {}, PPP_AUTH_CHAP},
        {"EAP", {3, 4, 0xC2, 0x27}, LCP_REPLY::Nak, {3, 4, 0xC0, 0x23}, PPP_AUTH_NONE},
        {"our own magic",
         {5, 6, 0x11, 0x22, 0x33, 0x44},
         LCP_REPLY::Nak,
         {5, 6, 0xA1, 0xB2, 0xC3, 0xD4},
         PPP_AUTH_NONE},
        {"quality and EAP: only the Nak",
         {4, 4, 0xC0, 0x25, 3, 4, 0xC2, 0x27},
         LCP_REPLY::Nak,
         {3, 4, 0xC0, 0x23},
         PPP_AUTH_NONE},
        {"option 13 only", {13, 3, 6}, LCP_REPLY::Reject, {13, 3, 6}, PPP_AUTH_NONE},
        {"no options", {}, LCP_REPLY::Ack, {}, PPP_AUTH_NONE},
        {"an option of length 0", {1, 0, 5, 0xD4}, LCP_REPLY::Drop, {}, PPP_AUTH_NONE},
        {"an option past the packet", {1, 4, 5, 0xD4, 13, 9, 1}, LCP_REPLY::Drop, {}, PPP_AUTH_NONE},
        {"a two-byte authentication", {3, 2}, LCP_REPLY::Drop, {}, PPP_AUTH_NONE},
    };
    for (const CASE& c : cases) {
        const BYTES payload = Request(c.Options);
        PPP_PACKET packet{};
        ASSERT_TRUE(ReadPppPacket(payload, packet)) << c.What;
        UINT8 reply[PPP_DEFAULT_MRU];
        const LCP_REQUEST_RESULT result = CheckLcpConfigureRequest(packet, OUR_MAGIC, FRESH_MAGIC, reply);
        EXPECT_EQ(result.Reply, c.Reply) << c.What;
        EXPECT_EQ(BYTES(reply, reply + result.ReplyLength), c.ReplyOptions) << c.What;
        EXPECT_EQ(result.AuthProtocol, c.Auth) << c.What;
    }
}

TEST(LcpNegotiation, TheReplyIsCutToItsBuffer)
{
    BYTES options;
    for (int i = 0; i < 40; ++i) {
        options.insert(options.end(), {20, 10, 1, 2, 3, 4, 5, 6, 7, 8});
    }
    const BYTES payload = Request(options);
    PPP_PACKET packet{};
    ASSERT_TRUE(ReadPppPacket(payload, packet));
    UINT8 reply[64];
    const LCP_REQUEST_RESULT result = CheckLcpConfigureRequest(packet, OUR_MAGIC, FRESH_MAGIC, reply);
    EXPECT_EQ(result.Reply, LCP_REPLY::Reject);
    EXPECT_EQ(result.ReplyLength, 60u) << "whole options only, as many as fit";
}

TEST(LcpNegotiation, ThePeersMruIsKept)
{
    const BYTES payload = Request({1, 4, 0x05, 0x78});
    PPP_PACKET packet{};
    ASSERT_TRUE(ReadPppPacket(payload, packet));
    UINT8 reply[PPP_DEFAULT_MRU];
    EXPECT_EQ(CheckLcpConfigureRequest(packet, OUR_MAGIC, FRESH_MAGIC, reply).PeerMru, 1400);
}

} // namespace
