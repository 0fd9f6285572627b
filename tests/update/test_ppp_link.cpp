#include "update/net/ppp_link.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/update/trace_capture.h"
#include "update/net/lcp_negotiation.h"

namespace {

using BYTES = std::vector<UINT8>;

constexpr UINT32 MAGIC = 0x11223344;
constexpr UINT8 NO_DNS[4] = {0, 0, 0, 0};

// A sent PPP packet: protocol, then code onwards, as far as its length field says.
struct SENT {
    UINT16 Protocol;
    BYTES Packet;
    size_t PayloadSize; // PPPoE LENGTH less the protocol field: shows padding
};

BYTES Packet(UINT8 code, UINT8 id, const BYTES& data)
{
    const size_t length = 4 + data.size();
    BYTES packet = {code, id, UINT8(length >> 8), UINT8(length)};
    packet.insert(packet.end(), data.begin(), data.end());
    return packet;
}

class PppLinkTest : public ::testing::Test {
protected:
    PppLinkTest()
    {
        InitPppLink(mLink, 0, MAGIC, NO_DNS, NO_DNS);
        mLink.Send = Capture;
        mLink.SendContext = this;
        mLink.Phase = PPP_PHASE_LCP;
        mLink.Established = true;
        mLink.Lcp.CurrentState = PPP_STATE_REQ_SENT;
        gPppIdentifier = 0;
        gPppAuthProtocol = PPP_AUTH_NONE;
    }

    static void Capture(void* context, std::span<const UINT8> frame)
    {
        auto* self = static_cast<PppLinkTest*>(context);
        PPPOE_FRAME read{};
        ASSERT_TRUE(ReadPppoeFrame(frame, read));
        ASSERT_GE(read.Payload.size(), 6u);
        const UINT16 protocol = UINT16((read.Payload[0] << 8) | read.Payload[1]);
        const size_t length = size_t(read.Payload[4] << 8) | read.Payload[5];
        ASSERT_LE(length + 2, read.Payload.size());
        self->mSent.push_back(
            {protocol, BYTES(read.Payload.begin() + 2, read.Payload.begin() + 2 + length), read.Payload.size() - 2});
    }

    void Receive(UINT16 protocol, const BYTES& packet)
    {
        BYTES payload = {UINT8(protocol >> 8), UINT8(protocol)};
        payload.insert(payload.end(), packet.begin(), packet.end());
        PppReceiveFrame(mLink, payload);
    }

    // Brings IPCP to the point where the client sends its own request.
    void StartIpcp(UINT8 state)
    {
        mLink.Lcp.CurrentState = PPP_STATE_OPENED;
        mLink.Lcp.OutputProtocol = PPP_PROTOCOL_IPCP;
        mLink.Lcp.RequestLength = 22;
        mLink.Phase = PPP_PHASE_IPCP;
        mLink.Ipcp.CurrentState = state;
    }

