#include "update/net/dns_resolver.h"

#include <gtest/gtest.h>

#include <vector>

#include "efi_globals.h"
#include "tests/simulator/network_udp4.h"
#include "tests/simulator/simulated_firmware.h"
#include "update/net/dns_message.h"
#include "update/net/net_client_settings.h"

namespace {

using BYTES = std::vector<UINT8>;

constexpr EFI_IPv4_ADDRESS RESOLVER = {{192, 0, 2, 53}};
constexpr EFI_IPv4_ADDRESS STATION = {{192, 0, 2, 10}};
constexpr EFI_IPv4_ADDRESS MASK = {{255, 255, 255, 0}};

void Put16(BYTES& out, UINT16 value)
{
    out.push_back(UINT8(value >> 8));
    out.push_back(UINT8(value));
}

BYTES Record(UINT16 type, const BYTES& data)
{
    BYTES record = {0xC0, 0x0C};
    Put16(record, type);
    Put16(record, DNS_CLASS_IN);
    record.insert(record.end(), {0, 0, 0x0E, 0x10});
    Put16(record, UINT16(data.size()));
    record.insert(record.end(), data.begin(), data.end());
    return record;
}

constexpr UINT16 DNS_TYPE_CNAME = 5;

// The resolver's answer to query: a CNAME, then the A record 198.51.100.7.
BYTES Answer(const BYTES& query, UINT16 flags = 0x8180)
{
    BYTES reply(query.begin(), query.begin() + 2);
    Put16(reply, flags);
    Put16(reply, 1);
    Put16(reply, 2);
    Put16(reply, 0);
    Put16(reply, 0);
    reply.insert(reply.end(), query.begin() + 12, query.end());
    const BYTES cname = Record(DNS_TYPE_CNAME, {3, 'w', 'e', 'b', 0xC0, 0x0C});
    reply.insert(reply.end(), cname.begin(), cname.end());
    const BYTES a = Record(DNS_TYPE_A, {198, 51, 100, 7});
    reply.insert(reply.end(), a.begin(), a.end());
    return reply;
}

class DnsResolver : public testing::Test {
protected:
    void SetUp() override
    {
        gNetClientAddresses = {RESOLVER, STATION, {}};
        protocol.ImageHandle = fw.TestImage();
    }

    // One whole attempt as the front end makes it: init, connect, query.
    EFI_STATUS Resolve(const char* host)
    {
        void* object = nullptr;
        EFI_IPv4_ADDRESS mask = MASK;
        EXPECT_EQ(DnsInit(&protocol, &object, &mask), EFI_SUCCESS);
        EFI_STATUS status = DnsConnect(&protocol, net.Device(), nullptr, object);
        if (!EFI_ERROR(status)) {
            status = DnsGetIpByName(&protocol, object, host);
        }
        (void)gBS->FreePool(object);
        return status;
    }

    void AnswerWith(std::function<BYTES(const BYTES&)> reply)
    {
        net.onSend = [this, reply](const SIM_DATAGRAM& sent) { net.QueueReply(reply(sent.payload)); };
    }

    CSimulatedFirmware fw;
    CSimUdp4Network net;
    VEXA_DNS_PROTOCOL protocol{};
};

TEST_F(DnsResolver, FindsTheARecordAfterACnameAndClosesItsChild)
{
    CPoolLeakCheck leaks;
    AnswerWith([](const BYTES& query) { return Answer(query); });

    ASSERT_EQ(Resolve("update.example.com"), EFI_SUCCESS);

    const EFI_IPv4_ADDRESS& remote = gNetClientAddresses.remoteAddress;
    EXPECT_EQ((BYTES{remote.Addr, remote.Addr + 4}), (BYTES{198, 51, 100, 7}));
    ASSERT_EQ(net.Sent().size(), 1u);
    EXPECT_EQ(net.Sent()[0].destinationPort, DNS_PORT);
    EXPECT_EQ(net.Sent()[0].destination, (std::array<UINT8, 4>{192, 0, 2, 53}));
    EXPECT_EQ(net.Sent()[0].sourcePort, CSimUdp4Network::ASSIGNED_PORT);
    EXPECT_EQ(net.LiveChildren(), 0u);
    EXPECT_EQ(net.UnrecycledDeliveries(), 0u);
}

TEST_F(DnsResolver, SilentOrLostEndsAfterTheTimeLimit)
{
    struct CASE {
        const char* name;
        bool dropSend;
    };
    for (const CASE& c : {CASE{"silent resolver", false}, CASE{"lost query", true}}) {
        SCOPED_TRACE(c.name);
        if (c.dropSend) {
            fw.Faults().FailNth(FAULT_KIND::Packet, 1, EFI_NO_RESPONSE);
            AnswerWith([](const BYTES& query) { return Answer(query); });
        } else {
            net.onSend = nullptr;
        }
        const VIRTUAL_TIME start = fw.Now();
        EXPECT_EQ(Resolve("update.example.com"), EFI_TIMEOUT);
        const VIRTUAL_TIME waited = fw.Now() - start;
        EXPECT_GE(waited, 10 * TICKS_PER_SECOND);
        EXPECT_LT(waited, 11 * TICKS_PER_SECOND);
        EXPECT_EQ(net.LiveChildren(), 0u);
    }
}

TEST_F(DnsResolver, AFailedSendIsReported)
{
    fw.Faults().FailNth(FAULT_KIND::Packet, 1, EFI_DEVICE_ERROR);
    EXPECT_EQ(Resolve("update.example.com"), EFI_DEVICE_ERROR);
    EXPECT_EQ(net.LiveChildren(), 0u);
}

TEST_F(DnsResolver, AnUnusableReplyIsAnErrorAndKeepsNoAddress)
{
    struct CASE {
        const char* name;
        std::function<BYTES(const BYTES&)> reply;
    };
    const CASE cases[] = {
        {"wrong id",
         [](const BYTES& query) {
             BYTES reply = Answer(query);
             reply[1] ^= 0xFF;
             return reply;
         }},
        {"no response bit", [](const BYTES& query) { return Answer(query, 0x0180); }},
        {"cut short",
         [](const BYTES& query) {
             const BYTES reply = Answer(query);
             return BYTES(reply.begin(), reply.begin() + 40);
         }},
        {"empty", [](const BYTES&) { return BYTES{}; }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        gNetClientAddresses.remoteAddress = {};
        AnswerWith(c.reply);
        EXPECT_EQ(Resolve("update.example.com"), EFI_PROTOCOL_ERROR);
        EXPECT_EQ(gNetClientAddresses.remoteAddress.Addr[0], 0);
        EXPECT_EQ(net.LiveChildren(), 0u);
        EXPECT_EQ(net.UnrecycledDeliveries(), 0u);
    }
}

TEST_F(DnsResolver, ALateAnswerWithinTheLimitIsTaken)
{
    net.onSend = [this](const SIM_DATAGRAM& sent) { net.QueueReply(Answer(sent.payload), 9 * TICKS_PER_SECOND); };
    EXPECT_EQ(Resolve("update.example.com"), EFI_SUCCESS);
}

TEST_F(DnsResolver, ConnectWithoutADeviceIsRefused)
{
    void* object = nullptr;
    EFI_IPv4_ADDRESS mask = MASK;
    ASSERT_EQ(DnsInit(&protocol, &object, &mask), EFI_SUCCESS);
    EXPECT_EQ(DnsConnect(&protocol, nullptr, nullptr, object), EFI_ABORTED);
    (void)gBS->FreePool(object);
}

} // namespace
