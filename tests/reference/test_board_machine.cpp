// The reference board's machine behind its measuring protocols: temperatures that follow the
// load and the fans, fans that follow their duty, curves that survive a reset, and memory
// modules decoded from their SPD data.
#include <gtest/gtest.h>

#include "efi_globals.h"
#include "hardware.h"
#include "reference/board_guid.h"
#include "reference/hardware/board_hardware.h"
#include "reference/hardware/hardware_monitor_chip.h"
#include "reference/sensors/board_sensors.h"
#include "reference/sensors/memory_modules.h"
#include "tests/simulator/simulated_firmware.h"
#include "vendor/board_sensors.h"
#include "vendor/hardware_monitor.h"

namespace {

// Runs the board's sensors and fan control against simulated time: a test programs fan registers
// through the monitor protocol, advances the clock, and reads temperatures, speeds and voltages
// through the sensor protocol. The fixture installs the hardware, then the sensors, and only then
// looks both protocols up. Registers written this way are also checked in the variable that keeps
// them. The start from a damaged register copy and the decoding of memory modules are tested
// without the fixture.
constexpr VIRTUAL_TIME ONE_SECOND = 10000000;
// First register of the CPU fan's block. The HwmFan... values are offsets added to it, and the
// register at the base itself holds the fan's mode.
constexpr UINT8 CPU_FAN = 0x60;

class BoardMachine : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(InstallBoardHardware(), EFI_SUCCESS);
        ASSERT_EQ(InstallBoardSensors(), EFI_SUCCESS);
        void* interface = nullptr;
        ASSERT_EQ(gBS->LocateProtocol(&SENSOR_READ_PROTOCOL_GUID, nullptr, &interface), EFI_SUCCESS);
        mSensors = static_cast<SENSOR_READ_PROTOCOL*>(interface);
        ASSERT_EQ(gBS->LocateProtocol(&VEXA_HWM_ACCESS_PROTOCOL_GUID, nullptr, &interface), EFI_SUCCESS);
        mMonitor = static_cast<VEXA_HWM_ACCESS_PROTOCOL*>(interface);
    }

    // The CPU fan at a fixed duty: the start duty, reached at any temperature.
    void HoldCpuFan(UINT8 duty)
    {
        // With a slope of 0 the duty does not climb as the processor warms up, so the start duty
        // stays in force. A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(mMonitor->Write(0, CPU_FAN + HwmFanStartDuty, duty), EFI_SUCCESS);
        ASSERT_EQ(mMonitor->Write(0, CPU_FAN + HwmFanSlope, 0), EFI_SUCCESS);
        ASSERT_EQ(mMonitor->Write(0, CPU_FAN + HwmFanFullTemp, 0), EFI_SUCCESS);
    }

    // Tenths of a degree: 280 stands for 28.0 degrees.
    INT32 CpuTenths() { return mSensors->ReadTemperature(SensorCpuTemperature); }
    INT32 CpuFan() { return mSensors->ReadFanSpeed(SensorCpuFan); }

    CSimulatedFirmware mFirmware;
    SENSOR_READ_PROTOCOL* mSensors = nullptr;
    VEXA_HWM_ACCESS_PROTOCOL* mMonitor = nullptr;
};

TEST_F(BoardMachine, AStoppedFanLetsTheProcessorHeatUp)
{
    HoldCpuFan(255);
    // Temperature and fan speed follow simulated time, so a new duty shows in the readings only
    // after the clock has moved on.
    mFirmware.Advance(60 * ONE_SECOND);
    const INT32 cooled = CpuTenths();
    EXPECT_GT(CpuFan(), 2000);
    EXPECT_GT(cooled, 280);

    // Below its minimum duty the fan stalls, and the processor runs hotter.
    HoldCpuFan(20);
    mFirmware.Advance(60 * ONE_SECOND);
    EXPECT_EQ(CpuFan(), 0);
    // More than 10 degrees hotter than with the fan at full duty: if that run ended at 350, this
    // one must read above 450.
    EXPECT_GT(CpuTenths(), cooled + 100);
}