    CSimulatedFirmware mFirmware;
    CTraceCapture mTrace;
    PPP_LINK mLink{};
    std::vector<SENT> mSent;
};

TEST_F(PppLinkTest, TheFirstConfigureRequestCarriesMruAndTheRecordsMagicNumber)
{
    ASSERT_EQ(CheckPppOutput(mLink), EFI_SUCCESS);
    ASSERT_EQ(mSent.size(), 1u);
    EXPECT_EQ(mSent[0].Protocol, PPP_PROTOCOL_LCP);
    EXPECT_EQ(mSent[0].Packet, (BYTES{1, 1, 0, 14, 1, 4, 0x05, 0xD4, 5, 6, 0x44, 0x33, 0x22, 0x11}));

    // Without a magic number the request does not come out at its length and is never sent.
    mLink.Lcp.MagicNumber = 0;
    EXPECT_EQ(CheckPppOutput(mLink), EFI_INVALID_PARAMETER);
    EXPECT_EQ(mSent.size(), 1u);
}

TEST_F(PppLinkTest, PeerConfigureRequestsAreAnsweredByTheirOptions)
{
    struct CASE {
        const char* What;
        BYTES Options;
        UINT8 ReplyCode; // 0: nothing is sent
        BYTES ReplyOptions;
        UINT8 AuthAfter;
        UINT8 StateAfter;
    };
    const CASE cases[] = {
        {"MRU, PAP and another magic number",
         {1, 4, 0x05, 0x78, 3, 4, 0xC0, 0x23, 5, 6, 1, 2, 3, 4},
         PPP_CONFIGURE_ACK,
         {1, 4, 0x05, 0x78, 3, 4, 0xC0, 0x23, 5, 6, 1, 2, 3, 4},
         PPP_AUTH_PAP,
         PPP_STATE_ACK_SENT},
        {"CHAP", {3, 5, 0xC2, 0x23, 5}, PPP_CONFIGURE_ACK, {3, 5, 0xC2, 0x23, 5}, PPP_AUTH_CHAP, PPP_STATE_ACK_SENT},
        {"EAP", {3, 4, 0xC2, 0x27}, PPP_CONFIGURE_NAK, {3, 4, 0xC0, 0x23}, PPP_AUTH_NONE, PPP_STATE_REQ_SENT},
        {"quality and EAP: only the Nak",
         {4, 4, 0xC0, 0x25, 3, 4, 0xC2, 0x27},
         PPP_CONFIGURE_NAK,
         {3, 4, 0xC0, 0x23},
         PPP_AUTH_NONE,
         PPP_STATE_REQ_SENT},
        {"option 13", {13, 3, 6}, PPP_CONFIGURE_REJECT, {13, 3, 6}, PPP_AUTH_NONE, PPP_STATE_REQ_SENT},
        {"an option of length 0", {13, 0, 3, 4, 0xC0, 0x23}, 0, {}, PPP_AUTH_NONE, PPP_STATE_REQ_SENT},
        {"an option past the packet", {1, 9, 0x05, 0xD4}, 0, {}, PPP_AUTH_NONE, PPP_STATE_REQ_SENT},
        {"a magic number option too short to read", {5, 3, 1}, 0, {}, PPP_AUTH_NONE, PPP_STATE_REQ_SENT},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.What);
        mSent.clear();
        mLink.Lcp.CurrentState = PPP_STATE_REQ_SENT;
        gPppAuthProtocol = PPP_AUTH_NONE;
        Receive(PPP_PROTOCOL_LCP, Packet(PPP_CONFIGURE_REQUEST, 7, c.Options));
        if (c.ReplyCode == 0) {
            EXPECT_TRUE(mSent.empty());
        } else {
            ASSERT_EQ(mSent.size(), 1u);
            EXPECT_EQ(mSent[0].Packet, Packet(c.ReplyCode, 7, c.ReplyOptions));
        }
        EXPECT_EQ(gPppAuthProtocol, c.AuthAfter);
        EXPECT_EQ(mLink.Lcp.CurrentState, c.StateAfter);
    }
}

