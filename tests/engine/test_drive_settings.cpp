#include "efi_globals.h"
#include "engine/hooks/drive_settings.h"
#include "tests/simulator/simulated_firmware.h"
#include "vendor/ata_bus.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct SENT {
    ATA_DEVICE_RECORD* device;
    ATA_NON_DATA_COMMAND command;
};
std::vector<SENT> gSent;

EFI_STATUS EFIAPI RecordCommand(ATA_BUS_PROTOCOL*, ATA_DEVICE_RECORD* device, const ATA_NON_DATA_COMMAND* command)
{
    gSent.push_back({device, *command});
    return EFI_DEVICE_ERROR;
}

ATA_DEVICE_RECORD Drive(UINT16 sata, UINT16 features, UINT16 security)
{
    ATA_DEVICE_RECORD device{};
    device.Identify[76] = sata;
    device.Identify[78] = features;
    device.Identify[128] = security;
    return device;
}

TEST(DriveSettings, OnlyUnlockedSecuredSataDrivesThatKeepTheirSettingsAreTold)
{
    CSimulatedFirmware firmware;
    ATA_DEVICE_RECORD drives[] = {
        Drive(0x0100, 0x0040, 0x0002), // unlocked, secured, keeps its settings: told
        Drive(0xFFFF, 0x0040, 0x0002), // not SATA
        Drive(0x0100, 0x0000, 0x0002), // does not keep its settings
        Drive(0x0100, 0x0040, 0x0000), // security off
        Drive(0x0100, 0x0040, 0x0006), // locked
        Drive(0x0100, 0x00C0, 0x0003), // told
    };
    for (size_t i = 0; i + 1 < std::size(drives); ++i) {
        drives[i].Next = &drives[i + 1];
    }
    ATA_BUS_PROTOCOL bus = {&drives[0], RecordCommand};
    ATA_BUS_PROTOCOL emptyBus = {nullptr, RecordCommand};
    firmware.Protocols().Add(nullptr, ATA_BUS_PROTOCOL_GUID, &emptyBus);
    firmware.Protocols().Add(nullptr, ATA_BUS_PROTOCOL_GUID, &bus);

    EXPECT_EQ(DisableDriveSettingsPreservation(), EFI_SUCCESS);
    ASSERT_EQ(gSent.size(), 2u);
    EXPECT_EQ(gSent[0].device, &drives[0]);
    EXPECT_EQ(gSent[1].device, &drives[5]);
    const auto* bytes = reinterpret_cast<const UINT8*>(&gSent[0].command);
    for (size_t i = 0; i < sizeof(ATA_NON_DATA_COMMAND); ++i) {
        const UINT8 expected = i == 12 ? 0x90 : i == 14 ? 6 : i == 23 ? 0xEF : 0;
        EXPECT_EQ(bytes[i], expected) << "byte " << i;
    }
}

TEST(DriveSettings, WithoutAnAtaBusNothingHappens)
{
    CSimulatedFirmware firmware;
    gSent.clear();
    EXPECT_EQ(DisableDriveSettingsPreservation(), EFI_SUCCESS);
    EXPECT_TRUE(gSent.empty());
}

} // namespace