TEST_F(BoardMachine, ReadingsDriftButStayBelievable)
{
    // Both start far outside the possible readings, so the first reading replaces them both.
    INT32 lowest = 10000;
    INT32 highest = -10000;
    for (int second = 0; second < 80; ++second) {
        mFirmware.Advance(ONE_SECOND);
        const INT32 reading = CpuTenths();
        lowest = std::min(lowest, reading);
        highest = std::max(highest, reading);
        // In millivolts: the 12 V rail must stay between 11.8 V and 12.3 V at every step, not just
        // at the end.
        EXPECT_GT(mSensors->ReadVoltage(Sensor12vRail), 11800);
        EXPECT_LT(mSensors->ReadVoltage(Sensor12vRail), 12300);
    }
    // The load wanders: the processor's temperature moves by some degrees, within its range.
    EXPECT_GT(highest - lowest, 30);
    // All 80 readings lie between 25.0 and 90.0 degrees, while the spread checked above must
    // exceed 3 degrees.
    EXPECT_GT(lowest, 250);
    EXPECT_LT(highest, 900);
    // A channel without a sensor reads as 0.
    EXPECT_EQ(mSensors->ReadFanSpeed(SensorNone), 0);
}

TEST_F(BoardMachine, ProgrammedCurvesOutliveAReset)
{
    ASSERT_EQ(mMonitor->Write(0, CPU_FAN + HwmFanStartTemp, 42), EFI_SUCCESS);
    // No save call comes between the write and this look at the variable: the register write
    // itself must store the copy.
    const auto stored = mFirmware.Variables().Data(HWM_REGISTERS_VARIABLE, REFERENCE_BOARD_VARIABLE_GUID);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 512u);
    // The register number serves directly as the index into the stored bytes.
    EXPECT_EQ((*stored)[CPU_FAN + HwmFanStartTemp], 42);
    UINT8 value = 0;
    ASSERT_EQ(mMonitor->Read(0, CPU_FAN + HwmFanStartTemp, &value), EFI_SUCCESS);
    EXPECT_EQ(value, 42);
}

TEST(BoardMachineStart, ADamagedRegisterCopyGivesTheFirmwaresCurves)
{
    // Built by hand without the fixture, whose SetUp would install the hardware before the damaged
    // copy could be put in place.
    CSimulatedFirmware firmware;
    firmware.Variables().Put(HWM_REGISTERS_VARIABLE, REFERENCE_BOARD_VARIABLE_GUID, EFI_VARIABLE_NV_BS,
                             std::vector<uint8_t>(100, 0xEE));
    ASSERT_EQ(InstallBoardHardware(), EFI_SUCCESS);
    // Register 0x60 is byte 96, which the 100-byte copy does contain. Reading the default and not
    // 0xEE shows that a copy of the wrong size is rejected as a whole.
    EXPECT_EQ(BoardMonitorChip().Register(0, CPU_FAN), HWM_FAN_SLOPE_MODE);
    EXPECT_EQ(BoardMonitorChip().Register(0, CPU_FAN + HwmFanStartTemp), 35);
}

TEST(MemoryModules, DecodedFromTheirSpd)
{
    DIMM_INFO_RECORD record{};
    ASSERT_EQ(DescribeMemoryModule(0, &record), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(record.Manufacturer), u"Korvel");
    EXPECT_EQ(record.SizeMb, 16384u);
    EXPECT_EQ(record.SpeedMhz, 3200u);
    // Slot 0 holds the only module found here; slots 1 and 7 both answer EFI_NOT_FOUND.
    EXPECT_EQ(DescribeMemoryModule(1, &record), EFI_NOT_FOUND);
    EXPECT_EQ(DescribeMemoryModule(7, &record), EFI_NOT_FOUND);

    // A private copy, so that the type byte can be changed without touching the module's own data.
    std::vector<UINT8> spd(MemoryModuleSpd(0).begin(), MemoryModuleSpd(0).end());
    spd[2] = 0x0B; // a DDR3 module
    EXPECT_EQ(DecodeMemoryModule(spd, &record), EFI_UNSUPPORTED);
    EXPECT_EQ(DecodeMemoryModule(std::span<const UINT8>(spd).first(100), &record), EFI_UNSUPPORTED);
}

} // namespace