TEST_F(PppLinkTest, TheLcpStateTableMovesAndAnswers)
{
    struct CASE {
        const char* What;
        UINT8 State;
        BYTES Packet;
        UINT8 StateAfter;
        std::vector<UINT8> SentCodes;
    };
    const CASE cases[] = {
        {"Ack in Req-Sent", PPP_STATE_REQ_SENT, Packet(PPP_CONFIGURE_ACK, 1, {}), PPP_STATE_ACK_RCVD, {}},
        {"Ack in Ack-Sent opens", PPP_STATE_ACK_SENT, Packet(PPP_CONFIGURE_ACK, 1, {}), PPP_STATE_OPENED, {}},
        {"Nak of our MRU in Req-Sent",
         PPP_STATE_REQ_SENT,
         Packet(PPP_CONFIGURE_NAK, 1, {1, 4, 5, 0}),
         PPP_STATE_REQ_SENT,
         {}},
        {"Nak of our MRU in Ack-Sent resends",
         PPP_STATE_ACK_SENT,
         Packet(PPP_CONFIGURE_NAK, 1, {1, 4, 5, 0}),
         PPP_STATE_ACK_SENT,
         {PPP_CONFIGURE_REQUEST}},
        {"Reject in Ack-Rcvd resends",
         PPP_STATE_ACK_RCVD,
         Packet(PPP_CONFIGURE_REJECT, 1, {1, 4, 5, 0}),
         PPP_STATE_REQ_SENT,
         {PPP_CONFIGURE_REQUEST}},
        {"Code-Reject in Opened terminates",
         PPP_STATE_OPENED,
         Packet(PPP_CODE_REJECT, 1, {9, 9, 0, 4}),
         PPP_STATE_STOPPING,
         {PPP_TERMINATE_REQUEST}},
        {"Code-Reject in Req-Sent stops",
         PPP_STATE_REQ_SENT,
         Packet(PPP_CODE_REJECT, 1, {9, 9, 0, 4}),
         PPP_STATE_STOPPED,
         {}},
        {"Echo-Reply in Req-Sent",
         PPP_STATE_REQ_SENT,
         Packet(PPP_ECHO_REPLY, 1, {0, 0, 0, 0}),
         PPP_STATE_REQ_SENT,
         {PPP_CODE_REJECT}},
        {"Terminate-Request in Opened",
         PPP_STATE_OPENED,
         Packet(PPP_TERMINATE_REQUEST, 1, {}),
         PPP_STATE_STOPPING,
         {PPP_TERMINATE_ACK}},
        {"Terminate-Ack in Stopping", PPP_STATE_STOPPING, Packet(PPP_TERMINATE_ACK, 1, {}), PPP_STATE_STOPPED, {}},
        {"Configure-Request in Closing is discarded",
         PPP_STATE_CLOSING,
         Packet(PPP_CONFIGURE_REQUEST, 1, {}),
         PPP_STATE_CLOSING,
         {}},
        {"anything in Stopped is dropped",
         PPP_STATE_STOPPED,
         Packet(PPP_CONFIGURE_REQUEST, 1, {}),
         PPP_STATE_STOPPED,
         {}},
        {"an unknown code", PPP_STATE_ACK_SENT, Packet(42, 1, {}), PPP_STATE_ACK_SENT, {PPP_CODE_REJECT}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.What);
        mSent.clear();
        mLink.Lcp.CurrentState = c.State;
        Receive(PPP_PROTOCOL_LCP, c.Packet);
        EXPECT_EQ(mLink.Lcp.CurrentState, c.StateAfter);
        std::vector<UINT8> codes;
        for (const SENT& sent : mSent) {
            codes.push_back(sent.Packet[0]);
        }
        EXPECT_EQ(codes, c.SentCodes);
    }
}

TEST_F(PppLinkTest, EchoesCarryTheRecordsMagicNumberAndNeedRoomForIt)
{
    mLink.Lcp.CurrentState = PPP_STATE_OPENED;
    Receive(PPP_PROTOCOL_LCP, Packet(PPP_ECHO_REQUEST, 5, {9, 9, 9, 9, 0xAB, 0xCD}));
    ASSERT_EQ(mSent.size(), 1u);
    EXPECT_EQ(mSent[0].Packet, Packet(PPP_ECHO_REPLY, 5, {0x44, 0x33, 0x22, 0x11, 0xAB, 0xCD}));

    mSent.clear();
    Receive(PPP_PROTOCOL_LCP, Packet(PPP_ECHO_REQUEST, 6, {9, 9}));
    EXPECT_TRUE(mSent.empty());
}

TEST_F(PppLinkTest, ALengthFieldThatLiesAboutTheFrameIsDroppedAndNothingIsEchoed)
{
    mLink.Lcp.CurrentState = PPP_STATE_OPENED;
    // Claims 200 bytes in a packet of 8: answering would send memory past the frame.
    Receive(PPP_PROTOCOL_LCP, {PPP_TERMINATE_REQUEST, 1, 0, 200, 1, 2, 3, 4});
    Receive(PPP_PROTOCOL_LCP, {PPP_ECHO_REQUEST, 1, 0, 3});
    EXPECT_TRUE(mSent.empty());
    EXPECT_EQ(mLink.Lcp.CurrentState, PPP_STATE_OPENED);
}

TEST_F(PppLinkTest, RejectsAreCutToThePeersMru)
{
    mLink.Lcp.PeerMru = 100;
    Receive(PPP_PROTOCOL_LCP, Packet(42, 3, BYTES(300, 0x5A)));
    ASSERT_EQ(mSent.size(), 1u);
    EXPECT_EQ(mSent[0].Packet.size(), 100u);
    EXPECT_EQ(mSent[0].Packet[0], PPP_CODE_REJECT);

    mSent.clear();
    Receive(0x8057, Packet(1, 9, BYTES(300, 0x5A)));
    ASSERT_EQ(mSent.size(), 1u);
    EXPECT_EQ(mSent[0].Protocol, PPP_PROTOCOL_LCP);
    EXPECT_EQ(mSent[0].Packet.size(), 100u);
    EXPECT_EQ(mSent[0].Packet[0], PPP_PROTOCOL_REJECT);
    EXPECT_EQ(mSent[0].Packet[1], 9);
    EXPECT_EQ(mSent[0].Packet[4], 0x80);
    EXPECT_EQ(mSent[0].Packet[5], 0x57);
}

