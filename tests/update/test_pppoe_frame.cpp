#include "update/net/pppoe_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/update/trace_capture.h"
#include "update/net/ppp_packet.h"

namespace {

using BYTES = std::vector<UINT8>;

constexpr UINT8 OWN[6] = {0x52, 0x54, 0x00, 0x12, 0x34, 0x56};
constexpr UINT8 CONCENTRATOR[6] = {0x02, 0xAC, 0x00, 0x00, 0x00, 0x01};
constexpr UINT8 STRANGER[6] = {0x02, 0xBA, 0xD0, 0x00, 0x00, 0x02};
constexpr UINT8 BROADCAST[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

BYTES Uniq(UINT32 value)
{
    return {UINT8(value), UINT8(value >> 8), UINT8(value >> 16), UINT8(value >> 24)};
}
BYTES Text(const char* text)
{
    return BYTES(text, text + std::strlen(text));
}

struct TAG_FIXTURE {
    UINT16 Type;
    BYTES Value;
};

BYTES Frame(const UINT8 (&from)[6], const UINT8 (&to)[6], UINT8 code, UINT16 session,
            const std::vector<TAG_FIXTURE>& tags)
{
    CPppoeFrameBuilder builder;
    builder.Start(to, from, PPPOE_ETHERTYPE_DISCOVERY, code, session);
    for (const TAG_FIXTURE& tag : tags) {
        EXPECT_TRUE(builder.AddTag(tag.Type, tag.Value));
    }
    return BYTES(builder.Frame().begin(), builder.Frame().end());
}

class PppoeDiscoveryTest : public ::testing::Test {
protected:
    PppoeDiscoveryTest()
    {
        std::memcpy(mDiscovery.OwnAddress, OWN, 6);
        std::memcpy(mDiscovery.ServiceName.Bytes, "BIOS", 4);
        mDiscovery.ServiceName.Length = 4;
        CPppoeFrameBuilder padi;
        BuildPadiFrame(mDiscovery, padi);
        mDiscovery.State = PPPOE_STATE_PADI_SENT;
    }

    PPPOE_DISCOVERY_ACTION Receive(const BYTES& bytes)
    {
        PPPOE_FRAME frame{};
        if (!ReadPppoeFrame(bytes, frame)) {
            return PPPOE_DISCOVERY_ACTION::Drop;
        }
        return ReceivePppoeDiscovery(mDiscovery, frame);
    }

    std::vector<TAG_FIXTURE> OfferTags() const
    {
        return {{PPPOE_TAG_AC_NAME, Text("test-ac")},
                {PPPOE_TAG_SERVICE_NAME, Text("BIOS")},
                {PPPOE_TAG_HOST_UNIQ, Uniq(mDiscovery.HostUniq)},
                {PPPOE_TAG_AC_COOKIE, Text("cookie")}};
    }

    void Offer()
    {
        ASSERT_EQ(Receive(Frame(CONCENTRATOR, OWN, PPPOE_CODE_PADO, 0, OfferTags())), PPPOE_DISCOVERY_ACTION::SendPadr);
        CPppoeFrameBuilder padr;
        BuildPadrFrame(mDiscovery, padr);
    }

    CSimulatedFirmware mFirmware;
    PPPOE_DISCOVERY mDiscovery{};
};

TEST_F(PppoeDiscoveryTest, AGoodExchangeReachesTheSessionStage)
{
    Offer();
    EXPECT_EQ(mDiscovery.State, PPPOE_STATE_PADR_SENT);
    EXPECT_EQ(std::memcmp(mDiscovery.Concentrator, CONCENTRATOR, 6), 0);
    EXPECT_EQ(mDiscovery.AcCookie.Length, 6u);
    const BYTES pads =
        Frame(CONCENTRATOR, OWN, PPPOE_CODE_PADS, 0x1234,
              {{PPPOE_TAG_SERVICE_NAME, Text("BIOS")}, {PPPOE_TAG_HOST_UNIQ, Uniq(mDiscovery.HostUniq)}});
    EXPECT_EQ(Receive(pads), PPPOE_DISCOVERY_ACTION::SessionUp);
    EXPECT_EQ(mDiscovery.SessionId, 0x1234);

    EXPECT_EQ(Receive(Frame(CONCENTRATOR, OWN, PPPOE_CODE_PADT, 0x9999, {})), PPPOE_DISCOVERY_ACTION::Drop);
    EXPECT_EQ(mDiscovery.State, PPPOE_STATE_SESSION);
    EXPECT_EQ(Receive(Frame(STRANGER, OWN, PPPOE_CODE_PADT, 0x1234, {})), PPPOE_DISCOVERY_ACTION::Drop)
        << "a PADT from anyone but the concentrator";
    EXPECT_EQ(Receive(Frame(CONCENTRATOR, OWN, PPPOE_CODE_PADT, 0x1234, {})), PPPOE_DISCOVERY_ACTION::Terminated);
    EXPECT_EQ(mDiscovery.Failure, PPPOE_FAILURE_DISCOVERY);
}

TEST_F(PppoeDiscoveryTest, OffersThatFailTheirChecksAreDroppedWithTheirTraceLine)
{
    const UINT32 uniq = mDiscovery.HostUniq;
    struct CASE {
        const char* What;
        BYTES Frame;
        const char* Trace;
    };
    const std::vector<CASE> cases = {
        {"no Host-Uniq",
         Frame(CONCENTRATOR, OWN, PPPOE_CODE_PADO, 0,
               {{PPPOE_TAG_AC_NAME, Text("ac")}, {PPPOE_TAG_SERVICE_NAME, Text("BIOS")}}),
         "HaveHostUniq = 0\n"},
        {"a 3-byte Host-Uniq",
         Frame(CONCENTRATOR, OWN, PPPOE_CODE_PADO, 0,
               {{PPPOE_TAG_AC_NAME, Text("ac")},
                {PPPOE_TAG_SERVICE_NAME, Text("BIOS")},
                {PPPOE_TAG_HOST_UNIQ, {1, 0, 0}}}),
         "Host-Uniq tag has wrong length: 3\n"},
        {"an earlier Host-Uniq",
         Frame(CONCENTRATOR, OWN, PPPOE_CODE_PADO, 0,
               {{PPPOE_TAG_AC_NAME, Text("ac")},
                {PPPOE_TAG_SERVICE_NAME, Text("BIOS")},
                {PPPOE_TAG_HOST_UNIQ, Uniq(uniq - 1)}}),
         "PPPOEService->PPPOEHostUniq = "},
        {"another service",
         Frame(CONCENTRATOR, OWN, PPPOE_CODE_PADO, 0,
               {{PPPOE_TAG_AC_NAME, Text("ac")},
                {PPPOE_TAG_SERVICE_NAME, Text("BIOSX")},
                {PPPOE_TAG_HOST_UNIQ, Uniq(uniq)}}),
         "CheckPassFlag = 0\n"},
        {"no AC-Name",
         Frame(CONCENTRATOR, OWN, PPPOE_CODE_PADO, 0,
               {{PPPOE_TAG_SERVICE_NAME, Text("BIOS")}, {PPPOE_TAG_HOST_UNIQ, Uniq(uniq)}}),
         "ACName == NULL\n"},
        {"an error tag",
         Frame(CONCENTRATOR, OWN, PPPOE_CODE_PADO, 0,
               {{PPPOE_TAG_AC_NAME, Text("ac")},
                {PPPOE_TAG_SERVICE_NAME, Text("BIOS")},
                {PPPOE_TAG_HOST_UNIQ, Uniq(uniq)},
                {PPPOE_TAG_GENERIC_ERROR, {}}}),
         "ERROR Type\n"},
        {"to broadcast", Frame(CONCENTRATOR, BROADCAST, PPPOE_CODE_PADO, 0, OfferTags()),
         "PADO Destion is broadcast address\n"},
        {"a session id", Frame(CONCENTRATOR, OWN, PPPOE_CODE_PADO, 1, OfferTags()), "PADO with nonzero session id\n"},
        {"a PADS before any offer", Frame(CONCENTRATOR, OWN, PPPOE_CODE_PADS, 1, OfferTags()), "State Error: 1\n"},
        {"a PADT before any session", Frame(CONCENTRATOR, OWN, PPPOE_CODE_PADT, 1, {}), "State Error: 1\n"},
        {"a PADT without a session id", Frame(CONCENTRATOR, OWN, PPPOE_CODE_PADT, 0, {}), "PADT with 0 session id\n"},
    };
    const CTraceCapture trace;
    for (const CASE& c : cases) {
        const size_t mark = trace.All().size();
        EXPECT_EQ(Receive(c.Frame), PPPOE_DISCOVERY_ACTION::Drop) << c.What;
        EXPECT_EQ(mDiscovery.State, PPPOE_STATE_PADI_SENT) << c.What;
        EXPECT_NE(trace.All().find(c.Trace, mark), std::string::npos) << c.What;
    }
}

TEST_F(PppoeDiscoveryTest, APadsFromAnotherSenderOrForAnotherServiceDoesNotOpenASession)
{
    Offer();
    const std::vector<TAG_FIXTURE> good = {{PPPOE_TAG_SERVICE_NAME, Text("BIOS")},
                                           {PPPOE_TAG_HOST_UNIQ, Uniq(mDiscovery.HostUniq)}};
    const CTraceCapture trace;
    EXPECT_EQ(Receive(Frame(STRANGER, OWN, PPPOE_CODE_PADS, 7, good)), PPPOE_DISCOVERY_ACTION::Drop);
    EXPECT_NE(trace.All().find("Packet not from expected server\n"), std::string::npos);
    EXPECT_EQ(mDiscovery.State, PPPOE_STATE_PADR_SENT);

    const std::vector<TAG_FIXTURE> failed = {{PPPOE_TAG_SERVICE_NAME, Text("BIOS")},
                                             {PPPOE_TAG_HOST_UNIQ, Uniq(mDiscovery.HostUniq)},
                                             {PPPOE_TAG_GENERIC_ERROR, Text("%s%s%n")}};
    EXPECT_EQ(Receive(Frame(CONCENTRATOR, OWN, PPPOE_CODE_PADS, 0, failed)), PPPOE_DISCOVERY_ACTION::Drop);
    EXPECT_NE(trace.All().find("ErrorType: Generic-Error"), std::string::npos);
    EXPECT_NE(trace.All().find("ServiceName = BIOS\n"), std::string::npos);

    const std::vector<TAG_FIXTURE> other = {{PPPOE_TAG_SERVICE_NAME, Text("OTHER")},
                                            {PPPOE_TAG_HOST_UNIQ, Uniq(mDiscovery.HostUniq)}};
    EXPECT_EQ(Receive(Frame(CONCENTRATOR, OWN, PPPOE_CODE_PADS, 7, other)),
              PPPOE_DISCOVERY_ACTION::SendPadtAndTerminate);
    EXPECT_EQ(mDiscovery.Failure, PPPOE_FAILURE_DISCOVERY);
}

TEST(PppoeFrame, LengthsAndTagListsAreCheckedBeforeUse)
{
    const CSimulatedFirmware firmware;
    BYTES frame = Frame(CONCENTRATOR, OWN, PPPOE_CODE_PADO, 0, {{PPPOE_TAG_AC_NAME, Text("ac")}});
    PPPOE_FRAME read{};
    ASSERT_TRUE(ReadPppoeFrame(frame, read));
    EXPECT_EQ(read.Payload.size(), 6u);
    EXPECT_TRUE(CheckPppoeTags(read.Payload)) << "the last tag ends at LENGTH without End-Of-List";

    BYTES lying = frame;
    lying[19] = 7; // one byte more than arrived
    EXPECT_FALSE(ReadPppoeFrame(lying, read));
    EXPECT_FALSE(ReadPppoeFrame(BYTES(frame.begin(), frame.begin() + 19), read));
    BYTES version = frame;
    version[14] = 0x12;
    EXPECT_FALSE(ReadPppoeFrame(version, read));

    struct CASE {
        BYTES Tags;
        bool Valid;
    };
    const CASE cases[] = {
        {{}, true},
        {{0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, true}, // End-Of-List of length 0
        {{0x00, 0x00, 0x00, 0x02, 0xAA, 0xBB}, false},            // End-Of-List with a value
        {{0x01, 0x02, 0x00, 0x05, 0xAA}, false},                  // a value past the payload
        {{0x01, 0x02, 0x00}, false},                              // half a tag header
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(CheckPppoeTags(c.Tags), c.Valid);
    }
}

TEST(PppoeFrame, TagsStopBeforeTheOneThatDoesNotFit)
{
    CPppoeFrameBuilder builder;
    builder.Start(BROADCAST, OWN, PPPOE_ETHERTYPE_DISCOVERY, PPPOE_CODE_PADI, 0);
    const BYTES value(1000, 'x');
    EXPECT_TRUE(builder.AddTag(PPPOE_TAG_SERVICE_NAME, value));
    EXPECT_FALSE(builder.AddTag(PPPOE_TAG_AC_COOKIE, BYTES(PPPOE_MAX_TAG_BYTES - 1004 - 3, 'y')));
    EXPECT_TRUE(builder.AddTag(PPPOE_TAG_AC_COOKIE, BYTES(PPPOE_MAX_TAG_BYTES - 1004 - 4, 'y')));
    EXPECT_EQ(builder.Frame().size(), PPPOE_HEADER_SIZE + PPPOE_MAX_TAG_BYTES);
}

TEST(PppoeFrame, SessionFramesMustComeFromTheConcentratorToUs)
{
    const CSimulatedFirmware firmware;
    PPPOE_DISCOVERY discovery{};
    std::memcpy(discovery.OwnAddress, OWN, 6);
    std::memcpy(discovery.Concentrator, CONCENTRATOR, 6);
    discovery.SessionId = 0x22;
    auto frame = [](const UINT8(&from)[6], const UINT8(&to)[6], UINT8 code, UINT16 session) {
        PPPOE_FRAME f{};
        std::memcpy(f.Source, from, 6);
        std::memcpy(f.Destination, to, 6);
        f.Code = code;
        f.SessionId = session;
        return f;
    };
    EXPECT_TRUE(IsOurSessionFrame(discovery, frame(CONCENTRATOR, OWN, 0, 0x22)));
    EXPECT_FALSE(IsOurSessionFrame(discovery, frame(STRANGER, OWN, 0, 0x22)));
    EXPECT_FALSE(IsOurSessionFrame(discovery, frame(CONCENTRATOR, STRANGER, 0, 0x22)));
    EXPECT_FALSE(IsOurSessionFrame(discovery, frame(CONCENTRATOR, OWN, PPPOE_CODE_PADI, 0x22)));
    EXPECT_FALSE(IsOurSessionFrame(discovery, frame(CONCENTRATOR, OWN, 0, 0x23)));
}

TEST(PppoeFrame, TheTraceNeverShowsCredentials)
{
    const CSimulatedFirmware firmware;
    const CTraceCapture trace;
    const char* password = "Secret-Pass-40";
    auto session = [&](UINT16 protocol, UINT8 code) {
        CPppoeFrameBuilder builder;
        builder.Start(CONCENTRATOR, OWN, PPPOE_ETHERTYPE_SESSION, 0, 0x22);
        BYTES ppp = {UINT8(protocol >> 8), UINT8(protocol), code, 1, 0, 0, 4, 'u', 's', 'e', 'r'};
        ppp.push_back(UINT8(std::strlen(password)));
        ppp.insert(ppp.end(), password, password + std::strlen(password));
        ppp[5] = UINT8(ppp.size() - 2);
        EXPECT_TRUE(builder.AddPayload(ppp));
        return BYTES(builder.Frame().begin(), builder.Frame().end());
    };
    TracePppoeFrame("PPPOE_Send_Frame", session(PPP_PROTOCOL_PAP, 1));
    TracePppoeFrame("PPPOE_Send_Frame", session(PPP_PROTOCOL_CHAP, 2));
    TracePppoeFrame("Receive_PPPOE_Frame", session(PPP_PROTOCOL_LCP, PPP_CODE_REJECT));
    TracePppoeFrame("Receive_PPPOE_Frame", session(PPP_PROTOCOL_LCP, PPP_PROTOCOL_REJECT));
    const std::string all = trace.All();
    EXPECT_EQ(all.find("Secret"), std::string::npos);
    EXPECT_EQ(all.find("53 65 63"), std::string::npos) << "nor as hex";
    EXPECT_NE(all.find("PPP protocol=c023 code=1"), std::string::npos);
}

} // namespace
