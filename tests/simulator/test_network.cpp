#include "tests/simulator/network_udp4.h"

#include "tests/simulator/network_mnp.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "efi_globals.h"
#include "tests/simulator/simulated_firmware.h"

namespace {

class SimUdp4 : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(gBS->HandleProtocol(net.Device(), &EFI_UDP4_SERVICE_BINDING_PROTOCOL_GUID,
                                      reinterpret_cast<void**>(&binding)),
                  EFI_SUCCESS);
        ASSERT_EQ(binding->CreateChild(binding, &child), EFI_SUCCESS);
        ASSERT_EQ(gBS->HandleProtocol(child, &EFI_UDP4_PROTOCOL_GUID, reinterpret_cast<void**>(&udp)), EFI_SUCCESS);
        ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Flag, &done, &token.Event), EFI_SUCCESS);
        fragment[0] = 'x';
        tx.DataLength = 1;
        tx.FragmentCount = 1;
        tx.FragmentTable[0] = {1, fragment};
        token.Packet.TxData = &tx;
    }

    static void EFIAPI Flag(EFI_EVENT, void* context) { *static_cast<bool*>(context) = true; }

    void Configure()
    {
        EFI_UDP4_CONFIG_DATA config{};
        config.RemoteAddress = {{192, 0, 2, 53}};
        config.RemotePort = 53;
        ASSERT_EQ(udp->Configure(udp, &config), EFI_SUCCESS);
    }

    CSimulatedFirmware fw;
    CSimUdp4Network net;
    EFI_SERVICE_BINDING_PROTOCOL* binding = nullptr;
    EFI_HANDLE child = nullptr;
    EFI_UDP4_PROTOCOL* udp = nullptr;
    EFI_UDP4_COMPLETION_TOKEN token{};
    EFI_UDP4_TRANSMIT_DATA tx{};
    UINT8 fragment[1] = {};
    bool done = false;
};

TEST_F(SimUdp4, AnUnconfiguredChildRefusesTraffic)
{
    EXPECT_EQ(udp->Transmit(udp, &token), EFI_NOT_STARTED);
    EXPECT_EQ(udp->Receive(udp, &token), EFI_NOT_STARTED);
    EXPECT_EQ(udp->Poll(udp), EFI_NOT_STARTED);
    EXPECT_TRUE(net.Sent().empty());
}

TEST_F(SimUdp4, ASendCompletesOnPollAndReachesThePeer)
{
    Configure();
    std::vector<UINT8> seen;
    net.onSend = [&seen](const SIM_DATAGRAM& datagram) { seen = datagram.payload; };
    ASSERT_EQ(udp->Transmit(udp, &token), EFI_SUCCESS);
    EXPECT_FALSE(done);
    ASSERT_EQ(udp->Poll(udp), EFI_SUCCESS);
    EXPECT_TRUE(done);
    EXPECT_EQ(token.Status, EFI_SUCCESS);
    EXPECT_EQ(seen, std::vector<UINT8>{'x'});
}

TEST_F(SimUdp4, TheWrongTplIsAViolation)
{
    Configure();
    CExpectViolation violation("TPL");
    const EFI_TPL old = gBS->RaiseTPL(TPL_NOTIFY);
    EXPECT_NE(udp->Transmit(udp, &token), EFI_SUCCESS);
    gBS->RestoreTPL(old);
}

TEST_F(SimUdp4, DestroyingAChildTwiceIsAViolation)
{
    ASSERT_EQ(binding->DestroyChild(binding, child), EFI_SUCCESS);
    CExpectViolation violation("double destroy");
    EXPECT_EQ(binding->DestroyChild(binding, child), EFI_INVALID_PARAMETER);
}

TEST_F(SimUdp4, DestroyingAChildWithATokenPendingIsAViolation)
{
    Configure();
    ASSERT_EQ(udp->Receive(udp, &token), EFI_SUCCESS);
    CExpectViolation violation("UDP4 DestroyChild with tokens still pending");
    EXPECT_EQ(binding->DestroyChild(binding, child), EFI_SUCCESS);
}

} // namespace