TEST_F(PppLinkTest, IpcpTakesTheAddressesTheConcentratorAssigns)
{
    StartIpcp(PPP_STATE_REQ_SENT);
    ASSERT_EQ(CheckPppOutput(mLink), EFI_SUCCESS);
    ASSERT_EQ(mSent.size(), 1u);
    EXPECT_EQ(mSent[0].Protocol, PPP_PROTOCOL_IPCP);
    EXPECT_EQ(mSent[0].Packet,
              Packet(PPP_CONFIGURE_REQUEST, 1, {3, 6, 0, 0, 0, 0, 129, 6, 0, 0, 0, 0, 131, 6, 0, 0, 0, 0}));

    // The peer's own address is acked and becomes ours until a Nak assigns one.
    Receive(PPP_PROTOCOL_IPCP, Packet(PPP_CONFIGURE_REQUEST, 4, {3, 6, 10, 0, 0, 1}));
    EXPECT_EQ(mSent.back().Packet, Packet(PPP_CONFIGURE_ACK, 4, {3, 6, 10, 0, 0, 1}));
    EXPECT_EQ(mLink.Ipcp.CurrentState, PPP_STATE_ACK_SENT);

    Receive(PPP_PROTOCOL_IPCP,
            Packet(PPP_CONFIGURE_NAK, 1, {3, 6, 10, 0, 0, 2, 129, 6, 192, 0, 2, 53, 131, 6, 192, 0, 2, 54}));
    EXPECT_EQ(mSent.back().Packet,
              Packet(PPP_CONFIGURE_REQUEST, 2, {3, 6, 10, 0, 0, 2, 129, 6, 192, 0, 2, 53, 131, 6, 192, 0, 2, 54}));

    // A repeated request from the peer does not take back the assigned address.
    Receive(PPP_PROTOCOL_IPCP, Packet(PPP_CONFIGURE_REQUEST, 5, {3, 6, 10, 0, 0, 1}));
    Receive(PPP_PROTOCOL_IPCP, Packet(PPP_CONFIGURE_ACK, 2, {}));
    EXPECT_EQ(mLink.Ipcp.CurrentState, PPP_STATE_OPENED);
    EXPECT_EQ(BYTES(mLink.Ipcp.LocalAddress, mLink.Ipcp.LocalAddress + 4), (BYTES{10, 0, 0, 2}));
    EXPECT_EQ(BYTES(mLink.Ipcp.PrimaryDns, mLink.Ipcp.PrimaryDns + 4), (BYTES{192, 0, 2, 53}));
}

TEST_F(PppLinkTest, IpcpRequestsAndRepliesAreCheckedOptionByOption)
{
    struct CASE {
        const char* What;
        UINT8 State;
        BYTES Packet;
        UINT8 IpcpAfter;
        UINT8 LcpAfter;
        BYTES Reply; // empty: nothing is sent
    };
    const CASE cases[] = {
        {"a zero secondary DNS is rejected alone", PPP_STATE_REQ_SENT,
         Packet(PPP_CONFIGURE_REQUEST, 3, {3, 6, 10, 0, 0, 1, 131, 6, 0, 0, 0, 0}), PPP_STATE_REQ_SENT,
         PPP_STATE_OPENED, Packet(PPP_CONFIGURE_REJECT, 3, {131, 6, 0, 0, 0, 0})},
        {"a zero address is acked", PPP_STATE_REQ_SENT, Packet(PPP_CONFIGURE_REQUEST, 3, {3, 6, 0, 0, 0, 0}),
         PPP_STATE_ACK_SENT, PPP_STATE_OPENED, Packet(PPP_CONFIGURE_ACK, 3, {3, 6, 0, 0, 0, 0})},
        {"an address option of length 0",
         PPP_STATE_REQ_SENT,
         Packet(PPP_CONFIGURE_REQUEST, 3, {3, 0, 10, 0, 0, 1}),
         PPP_STATE_REQ_SENT,
         PPP_STATE_OPENED,
         {}},
        {"a rejected address stops IPCP and LCP",
         PPP_STATE_ACK_SENT,
         Packet(PPP_CONFIGURE_REJECT, 1, {3, 6, 0, 0, 0, 0}),
         PPP_STATE_STOPPED,
         PPP_STATE_STOPPED,
         {}},
        {"a Nak with compression is answered by a Reject", PPP_STATE_REQ_SENT,
         Packet(PPP_CONFIGURE_NAK, 1, {2, 4, 0, 0x2D}), PPP_STATE_REQ_SENT, PPP_STATE_OPENED,
         Packet(PPP_CONFIGURE_REJECT, 1, {2, 4, 0, 0x2D})},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.What);
        mSent.clear();
        StartIpcp(c.State);
        Receive(PPP_PROTOCOL_IPCP, c.Packet);
        EXPECT_EQ(mLink.Ipcp.CurrentState, c.IpcpAfter);
        EXPECT_EQ(mLink.Lcp.CurrentState, c.LcpAfter);
        if (c.Reply.empty()) {
            EXPECT_TRUE(mSent.empty());
        } else {
            ASSERT_EQ(mSent.size(), 1u);
            EXPECT_EQ(mSent[0].Packet, c.Reply);
        }
    }
}

