#include "update/net/pppoe_client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "efi_globals.h"
#include "tests/simulator/network_mnp.h"
#include "tests/simulator/network_service_binding.h"
#include "tests/simulator/simulated_firmware.h"
#include "tests/update/pppoe_peer.h"
#include "tests/update/trace_capture.h"
#include "update/net/md5_digest.h"
#include "update/net/ppp_link.h"
#include "update/net/ppp_packet.h"
#include "update/net/pppoe_frame.h"
#include "vendor/pppoe_data.h"

namespace {

using namespace pppoe_peer;

class PppoeClient : public testing::Test {
protected:
    void SetUp() override
    {
        protocol.ImageHandle = fw.TestImage();
        std::strcpy(config.Login_Name, LOGIN);
        std::strcpy(config.Login_Password, PASSWORD);
    }

    EFI_STATUS Connect()
    {
        EFI_STATUS status = PppoeInit(&protocol, net.Device(), &service, &config);
        if (EFI_ERROR(status)) {
            return status;
        }
        status = PppoeDiscovery(&protocol, service);
        if (EFI_ERROR(status)) {
            return status;
        }
        return PppoeSession(&protocol, service, &local, &dns);
    }

    static BYTES Bytes(const EFI_IPv4_ADDRESS& a) { return BYTES(a.Addr, a.Addr + 4); }

    // Lets the session run for a while after Session has returned, as the download does.
    void RunSession(int ticks)
    {
        EFI_MANAGED_NETWORK_PROTOCOL* mnp = static_cast<PPPOE_SERVICE*>(service)->Mnp;
        for (int i = 0; i < ticks; ++i) {
            fw.Advance(TICKS_PER_SECOND / 10);
            (void)mnp->Poll(mnp);
        }
    }

