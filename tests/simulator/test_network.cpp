#include "tests/simulator/network_udp4.h"

#include <gtest/gtest.h>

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

} // namespace