TEST_F(PppLinkTest, ARejectedDnsWishShortensTheNextRequestInsideItsPaddedFrame)
{
    StartIpcp(PPP_STATE_REQ_SENT);
    Receive(PPP_PROTOCOL_IPCP, Packet(PPP_CONFIGURE_REJECT, 1, {131, 6, 0, 0, 0, 0}));
    EXPECT_TRUE(mSent.empty());
    EXPECT_FALSE(mLink.Ipcp.WantSecondaryDns);
    ASSERT_EQ(IpcpSendConfigRequest(mLink), EFI_SUCCESS);
    ASSERT_EQ(mSent.size(), 1u);
    EXPECT_EQ(mSent[0].Packet.size(), 16u);
    EXPECT_EQ(mSent[0].PayloadSize, 22u);
}

TEST_F(PppLinkTest, AuthenticationHandsOverToIpcp)
{
    const UINT8 name[] = {'u', 's', 'e', 'r'};
    const UINT8 password[] = {'p', 'w'};
    ASSERT_TRUE(mLink.Credentials.Set(name, password));

    // A challenge before LCP has opened is not answered.
    Receive(PPP_PROTOCOL_CHAP, Packet(CHAP_CHALLENGE_CODE, 1, {4, 1, 2, 3, 4}));
    EXPECT_TRUE(mSent.empty());

    mLink.Lcp.CurrentState = PPP_STATE_OPENED;
    mLink.Phase = PPP_PHASE_PAP;
    ASSERT_EQ(CheckPppOutput(mLink), EFI_SUCCESS);
    ASSERT_EQ(mSent.size(), 1u);
    EXPECT_EQ(mSent[0].Packet, Packet(PAP_AUTHENTICATE_REQUEST, 1, {4, 'u', 's', 'e', 'r', 2, 'p', 'w'}));
    EXPECT_EQ(mLink.PapState, PAP_STATE_REQUEST_SENT);
    Receive(PPP_PROTOCOL_PAP, Packet(PAP_AUTHENTICATE_ACK, 1, {0}));
    EXPECT_EQ(mLink.Ipcp.CurrentState, PPP_STATE_REQ_SENT);

    Receive(PPP_PROTOCOL_CHAP, Packet(CHAP_CHALLENGE_CODE, 2, {4, 1, 2, 3, 4}));
    ASSERT_EQ(mSent.size(), 2u);
    EXPECT_EQ(mSent[1].Protocol, PPP_PROTOCOL_CHAP);
    EXPECT_EQ(mSent[1].Packet[0], CHAP_RESPONSE);
    Receive(PPP_PROTOCOL_CHAP, Packet(CHAP_SUCCESS, 2, {}));
    EXPECT_EQ(mLink.Ipcp.CurrentState, PPP_STATE_ACK_RCVD);
    Receive(PPP_PROTOCOL_CHAP, Packet(CHAP_FAILURE, 2, {}));
    EXPECT_EQ(mLink.ChapState, CHAP_STATE_FAILED);
}

} // namespace