namespace {

constexpr UINT16 PPPOE_DISCOVERY_TYPE = 0x8863;
constexpr UINT16 PPPOE_SESSION_TYPE = 0x8864;

class SimMnp : public testing::Test {
protected:
    void SetUp() override
    {
        EFI_SERVICE_BINDING_PROTOCOL* binding = nullptr;
        ASSERT_EQ(gBS->HandleProtocol(net.Device(), &EFI_MANAGED_NETWORK_SERVICE_BINDING_PROTOCOL_GUID,
                                      reinterpret_cast<void**>(&binding)),
                  EFI_SUCCESS);
        ASSERT_EQ(binding->CreateChild(binding, &child), EFI_SUCCESS);
        ASSERT_EQ(gBS->HandleProtocol(child, &EFI_MANAGED_NETWORK_PROTOCOL_GUID, reinterpret_cast<void**>(&mnp)),
                  EFI_SUCCESS);
        ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Flag, &received, &token.Event), EFI_SUCCESS);
    }

    static void EFIAPI Flag(EFI_EVENT, void* context) { *static_cast<bool*>(context) = true; }

    static std::vector<UINT8> Frame(UINT16 type, UINT8 marker)
    {
        std::vector<UINT8> frame(6, 0xFF);
        frame.insert(frame.end(), {2, 0, 0, 0, 0, 1, UINT8(type >> 8), UINT8(type), marker});
        return frame;
    }

    CSimulatedFirmware fw;
    CSimMnpNetwork net;
    EFI_HANDLE child = nullptr;
    EFI_MANAGED_NETWORK_PROTOCOL* mnp = nullptr;
    EFI_MANAGED_NETWORK_COMPLETION_TOKEN token{};
    bool received = false;
};

TEST_F(SimMnp, OnlyFramesOfTheFilteredTypeReachTheChild)
{
    EFI_MANAGED_NETWORK_CONFIG_DATA config{};
    config.ProtocolTypeFilter = PPPOE_DISCOVERY_TYPE;
    config.EnableUnicastReceive = TRUE;
    config.EnableBroadcastReceive = TRUE;
    ASSERT_EQ(mnp->Configure(mnp, &config), EFI_SUCCESS);
    net.QueueFrame(Frame(PPPOE_SESSION_TYPE, 1));
    net.QueueFrame(Frame(PPPOE_DISCOVERY_TYPE, 2));
    ASSERT_EQ(mnp->Receive(mnp, &token), EFI_SUCCESS);
    ASSERT_EQ(mnp->Poll(mnp), EFI_SUCCESS);
    ASSERT_TRUE(received);
    ASSERT_EQ(token.Status, EFI_SUCCESS);
    const EFI_MANAGED_NETWORK_RECEIVE_DATA& rx = *token.Packet.RxData;
    EXPECT_EQ(rx.ProtocolType, PPPOE_DISCOVERY_TYPE);
    EXPECT_TRUE(rx.BroadcastFlag);
    ASSERT_EQ(rx.DataLength, 1u);
    EXPECT_EQ(static_cast<const UINT8*>(rx.PacketData)[0], 2);
    EXPECT_EQ(net.UnrecycledDeliveries(), 1u);
    ASSERT_EQ(gBS->SignalEvent(rx.RecycleEvent), EFI_SUCCESS);
    EXPECT_EQ(net.UnrecycledDeliveries(), 0u);
}

TEST_F(SimMnp, ASentFrameCarriesTheStationAddressAndALostOneNeverArrives)
{
    EFI_MANAGED_NETWORK_CONFIG_DATA config{};
    ASSERT_EQ(mnp->Configure(mnp, &config), EFI_SUCCESS);
    EFI_MAC_ADDRESS broadcast{};
    std::fill(broadcast.Addr, broadcast.Addr + SIM_MAC_BYTES, 0xFF);
    UINT8 payload[2] = {0x11, 0x09};
    EFI_MANAGED_NETWORK_TRANSMIT_DATA tx{};
    tx.DestinationAddress = &broadcast;
    tx.ProtocolType = PPPOE_DISCOVERY_TYPE;
    tx.DataLength = sizeof(payload);
    tx.FragmentCount = 1;
    tx.FragmentTable[0] = {sizeof(payload), payload};
    token.Packet.TxData = &tx;
    ASSERT_EQ(mnp->Transmit(mnp, &token), EFI_SUCCESS);
    ASSERT_EQ(mnp->Poll(mnp), EFI_SUCCESS);
    ASSERT_EQ(net.Sent().size(), 1u);
    const std::vector<UINT8>& frame = net.Sent()[0];
    ASSERT_EQ(frame.size(), SIM_ETHERNET_HEADER_BYTES + sizeof(payload));
    EXPECT_TRUE(std::equal(frame.begin() + 6, frame.begin() + 12, CSimMnpNetwork::STATION_MAC.begin()));
    EXPECT_EQ(frame[12], 0x88);
    EXPECT_EQ(frame[13], 0x63);

    fw.Faults().FailNth(FAULT_KIND::Packet, 1, EFI_NO_RESPONSE);
    received = false;
    ASSERT_EQ(mnp->Transmit(mnp, &token), EFI_SUCCESS);
    ASSERT_EQ(mnp->Poll(mnp), EFI_SUCCESS);
    EXPECT_TRUE(received);
    EXPECT_EQ(net.Sent().size(), 1u);
}

TEST_F(SimMnp, TrafficBeforeConfigureIsRefused)
{
    EXPECT_EQ(mnp->Receive(mnp, &token), EFI_NOT_STARTED);
    EXPECT_EQ(mnp->Poll(mnp), EFI_NOT_STARTED);
}

} // namespace