    CSimulatedFirmware fw;
    CTraceCapture trace;
    CSimMnpNetwork net;
    CIdleIp4 ip4{net.Device()};
    CConcentrator peer{net};
    VEXA_PPPOE_PROTOCOL protocol{};
    PPPOE_CONFIG config{};
    void* service = nullptr;
    EFI_IPv4_ADDRESS local{};
    EFI_IPv4_ADDRESS dns{};
};

TEST_F(PppoeClient, EachAuthenticationBringsTheSessionUpWithTheAssignedAddress)
{
    for (const AUTH auth : {AUTH::Pap, AUTH::Chap, AUTH::None}) {
        SCOPED_TRACE(int(auth));
        peer.auth = auth;
        ASSERT_EQ(Connect(), EFI_SUCCESS);
        EXPECT_EQ(Bytes(local), (BYTES{10, 0, 0, 2}));
        EXPECT_EQ(Bytes(dns), (BYTES{192, 0, 2, 53}));

        VEXA_PPPOE_DATA_PROTOCOL* data = nullptr;
        ASSERT_EQ(gBS->LocateProtocol(&VEXA_PPPOE_DATA_PROTOCOL_GUID, nullptr, reinterpret_cast<void**>(&data)),
                  EFI_SUCCESS);
        const auto* bytes = reinterpret_cast<const UINT8*>(data);
        EXPECT_EQ(bytes[0], 1);
        EXPECT_EQ(BYTES(bytes + 7, bytes + 13), BYTES(CONCENTRATOR, CONCENTRATOR + 6));
        EXPECT_EQ(BYTES(bytes + 14, bytes + 22), (BYTES{0x64, 0x88, 0x11, 0, 0x12, 0x34, 0x21, 0x00}));

        ASSERT_EQ(PppoeStop(&protocol, service), EFI_SUCCESS);
        EXPECT_EQ(bytes[0], 0);
        // The PADT ends the session.
        const BYTES& last = net.Sent().back();
        EXPECT_EQ(last[15], PPPOE_CODE_PADT);
    }
}

TEST_F(PppoeClient, ThePasswordNeverReachesTheTraceAsTextOrHex)
{
    for (const AUTH auth : {AUTH::Pap, AUTH::Chap}) {
        peer.auth = auth;
        ASSERT_EQ(Connect(), EFI_SUCCESS);
        ASSERT_EQ(PppoeStop(&protocol, service), EFI_SUCCESS);
    }
    std::string hex;
    for (const char* c = PASSWORD; *c != 0 && hex.size() < 12; ++c) {
        static const char DIGITS[] = "0123456789ABCDEF";
        hex += DIGITS[UINT8(*c) >> 4];
        hex += DIGITS[UINT8(*c) & 0xF];
        hex += ' ';
    }
    const std::string all = trace.All();
    EXPECT_EQ(all.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(all.find(hex), std::string::npos);
    EXPECT_NE(all.find(LOGIN), std::string::npos); // the login name is traced on purpose
}

TEST_F(PppoeClient, AChallengeDuringTheSessionIsAnsweredWithThePassword)
{
    peer.auth = AUTH::Chap;
    ASSERT_EQ(Connect(), EFI_SUCCESS);
    ASSERT_EQ(peer.chapAnswersGood, 1u);
    peer.Rechallenge();
    RunSession(20);
    EXPECT_EQ(peer.chapAnswersGood, 2u);
    EXPECT_EQ(peer.chapAnswersBad, 0u);
    ASSERT_EQ(PppoeStop(&protocol, service), EFI_SUCCESS);
}

TEST_F(PppoeClient, WithoutAuthenticationThePeersIpcpRightBehindLcpIsTaken)
{
    peer.auth = AUTH::None;
    peer.eagerIpcp = true;
    ASSERT_EQ(Connect(), EFI_SUCCESS);
    EXPECT_EQ(Bytes(local), (BYTES{10, 0, 0, 2}));
    ASSERT_EQ(PppoeStop(&protocol, service), EFI_SUCCESS);
}

TEST_F(PppoeClient, APacketOfTheWholeMruIsTakenAndAnswered)
{
    peer.auth = AUTH::None;
    ASSERT_EQ(Connect(), EFI_SUCCESS);
    // An Echo-Request of 1492 bytes: its frame fills the 1500-byte Ethernet payload.
    BYTES echo(PPP_DEFAULT_MRU - 4, 0x5A);
    peer.SendPpp(PPP_PROTOCOL_LCP, 9, 0x77, echo);
    const size_t before = net.Sent().size();
    RunSession(20);
    ASSERT_GT(net.Sent().size(), before);
    const BYTES& reply = net.Sent().back();
    ASSERT_EQ(reply.size(), 14u + 6u + 2u + PPP_DEFAULT_MRU);
    EXPECT_EQ(reply[22], 10); // Echo-Reply
    EXPECT_EQ(reply[23], 0x77);
    EXPECT_EQ(reply.back(), 0x5A);
    ASSERT_EQ(PppoeStop(&protocol, service), EFI_SUCCESS);
}

TEST_F(PppoeClient, FailuresEndEveryWaitWithAnError)
{
    struct CASE {
        const char* What;
        void (*Set)(CConcentrator&);
        EFI_STATUS Expected;
    };
    const CASE cases[] = {
        {"a wrong password with PAP", [](CConcentrator& p) { p.password = "other"; }, EFI_INVALID_PARAMETER},
        {"a wrong password with CHAP",
         [](CConcentrator& p) {
             p.auth = AUTH::Chap;
             p.password = "other";
         },
         EFI_INVALID_PARAMETER},
        {"a peer silent after discovery", [](CConcentrator& p) { p.silentAfterDiscovery = true; }, EFI_TIMEOUT},
        {"a peer lying about its lengths", [](CConcentrator& p) { p.lieAboutLength = true; }, EFI_TIMEOUT},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.What);
        peer.auth = AUTH::Pap;
        peer.password = PASSWORD;
        peer.silentAfterDiscovery = false;
        peer.lieAboutLength = false;
        c.Set(peer);
        const VIRTUAL_TIME start = fw.Now();
        EXPECT_EQ(Connect(), c.Expected);
        EXPECT_LT(fw.Now() - start, 30 * TICKS_PER_SECOND);
        EXPECT_EQ(PppoeStop(&protocol, service), EFI_SUCCESS);
    }
}

TEST_F(PppoeClient, NoConcentratorEndsDiscoveryAfterFiveResends)
{
    net.onSend = nullptr;
    ASSERT_EQ(PppoeInit(&protocol, net.Device(), &service, &config), EFI_SUCCESS);
    const VIRTUAL_TIME start = fw.Now();
    EXPECT_EQ(PppoeDiscovery(&protocol, service), EFI_UNSUPPORTED);
    EXPECT_LT(fw.Now() - start, 4 * TICKS_PER_SECOND);
    EXPECT_EQ(net.Sent().size(), 6u);
    EXPECT_EQ(PppoeServiceFailure(*static_cast<PPPOE_SERVICE*>(service)), PPPOE_FAILURE_DISCOVERY);
    EXPECT_EQ(PppoeStop(&protocol, service), EFI_SUCCESS);
    EXPECT_EQ(net.Sent().size(), 6u); // no PADT outside a session
}

TEST_F(PppoeClient, SessionBeforeDiscoveryAndInitWithoutADeviceAreRefused)
{
    EXPECT_EQ(PppoeInit(&protocol, nullptr, &service, &config), EFI_ABORTED);
    ASSERT_EQ(PppoeInit(&protocol, net.Device(), &service, &config), EFI_SUCCESS);
    EXPECT_EQ(PppoeSession(&protocol, service, &local, &dns), EFI_NOT_READY);
    EXPECT_EQ(PppoeStop(&protocol, service), EFI_SUCCESS);
    EXPECT_TRUE(net.Sent().empty());
}

} // namespace
