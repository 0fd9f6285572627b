#include "update/net/dhcp_cable.h"

#include <gtest/gtest.h>

#include <vector>

#include "efi_globals.h"
#include "tests/simulator/network_dhcp4.h"
#include "tests/simulator/simulated_firmware.h"
#include "tests/update/trace_capture.h"

// The completion of an exchange that the client stops must not reach a wait that has ended.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=1";
}
#endif

namespace {

using BYTES = std::vector<UINT8>;

BYTES Bytes(const EFI_IPv4_ADDRESS& address)
{
    return BYTES(address.Addr, address.Addr + 4);
}

const SIM_DHCP4_LEASE LEASE = {{192, 0, 2, 20}, {255, 255, 255, 0}, {192, 0, 2, 1}};

class DhcpCable : public testing::Test {
protected:
    void SetUp() override { protocol.ImageHandle = fw.TestImage(); }

    void ExpectUntouched() const
    {
        EXPECT_EQ(result.RouteTable, nullptr);
        EXPECT_EQ(result.RouteTableSize, 0u);
        EXPECT_EQ(Bytes(result.StationAddress), (BYTES{0, 0, 0, 0}));
    }

    CSimulatedFirmware fw;
    CTraceCapture trace;
    CSimDhcp4Network net;
    VEXA_CABLE_PROTOCOL protocol{};
    EFI_IP4_IPCONFIG_DATA result{};
};

TEST_F(DhcpCable, ALeaseGivesAddressMaskAndADefaultRoute)
{
    net.lease = LEASE;
    ASSERT_EQ(CableInit(&protocol, net.Device(), &result), EFI_SUCCESS);
    EXPECT_EQ(Bytes(result.StationAddress), (BYTES{192, 0, 2, 20}));
    EXPECT_EQ(Bytes(result.SubnetMask), (BYTES{255, 255, 255, 0}));
    ASSERT_EQ(result.RouteTableSize, 1u);
    ASSERT_NE(result.RouteTable, nullptr);
    EXPECT_EQ(Bytes(result.RouteTable->SubnetAddress), (BYTES{0, 0, 0, 0}));
    EXPECT_EQ(Bytes(result.RouteTable->SubnetMask), (BYTES{0, 0, 0, 0}));
    EXPECT_EQ(Bytes(result.RouteTable->GatewayAddress), (BYTES{192, 0, 2, 1}));
    EXPECT_EQ(net.RequestedParameters(), (BYTES{1, 3, 6}));
    EXPECT_EQ(net.LiveChildren(), 0u);
    (void)gBS->FreePool(result.RouteTable);
}

TEST_F(DhcpCable, AnAlreadyBoundDeviceAnswersAtOnce)
{
    net.lease = LEASE;
    net.alreadyBound = true;
    const VIRTUAL_TIME start = fw.Now();
    ASSERT_EQ(CableInit(&protocol, net.Device(), &result), EFI_SUCCESS);
    EXPECT_LT(fw.Now() - start, TICKS_PER_SECOND);
    EXPECT_NE(trace.All().find("Cable_Init DHCP already complete!"), std::string::npos);
    EXPECT_EQ(Bytes(result.StationAddress), (BYTES{192, 0, 2, 20}));
    (void)gBS->FreePool(result.RouteTable);
}

TEST_F(DhcpCable, NoServerEndsAfterTheLimitAndLeavesNoChild)
{
    const VIRTUAL_TIME start = fw.Now();
    EXPECT_EQ(CableInit(&protocol, net.Device(), &result), EFI_TIMEOUT);
    const VIRTUAL_TIME waited = fw.Now() - start;
    EXPECT_GE(waited, 11 * TICKS_PER_SECOND);
    EXPECT_LT(waited, 12 * TICKS_PER_SECOND);
    EXPECT_NE(trace.All().find("Cable_Init timeout fail"), std::string::npos);
    EXPECT_EQ(net.LiveChildren(), 0u);
    ExpectUntouched();
}

TEST_F(DhcpCable, AnExchangeWithoutALeaseIsAnError)
{
    net.lease = LEASE;
    net.completesUnbound = true;
    EXPECT_EQ(CableInit(&protocol, net.Device(), &result), EFI_NO_MAPPING);
    EXPECT_EQ(net.LiveChildren(), 0u);
    ExpectUntouched();
}

TEST_F(DhcpCable, MissingArgumentsAreRefusedBeforeAnythingOpens)
{
    EXPECT_EQ(CableInit(&protocol, net.Device(), nullptr), EFI_INVALID_PARAMETER);
    EXPECT_EQ(CableInit(nullptr, net.Device(), &result), EFI_INVALID_PARAMETER);
    EXPECT_EQ(CableInit(&protocol, nullptr, &result), EFI_INVALID_PARAMETER);
    EXPECT_EQ(net.LiveChildren(), 0u);
}

} // namespace
