#include "update/net/ppp_authentication.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/simulator/simulated_firmware.h"

namespace {

using BYTES = std::vector<UINT8>;

std::span<const UINT8> Text(const std::string& text)
{
    return {reinterpret_cast<const UINT8*>(text.data()), text.size()};
}

// The PPP packet inside a built session frame: after the 20-byte PPPoE header and the
// protocol field.
BYTES PacketOf(const CPppoeFrameBuilder& frame)
{
    const auto bytes = frame.Frame();
    return BYTES(bytes.begin() + PPPOE_HEADER_SIZE + PPP_PROTOCOL_FIELD_SIZE, bytes.end());
}

class PppAuthenticationTest : public ::testing::Test {
protected:
    PppAuthenticationTest()
    {
        const UINT8 own[6] = {2, 0, 0, 0, 0, 1};
        const UINT8 ac[6] = {2, 0, 0, 0, 0, 2};
        std::memcpy(mDiscovery.OwnAddress, own, 6);
        std::memcpy(mDiscovery.Concentrator, ac, 6);
        mDiscovery.SessionId = 0x77;
    }

    PPP_PACKET Packet(const BYTES& payload)
    {
        PPP_PACKET packet{};
        EXPECT_TRUE(ReadPppPacket(payload, packet));
        return packet;
    }

    CSimulatedFirmware mFirmware;
    PPPOE_DISCOVERY mDiscovery{};
};

TEST_F(PppAuthenticationTest, ThePapRequestCarriesLengthPrefixedNameAndPassword)
{
    CPppCredentials credentials;
    ASSERT_TRUE(credentials.Set(Text("user"), Text("pw")));
    CPppoeFrameBuilder frame;
    UINT8 state = PAP_STATE_INITIAL;
    ASSERT_TRUE(BuildPapRequest(mDiscovery, credentials, 5, state, frame));
    EXPECT_EQ(state, PAP_STATE_REQUEST_SENT);
    EXPECT_EQ(PacketOf(frame), (BYTES{1, 5, 0, 12, 4, 'u', 's', 'e', 'r', 2, 'p', 'w'}));
    EXPECT_EQ(frame.Frame()[20], 0xC0);
    EXPECT_EQ(frame.Frame()[21], 0x23);
    frame.Wipe();
    for (const UINT8 b : frame.Frame()) {
        EXPECT_EQ(b, 0);
    }
}

TEST_F(PppAuthenticationTest, CredentialsOfFortyBytesFitAndLongerOnesAreRefused)
{
    CPppCredentials credentials;
    const std::string forty(PPP_MAX_CREDENTIAL_BYTES, 'p');
    ASSERT_TRUE(credentials.Set(Text(forty), Text(forty)));
    CPppoeFrameBuilder frame;
    UINT8 state = 0;
    ASSERT_TRUE(BuildPapRequest(mDiscovery, credentials, 1, state, frame));
    EXPECT_EQ(PacketOf(frame).size(), 6 + 2 * PPP_MAX_CREDENTIAL_BYTES);
    EXPECT_FALSE(credentials.Set(Text(forty), Text(forty + "x")));
    EXPECT_TRUE(credentials.Password().empty()) << "nothing is kept of a refused pair";
}

TEST_F(PppAuthenticationTest, PapAnswersMoveTheStateAndRequestsFromThePeerAreIgnored)
{
    UINT8 state = PAP_STATE_REQUEST_SENT;
    EXPECT_EQ(InterpretPap(Packet({0xC0, 0x23, 1, 1, 0, 4}), state), PPP_AUTH_EVENT::None);
    EXPECT_EQ(state, PAP_STATE_REQUEST_SENT);
    EXPECT_EQ(InterpretPap(Packet({0xC0, 0x23, 2, 1, 0, 5, 0}), state), PPP_AUTH_EVENT::Succeeded);
    EXPECT_EQ(InterpretPap(Packet({0xC0, 0x23, 3, 1, 0, 5, 0}), state), PPP_AUTH_EVENT::Refused);
    EXPECT_EQ(state, PAP_STATE_NAK_RECEIVED);
}

TEST_F(PppAuthenticationTest, AChapChallengeIsAnsweredWithTheDigestOfIdentifierPasswordAndValue)
{
    struct CASE {
        std::string Password;
        size_t ValueSize;
    };
    for (const CASE& c : {CASE{"secret", 32}, CASE{"", 16}}) {
        CPppCredentials credentials;
        ASSERT_TRUE(credentials.Set(Text("me"), Text(c.Password)));
        BYTES challenge = {0xC2, 0x23, CHAP_CHALLENGE_CODE, 0x42, 0, UINT8(5 + c.ValueSize), UINT8(c.ValueSize)};
        for (size_t i = 0; i < c.ValueSize; ++i) {
            challenge.push_back(UINT8(i * 3));
        }
        CPppoeFrameBuilder response;
        bool respond = false;
        EXPECT_EQ(InterpretChap(mDiscovery, credentials, Packet(challenge), true, response, respond),
                  PPP_AUTH_EVENT::None);
        ASSERT_TRUE(respond);
        const BYTES packet = PacketOf(response);
        ASSERT_EQ(packet.size(), 21u + 2);
        EXPECT_EQ(packet[0], CHAP_RESPONSE);
        EXPECT_EQ(packet[1], 0x42);
        EXPECT_EQ(packet[4], 16);

        CMd5 md5;
        const UINT8 id = 0x42;
        md5.Update({&id, 1});
        md5.Update(Text(c.Password));
        md5.Update({challenge.data() + 7, c.ValueSize});
        UINT8 expected[MD5_DIGEST_SIZE];
        md5.Final(expected);
        EXPECT_EQ(BYTES(packet.begin() + 5, packet.begin() + 21), BYTES(expected, expected + 16));
        EXPECT_EQ(packet[21], 'm');
    }
}

TEST_F(PppAuthenticationTest, ChapIsIgnoredBeforeLcpOpensAndAMalformedChallengeIsDropped)
{
    CPppCredentials credentials;
    ASSERT_TRUE(credentials.Set(Text("me"), Text("pw")));
    CPppoeFrameBuilder response;
    bool respond = true;
    const BYTES challenge = {0xC2, 0x23, 1, 1, 0, 6, 1, 9};
    EXPECT_EQ(InterpretChap(mDiscovery, credentials, Packet(challenge), false, response, respond),
              PPP_AUTH_EVENT::None);
    EXPECT_FALSE(respond);
    const BYTES lying = {0xC2, 0x23, 1, 1, 0, 6, 99, 9};
    EXPECT_EQ(InterpretChap(mDiscovery, credentials, Packet(lying), true, response, respond),
              PPP_AUTH_EVENT::Malformed);
    EXPECT_FALSE(respond);
    EXPECT_EQ(InterpretChap(mDiscovery, credentials, Packet({0xC2, 0x23, 3, 1, 0, 4}), true, response, respond),
              PPP_AUTH_EVENT::Succeeded);
    EXPECT_EQ(InterpretChap(mDiscovery, credentials, Packet({0xC2, 0x23, 4, 1, 0, 4}), true, response, respond),
              PPP_AUTH_EVENT::Refused);
}

} // namespace
