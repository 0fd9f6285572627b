// The machine behind platform/hardware.h on the host.
#include "tests/simulator/simulated_firmware.h"

#include "efi_globals.h"
#include "hardware.h"

#include <gtest/gtest.h>

namespace {

TEST(SimulatedHardware, CmosKeepsItsBytesAcrossAReset)
{
    std::shared_ptr<CVariableStore> store;
    {
        CSimulatedFirmware fw;
        store = fw.SharedVariables();
        PortWrite8(SIM_EXTENDED_CMOS_INDEX_PORT, 0x84);
        PortWrite8(SIM_EXTENDED_CMOS_DATA_PORT, 0x02);
        PortWrite8(SIM_CMOS_INDEX_PORT, 0x80 | 0x10); // the NMI bit does not select a byte
        PortWrite8(SIM_CMOS_DATA_PORT, 0x33);
        EXPECT_EQ(fw.Hardware().Cmos(0x10), 0x33);
        PortWrite8(SIM_POST_CODE_PORT, 0xA5);
        EXPECT_EQ(fw.Hardware().PostCodes(), std::vector<UINT8>{0xA5});
        EXPECT_THROW(PortWrite8(SIM_RESET_CONTROL_PORT, 0x06), SIM_RESET);
    }
    CSimulatedFirmware again(store);
    PortWrite8(SIM_EXTENDED_CMOS_INDEX_PORT, 0x84);
    EXPECT_EQ(PortRead8(SIM_EXTENDED_CMOS_DATA_PORT), 0x02);
}

TEST(SimulatedHardware, ResetRegisterGivesTheResetKind)
{
    CSimulatedFirmware fw;
    struct CASE {
        UINT8 value;
        EFI_RESET_TYPE type;
    };
    for (CASE c : {CASE{0x06, EfiResetCold}, CASE{0x0E, EfiResetCold}, CASE{0x04, EfiResetWarm}}) {
        try {
            PortWrite8(SIM_RESET_CONTROL_PORT, c.value);
            ADD_FAILURE() << "no reset for " << int(c.value);
        } catch (const SIM_RESET& reset) {
            EXPECT_EQ(reset.type, c.type) << int(c.value);
        }
    }
    PortWrite8(SIM_RESET_CONTROL_PORT, 0x02); // prepares, does not reset
    EXPECT_EQ(PortRead8(SIM_RESET_CONTROL_PORT), 0x02);
}

TEST(SimulatedHardware, TimeStampCounterRunsOnVirtualTime)
{
    CSimulatedFirmware fw;
    const UINT64 first = ReadTimeStampCounter();
    fw.Advance(TICKS_PER_MILLISECOND);
    const UINT64 second = ReadTimeStampCounter();
    EXPECT_GE(second - first, TICKS_PER_MILLISECOND * SIM_TSC_PER_TICK);
    EXPECT_LT(second - first, 2 * TICKS_PER_MILLISECOND * SIM_TSC_PER_TICK);

    fw.Hardware().SetMsr(0x1A0, 0x850089);
    EXPECT_EQ(MsrRead(0x1A0), 0x850089u);
    fw.Hardware().SetPortReader(0x3F8 + 5, [](UINT16, HARDWARE_ACCESS_WIDTH) { return 0x60u; });
    EXPECT_EQ(PortRead8(0x3F8 + 5), 0x60);
    EXPECT_EQ(PortRead8(0x2F8), 0xFF); // nothing answers there
    EXPECT_EQ(CpuidRead(0).Eax, 0x16u);
}

UINT32 EFIAPI OwnMachineRead(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT16, HARDWARE_ACCESS_WIDTH)
{
    return 0x42;
}

TEST(SimulatedHardware, AMachineOfTheTestsOwnTakesThePlace)
{
    CSimulatedFirmware fw;
    VENDOR_HARDWARE_ACCESS_PROTOCOL own{};
    own.Revision = VENDOR_HARDWARE_ACCESS_REVISION;
    own.PortRead = OwnMachineRead;
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &own),
              EFI_SUCCESS);
    EXPECT_FALSE(fw.Hardware().Installed());
    EXPECT_EQ(PortRead8(0x60), 0x42);
}

} // namespace
