// The older IPv4 configuration protocol that the board puts on every interface of the firmware's
// IPv4 stack: it appears beside the newer protocol, tells when the interface has its address, and
// reports the address, mask and routes in the caller's buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "efi_globals.h"
#include "reference/network/ip4_config.h"
#include "tests/simulator/simulated_firmware.h"
#include "uefi/protocols/ip4_config.h"
#include "uefi/protocols/ip4_config2.h"

namespace {

// An interface of the firmware's stack: its information and the one event it tells of changes.
struct FAKE_INTERFACE {
    EFI_IP4_CONFIG2_PROTOCOL Protocol;
    EFI_IPv4_ADDRESS Station;
    EFI_IPv4_ADDRESS Mask;
    std::vector<EFI_IP4_ROUTE_TABLE> Routes;
    EFI_EVENT Notify;
};

FAKE_INTERFACE* FakeOf(EFI_IP4_CONFIG2_PROTOCOL* self)
{
    return reinterpret_cast<FAKE_INTERFACE*>(self);
}

EFI_STATUS EFIAPI FakeGetData(EFI_IP4_CONFIG2_PROTOCOL* self, EFI_IP4_CONFIG2_DATA_TYPE type, UINTN* size, void* data)
{
    if (type != Ip4Config2DataTypeInterfaceInfo) {
        return EFI_UNSUPPORTED;
    }
    FAKE_INTERFACE* fake = FakeOf(self);
    const UINTN needed = sizeof(EFI_IP4_CONFIG2_INTERFACE_INFO) + fake->Routes.size() * sizeof(EFI_IP4_ROUTE_TABLE);
    if (data == nullptr || *size < needed) {
        *size = needed;
        return EFI_BUFFER_TOO_SMALL;
    }
    auto* info = static_cast<EFI_IP4_CONFIG2_INTERFACE_INFO*>(data);
    *info = {};
    info->StationAddress = fake->Station;
    info->SubnetMask = fake->Mask;
    info->RouteTableSize = UINT32(fake->Routes.size());
    info->RouteTable = reinterpret_cast<EFI_IP4_ROUTE_TABLE*>(info + 1);
    for (size_t i = 0; i < fake->Routes.size(); ++i) {
        info->RouteTable[i] = fake->Routes[i];
    }
    *size = needed;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeRegister(EFI_IP4_CONFIG2_PROTOCOL* self, EFI_IP4_CONFIG2_DATA_TYPE, EFI_EVENT event)
{
    FakeOf(self)->Notify = event;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeUnregister(EFI_IP4_CONFIG2_PROTOCOL* self, EFI_IP4_CONFIG2_DATA_TYPE, EFI_EVENT event)
{
    FAKE_INTERFACE* fake = FakeOf(self);
    if (fake->Notify != event) {
        return EFI_NOT_FOUND;
    }
    fake->Notify = nullptr;
    return EFI_SUCCESS;
}

int gSignals[2];

void EFIAPI CountSignal(EFI_EVENT, void* context)
{
    ++*static_cast<int*>(context);
}

class CIp4ConfigTest : public testing::Test {
protected:
    EFI_HANDLE AddInterface(FAKE_INTERFACE& fake)
    {
        fake.Protocol = {nullptr, FakeGetData, FakeRegister, FakeUnregister};
        EFI_HANDLE handle = nullptr;
        EXPECT_EQ(gBS->InstallProtocolInterface(&handle, &EFI_IP4_CONFIG2_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                &fake.Protocol),
                  EFI_SUCCESS);
        return handle;
    }

    static EFI_IP4_CONFIG_PROTOCOL* OldProtocolOn(EFI_HANDLE handle)
    {
        void* interface = nullptr;
        return EFI_ERROR(gBS->HandleProtocol(handle, &EFI_IP4_CONFIG_PROTOCOL_GUID, &interface))
                   ? nullptr
                   : static_cast<EFI_IP4_CONFIG_PROTOCOL*>(interface);
    }

    static EFI_EVENT Counter(int& count)
    {
        EFI_EVENT event = nullptr;
        EXPECT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountSignal, &count, &event), EFI_SUCCESS);
        return event;
    }

    CSimulatedFirmware mFirmware;
};

TEST_F(CIp4ConfigTest, EveryInterfaceGetsTheProtocolWhetherItCameBeforeOrAfterTheWatch)
{
    FAKE_INTERFACE early{};
    FAKE_INTERFACE late{};
    const EFI_HANDLE first = AddInterface(early);
    ASSERT_EQ(InstallIp4ConfigProtocols(), EFI_SUCCESS);
    EXPECT_NE(OldProtocolOn(first), nullptr);
    const EFI_HANDLE second = AddInterface(late);
    EXPECT_NE(OldProtocolOn(second), nullptr);
    EXPECT_NE(OldProtocolOn(first), OldProtocolOn(second));

    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    ASSERT_EQ(gBS->LocateHandleBuffer(ByProtocol, &EFI_IP4_CONFIG_PROTOCOL_GUID, nullptr, &count, &handles),
              EFI_SUCCESS);
    EXPECT_EQ(count, 2u) << "one each, however often the watch fires";
    (void)gBS->FreePool(handles);
}

TEST_F(CIp4ConfigTest, TheRecordIsReadyOnceTheInterfaceHasItsAddress)
{
    FAKE_INTERFACE fake{};
    const EFI_HANDLE handle = AddInterface(fake);
    ASSERT_EQ(InstallIp4ConfigProtocols(), EFI_SUCCESS);
    EFI_IP4_CONFIG_PROTOCOL* config = OldProtocolOn(handle);
    ASSERT_NE(config, nullptr);

    UINTN size = 0;
    EXPECT_EQ(config->GetData(config, &size, nullptr), EFI_NOT_STARTED);
    EXPECT_EQ(config->Stop(config), EFI_NOT_STARTED);
    EXPECT_EQ(config->Start(config, nullptr, nullptr), EFI_INVALID_PARAMETER);

    gSignals[0] = gSignals[1] = 0;
    EFI_EVENT done = Counter(gSignals[0]);
    EFI_EVENT reconfigured = Counter(gSignals[1]);
    ASSERT_EQ(config->Start(config, done, reconfigured), EFI_SUCCESS);
    EXPECT_EQ(config->Start(config, done, reconfigured), EFI_ALREADY_STARTED);
    EXPECT_EQ(gSignals[0], 0) << "no address yet";
    EXPECT_EQ(config->GetData(config, &size, nullptr), EFI_NOT_READY);

    // The interface settles on 192.0.2.30/24 with a default route.
    fake.Station = {{192, 0, 2, 30}};
    fake.Mask = {{255, 255, 255, 0}};
    fake.Routes = {{{{192, 0, 2, 0}}, {{255, 255, 255, 0}}, {{0, 0, 0, 0}}},
                   {{{0, 0, 0, 0}}, {{0, 0, 0, 0}}, {{192, 0, 2, 1}}}};
    ASSERT_NE(fake.Notify, nullptr);
    ASSERT_EQ(gBS->SignalEvent(fake.Notify), EFI_SUCCESS);
    EXPECT_EQ(gSignals[0], 1);
    EXPECT_EQ(gSignals[1], 0);

    const UINTN needed = sizeof(EFI_IP4_IPCONFIG_DATA) + 2 * sizeof(EFI_IP4_ROUTE_TABLE);
    size = sizeof(EFI_IP4_IPCONFIG_DATA);
    std::vector<UINT8> buffer(needed + 8, 0xAA);
    auto* record = reinterpret_cast<EFI_IP4_IPCONFIG_DATA*>(buffer.data());
    EXPECT_EQ(config->GetData(config, &size, record), EFI_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(buffer[0], 0xAA) << "nothing is written into a buffer too small";
    ASSERT_EQ(config->GetData(config, &size, record), EFI_SUCCESS);
    EXPECT_EQ(std::memcmp(record->StationAddress.Addr, fake.Station.Addr, 4), 0);
    EXPECT_EQ(std::memcmp(record->SubnetMask.Addr, fake.Mask.Addr, 4), 0);
    ASSERT_EQ(record->RouteTableSize, 2u);
    EXPECT_EQ(reinterpret_cast<UINT8*>(record->RouteTable), buffer.data() + sizeof(EFI_IP4_IPCONFIG_DATA));
    EXPECT_EQ(record->RouteTable[1].GatewayAddress.Addr[3], 1);
    EXPECT_EQ(buffer[needed], 0xAA) << "nothing past the record and its routes";

    // A new address later is a reconfiguration.
    fake.Station = {{192, 0, 2, 31}};
    ASSERT_EQ(gBS->SignalEvent(fake.Notify), EFI_SUCCESS);
    EXPECT_EQ(gSignals[0], 1);
    EXPECT_EQ(gSignals[1], 1);

    EXPECT_EQ(config->Stop(config), EFI_SUCCESS);
    EXPECT_EQ(fake.Notify, nullptr) << "the interface no longer tells the protocol";
    EXPECT_EQ(config->GetData(config, &size, record), EFI_NOT_STARTED);
    (void)gBS->CloseEvent(done);
    (void)gBS->CloseEvent(reconfigured);
}

} // namespace
