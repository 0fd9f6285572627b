#include "update/online/online_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "efi_globals.h"
#include "tests/simulator/network_dhcp4.h"
#include "tests/simulator/network_mnp.h"
#include "tests/simulator/network_tcp4.h"
#include "tests/simulator/network_udp4.h"
#include "tests/simulator/simulated_firmware.h"
#include "tests/update/pppoe_peer.h"
#include "tests/update/trace_capture.h"
#include "update/net/net_client_install.h"
#include "update/net/net_client_settings.h"

namespace {

using BYTES = std::vector<UINT8>;

constexpr EFI_GUID NETWORK_STACK_GUID = {0xD1405D16, 0x7AFC, 0x4695, {0xBB, 0x12, 0x41, 0x45, 0x9D, 0x36, 0x95, 0xA2}};
constexpr EFI_GUID SETUP_GUID = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
constexpr EFI_GUID ENTER_UPDATE_GUID = {0x96569704, 0xFCF8, 0x4D11, {0x99, 0x72, 0x95, 0xC0, 0xE1, 0xFF, 0x65, 0xB7}};

std::string Release(const char* version, const char* path)
{
    return std::string("<version>\t") + version + "\r\n<release-date>  14/07/2020\r\n<path>" + path + "\n";
}

std::string Reply(const std::string& body, const char* status = "200 OK")
{
    return std::string("HTTP/1.1 ") + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

BYTES DnsAnswer(const BYTES& query)
{
    BYTES reply(query.begin(), query.begin() + 2);
    reply.insert(reply.end(), {0x81, 0x80, 0, 1, 0, 1, 0, 0, 0, 0});
    reply.insert(reply.end(), query.begin() + 12, query.end());
    reply.insert(reply.end(), {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0x0E, 0x10, 0, 4, 198, 51, 100, 7});
    return reply;
}

class OnlineUpdate : public testing::Test {
protected:
    void SetUp() override
    {
        gOnlineUpdate.ConnectionMode = CONNECTION_DHCP;
        dhcp.lease = SIM_DHCP4_LEASE{{192, 0, 2, 20}, {255, 255, 255, 0}, {192, 0, 2, 1}};
        dns.onSend = [this](const SIM_DATAGRAM& sent) { dns.QueueReply(DnsAnswer(sent.payload)); };
    }
    void TearDown() override { (void)TakeClientDownFor(ONLINE_RESULT_SERVICE); }

    void Serve(const std::string& reply)
    {
        tcp.onSend = [this, reply](const BYTES&) { tcp.QueueSegment(BYTES(reply.begin(), reply.end())); };
    }

    std::string Requests() const { return std::string(tcp.SentBytes().begin(), tcp.SentBytes().end()); }

    CSimulatedFirmware fw;
    CTraceCapture trace;
    CSimDhcp4Network dhcp;
    CSimUdp4Network dns;
    CSimTcp4Network tcp;
};

TEST_F(OnlineUpdate, DhcpReachesTheIndexAndOffersTheNewestRelease)
{
    Serve(Reply(Release("5603", "/pub/fw/A5603.zip") + Release("5801", "/pub/fw/B5801.zip") +
                Release("5702", "/pub/fw/C5702.zip")));
    UINT8 result = 0;
    ASSERT_EQ(BringUpNetwork(result), EFI_SUCCESS);
    EXPECT_EQ(result, ONLINE_RESULT_NONE);
    EXPECT_TRUE(gOnlineUpdate.NetworkUp);
    // The lease's resolver is not asked: the configured one is.
    ASSERT_FALSE(dns.Sent().empty());
    EXPECT_EQ(dns.Sent()[0].destination, (std::array<UINT8, 4>{192, 0, 2, 53}));
    EXPECT_EQ(tcp.RemoteAddress(), (std::array<UINT8, 4>{198, 51, 100, 7}));

    EXPECT_EQ(FetchUpdateIndex(), ONLINE_RESULT_NONE);
    EXPECT_EQ(Requests().rfind("GET /pub/VEXA/mb/idx/AM4/private/VORNI-M900K-L.idx HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(std::string(gOnlineUpdate.DownloadPath), "/pub/fw/B5801.zip");
    EXPECT_EQ(gOnlineUpdate.LatestName, u"B5801.zip");
}

TEST_F(OnlineUpdate, TheIndexDecidesTheResult)
{
    struct CASE {
        const char* What;
        std::string Reply;
        UINT8 Result;
    };
    const CASE cases[] = {
        {"the running release is the newest", Reply(Release("5602", "/pub/fw/A5602.zip")), ONLINE_RESULT_UP_TO_DATE},
        {"no release at all", Reply(""), ONLINE_RESULT_UP_TO_DATE},
        {"no index", Reply("gone", "404 Not Found"), ONLINE_RESULT_NOT_FOUND},
        {"a path with a blank", Reply(Release("5801", "/pub/fw x/B5801.zip")), ONLINE_RESULT_NOT_FOUND},
        {"a path longer than the request allows",
         Reply(Release("5801", ("/pub/" + std::string(120, 'a') + "/B5801.zip").c_str())), ONLINE_RESULT_NOT_FOUND},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.What);
        Serve(c.Reply);
        gOnlineUpdate.DownloadPath[0] = 0;
        UINT8 result = 0;
        ASSERT_EQ(BringUpNetwork(result), EFI_SUCCESS);
        EXPECT_EQ(FetchUpdateIndex(), c.Result);
        EXPECT_EQ(gOnlineUpdate.DownloadPath[0], 0);
        EXPECT_TRUE(TakeClientDownFor(ONLINE_RESULT_NOT_FOUND));
        EXPECT_FALSE(gOnlineUpdate.NetworkUp);
    }
}

TEST_F(OnlineUpdate, AFailedBringUpNamesItsPanel)
{
    dhcp.lease.reset();
    UINT8 result = ONLINE_RESULT_NONE;
    EXPECT_EQ(BringUpNetwork(result), EFI_TIMEOUT);
    EXPECT_EQ(result, ONLINE_RESULT_NO_CONNECTION);
    EXPECT_FALSE(gOnlineUpdate.NetworkUp);
}

TEST_F(OnlineUpdate, ASilentResolverIsRetriedOnTheFallbackTwice)
{
    dns.onSend = nullptr;
    UINT8 result = ONLINE_RESULT_NONE;
    EXPECT_EQ(BringUpNetwork(result), EFI_TIMEOUT);
    EXPECT_EQ(result, ONLINE_RESULT_SERVICE);
    EXPECT_EQ(dns.Sent().size(), 3u);
    EXPECT_TRUE(tcp.SentBytes().empty());
}

TEST_F(OnlineUpdate, FixedAddressesReachTheIndexThroughTheTypedResolverAndGateway)
{
    gOnlineUpdate.ConnectionMode = CONNECTION_FIXED;
    const UINT16 octets[ONLINE_OCTET_COUNT] = {192, 0, 2, 10, 255, 255, 255, 0, 192, 0, 2, 1, 198, 51, 100, 53};
    std::copy(std::begin(octets), std::end(octets), gOnlineUpdate.Octets);
    UINT8 result = ONLINE_RESULT_NONE;
    // Without the platform's IPv4 configuration protocol there is no fixed-address road.
    EXPECT_TRUE(EFI_ERROR(BringUpNetwork(result)));
    EXPECT_EQ(result, ONLINE_RESULT_NO_CONNECTION);
    EXPECT_TRUE(dns.Sent().empty());

    static UINT8 configProtocol = 0;
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(
        gBS->InstallProtocolInterface(&handle, &EFI_IP4_CONFIG_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &configProtocol),
        EFI_SUCCESS);
    Serve(Reply(Release("5801", "/pub/fw/B5801.zip")));
    ASSERT_EQ(BringUpNetwork(result), EFI_SUCCESS);
    ASSERT_FALSE(dns.Sent().empty());
    EXPECT_EQ(dns.Sent()[0].destination, (std::array<UINT8, 4>{198, 51, 100, 53}));
    EXPECT_GE(dns.RoutesAdded(), 1u) << "the typed gateway";
    EXPECT_EQ(FetchUpdateIndex(), ONLINE_RESULT_NONE);

    // A failure is "Connection Failed." and no more: the fixed-address caller reports it.
    (void)TakeClientDownFor(ONLINE_RESULT_SERVICE);
    dns.onSend = nullptr;
    EXPECT_EQ(BringUpNetwork(result), EFI_TIMEOUT);
    EXPECT_EQ(result, ONLINE_RESULT_NO_CONNECTION);
}

TEST_F(OnlineUpdate, PppoeTakesItsAddressAndResolverFromTheSessionAndForgetsThePassword)
{
    CSimMnpNetwork mnp;
    pppoe_peer::CIdleIp4 ip4(mnp.Device());
    pppoe_peer::CConcentrator concentrator(mnp);
    concentrator.auth = pppoe_peer::AUTH::Chap;
    // Typed longer than a login field holds: only the first 40 characters are used.
    const std::u16string account = u"customer-0042@isp.example.net.abcdefghijKLMNOP";
    const std::u16string password = u"s3cr3t-Pa55w0rd-of-forty-characters-xyz!and-more";
    std::copy(account.begin(), account.end(), gOnlineUpdate.Account);
    std::copy(password.begin(), password.end(), gOnlineUpdate.Password);
    gOnlineUpdate.ConnectionMode = CONNECTION_PPPOE;
    Serve(Reply(Release("5801", "/pub/fw/B5801.zip")));

    UINT8 result = ONLINE_RESULT_NONE;
    ASSERT_EQ(BringUpNetwork(result), EFI_SUCCESS);
    EXPECT_EQ(BYTES(gOnlineUpdate.PppoeLocal.Addr, gOnlineUpdate.PppoeLocal.Addr + 4), (BYTES{10, 0, 0, 2}));
    ASSERT_FALSE(dns.Sent().empty());
    EXPECT_EQ(dns.Sent()[0].destination, (std::array<UINT8, 4>{192, 0, 2, 53}));
    EXPECT_EQ(FetchUpdateIndex(), ONLINE_RESULT_NONE);
    // Nothing of the password stays with the front end once the connection stands.
    EXPECT_EQ(gOnlineUpdate.Password[0], 0);
    EXPECT_EQ(gOnlineUpdate.PppoeConfig.Login_Password[0], 0);
    EXPECT_EQ(std::string(gOnlineUpdate.PppoeConfig.Login_Name), std::string(pppoe_peer::LOGIN));

    EXPECT_TRUE(TakeClientDownFor(ONLINE_RESULT_SERVICE));
    EXPECT_EQ(gOnlineUpdate.PppoeSession, nullptr);
    EXPECT_EQ(mnp.Sent().back()[15], PPPOE_CODE_PADT);
}

TEST_F(OnlineUpdate, TheNetworkStackIsSwitchedOnOnlyWhenAskedAndWhollyWritten)
{
    EXPECT_FALSE(EnsureNetworkStackEnabled([] { return true; })); // nothing to read: nothing written

    BYTES setup(459, 0x11);
    setup[442] = 1;
    BYTES stack(8, 0);
    ASSERT_EQ(gRT->SetVariable(u"Setup", &SETUP_GUID, 3, setup.size(), setup.data()), EFI_SUCCESS);
    ASSERT_EQ(gRT->SetVariable(u"NetworkStackVar", &NETWORK_STACK_GUID, 3, stack.size(), stack.data()), EFI_SUCCESS);
    EXPECT_FALSE(EnsureNetworkStackEnabled([] { return false; }));

    bool reset = false;
    try {
        (void)EnsureNetworkStackEnabled([] { return true; });
    } catch (const SIM_RESET&) {
        reset = true;
    }
    ASSERT_TRUE(reset);
    BYTES read(459);
    UINTN size = read.size();
    ASSERT_EQ(gRT->GetVariable(u"Setup", &SETUP_GUID, nullptr, &size, read.data()), EFI_SUCCESS);
    BYTES expected = setup;
    expected[448] = 6;
    EXPECT_EQ(read, expected);
    size = stack.size();
    ASSERT_EQ(gRT->GetVariable(u"NetworkStackVar", &NETWORK_STACK_GUID, nullptr, &size, stack.data()), EFI_SUCCESS);
    EXPECT_EQ(stack[0], 1);
    UINT8 enter = 0;
    size = 1;
    ASSERT_EQ(gRT->GetVariable(u"EnterRynUpdate", &ENTER_UPDATE_GUID, nullptr, &size, &enter), EFI_SUCCESS);
    EXPECT_EQ(enter, 1);
    EXPECT_TRUE(EnsureNetworkStackEnabled(nullptr));
}

} // namespace
