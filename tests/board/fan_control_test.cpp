// Fan settings into tables, tables and drawn curves into the hardware monitor, and the
// reference board's fans answering what was programmed.
#include "board/fan/fan_control.h"
#include "efi_globals.h"
#include "hardware.h"
#include "reference/hardware/hardware_monitor_chip.h"
#include "tests/board/board_fixture.h"
#include "vendor/board_sensors.h"
#include "vendor/hardware_monitor.h"

namespace {

constexpr UINT8 CPU_FAN_CONTROL = 0x60;
constexpr UINT8 CHASSIS_FAN_CONTROL = 0x68;
constexpr VIRTUAL_TIME ONE_SECOND = 10000000;

class CFanControl : public CBoardFixture {
protected:
    void SetUp() override
    {
        CBoardFixture::SetUp();
        StartReferenceMachine();
    }

    UINT8 Monitor(UINT8 bank, UINT8 reg) { return BoardMonitorChip().Register(bank, reg); }

    INT32 FanRpm(UINT16 sensor)
    {
        void* interface = nullptr;
        EXPECT_EQ(gBS->LocateProtocol(&SENSOR_READ_PROTOCOL_GUID, nullptr, &interface), EFI_SUCCESS);
        return static_cast<SENSOR_READ_PROTOCOL*>(interface)->ReadFanSpeed(sensor);
    }

    void PutVariable(const CHAR16* name, const EFI_GUID& guid, std::vector<uint8_t> value)
    {
        mFirmware.Variables().Put(name, guid, EFI_VARIABLE_NV_BS_RT, std::move(value));
    }

    static FAN_CURVE Curve(std::array<UINT32, 5> t, std::array<UINT32, 5> p)
    {
        FAN_CURVE curve{};
        std::copy(t.begin(), t.end(), curve.Temperature);
        std::copy(p.begin(), p.end(), curve.Duty);
        return curve;
    }
};

TEST(FanCurves, NormalisingAndSlopes)
{
    FAN_CURVE curve = {{0, 30, 30, 30, 75}, {}};
    NormalizeFanCurveTemps(&curve, 0);
    EXPECT_EQ(std::vector<UINT32>(curve.Temperature, curve.Temperature + 5), (std::vector<UINT32>{0, 20, 25, 30, 75}));
    FAN_CURVE late = {{0, 10, 20, 90, 95}, {}};
    NormalizeFanCurveTemps(&late, 40);
    EXPECT_EQ(std::vector<UINT32>(late.Temperature, late.Temperature + 5), (std::vector<UINT32>{40, 40, 45, 75, 75}));

    const struct {
        INT32 Duty;
        INT32 Degrees;
        UINT8 Slope;
    } slopes[] = {
        {100, 20, 0x28}, // 5 a degree
        {51, 20, 0x14},  // 2.55: two and four eighths
        {204, 10, 0x7F}, // 20.4 a degree is steeper than the register holds: the steepest
        {50, 0, 0x7F},   // no span
        {-20, 10, 0x00}, // a fall is flat
    };
    for (const auto& s : slopes) {
        EXPECT_EQ(FanSlope(s.Duty, s.Degrees), s.Slope) << s.Duty << " over " << s.Degrees;
    }
    EXPECT_EQ(PercentToDuty(50), 128u);
    EXPECT_EQ(PercentToDuty(10), 26u);
    EXPECT_EQ(PercentToDuty(250), 255u);
    EXPECT_EQ(DutyToPercent(128), 50u);
    EXPECT_EQ(DutyToPercent(255), 100u);
}

TEST_F(CFanControl, LoadsTablesFromTheSettings)
{
    // The chassis fan is a DC fan by the monitor's own finding; its calibration holds for DC.
    PutVariable(FAN_CALIBRATE_DATA_NAME, FAN_CALIBRATE_DATA_GUID, {25, 50});
    PutVariable(FAN_CALIBRATE_FLAG_NAME, BOARD_SETUP_GUID, {0, 0, 0, 0, 1, 0, 0, 0});
    Bytes(Fan)[DaxFanControl] = 0;
    Bytes(Fan)[DaxFanProfile] = 2;
    // A step down larger than the base temperature stops at 0, not near 255.
    Bytes(FanConfig)[DaxFanConfigDcDecrements] = 200;
    LoadFanSettings();

    const FAN_CURVE_TABLE& cpu = gFanTables[0];
    EXPECT_EQ(cpu.FanId, FAN_ID_CPU);
    EXPECT_EQ(cpu.Profile, FanProfileFullSpeed);
    EXPECT_EQ(cpu.Style, 2u);
    EXPECT_EQ(cpu.MinimumDuty, 51u);
    EXPECT_EQ(cpu.Presets[0].Temperature[0], 30u);
    EXPECT_EQ(cpu.Presets[1].Temperature[0], 25u);
    EXPECT_EQ(cpu.Presets[2].Temperature[0], 40u);
    EXPECT_EQ(cpu.Presets[0].Duty[4], 255u);

    const FAN_CURVE_TABLE& chassis = gFanTables[1];
    EXPECT_EQ(chassis.FanId, FAN_ID_CHASSIS);
    EXPECT_EQ(chassis.HasOption, 1);
    EXPECT_EQ(chassis.MinimumDuty, PercentToDuty(50));
    EXPECT_EQ(chassis.Presets[1].Temperature[0], 0u);
    EXPECT_EQ(chassis.Manual.Duty[0], chassis.MinimumDuty);
    EXPECT_EQ(chassis.Manual.Temperature[4], 75u);

    // Other drivers find the tables.
    void* published = nullptr;
    ASSERT_EQ(gBS->LocateProtocol(&VEXA_FAN_PROTOCOL_GUID, nullptr, &published), EFI_SUCCESS);
    EXPECT_EQ(published, gFanTables);
}

TEST_F(CFanControl, FullSpeedReachesTheMonitorAndTheFan)
{
    LoadFanSettings();
    ApplyFanSettings(FAN_ID_CHASSIS, FanProfileFullSpeed, nullptr, FanTypeDc, 0);
    EXPECT_EQ(Monitor(HWM_BANK_FAN_SLOPE, CHASSIS_FAN_CONTROL), 0x80);
    EXPECT_EQ(Monitor(HWM_BANK_FAN_SLOPE, CHASSIS_FAN_CONTROL + HwmFanStartDuty), 0xFF);
    EXPECT_EQ(Bytes(Fan)[DAX_FAN_BLOCK_SIZE + DaxFanControl], 0);

    // The fan spins up to its full speed within some seconds.
    mFirmware.Advance(10 * ONE_SECOND);
    EXPECT_GT(FanRpm(SensorChassisFan), 1400);
}

TEST_F(CFanControl, ADrawnCurveIsProgrammedAndStored)
{
    LoadFanSettings();
    const UINT32 minimum = gFanTables[0].MinimumDuty;
    // P1 below the minimum duty, P3 above full: stored as the minimum's percent and 100.
    const FAN_CURVE curve = Curve({0, 40, 55, 70, 75}, {minimum, 20, 150, 255, 255});
    ApplyFanSettings(FAN_ID_CPU, FanProfileManual, &curve, FanTypeCpuPwmTwoSlopes, 0);

    const UINT8* block = Bytes(Fan);
    EXPECT_EQ(block[DaxFanControl], 3);
    EXPECT_EQ(block[DaxFanProfile], 3);
    EXPECT_EQ(block[DaxFanManualT1], 40);
    EXPECT_EQ(block[DaxFanManualT2], 55);
    EXPECT_EQ(block[DaxFanManualT3], 70);
    EXPECT_EQ(block[DaxFanManualP1], DutyToPercent(minimum));
    EXPECT_EQ(block[DaxFanManualP2], DutyToPercent(150));
    EXPECT_EQ(block[DaxFanManualP3], 100);
    EXPECT_EQ(gFanTables[0].Profile, FanProfileManual);
    EXPECT_EQ(gFanTables[0].Manual.Temperature[2], 55u);

    EXPECT_EQ(Monitor(0, CPU_FAN_CONTROL), 0x80);
    EXPECT_EQ(Monitor(0, CPU_FAN_CONTROL + HwmFanStartTemp), 40);
    EXPECT_EQ(Monitor(0, CPU_FAN_CONTROL + HwmFanFullTemp), 70);
    EXPECT_EQ(Monitor(0, CPU_FAN_CONTROL + HwmFanStartDuty), 20);
    // The curve flattens after its middle point, which one slope cannot follow: one straight
    // slope from the first to the third point.
    EXPECT_EQ(Monitor(0, CPU_FAN_CONTROL + HwmFanSlope) & 0x7F, FanSlope(235, 30));
    EXPECT_EQ(Monitor(2, HwmSecondSlopeTemp), 55);
    EXPECT_EQ(Monitor(2, HwmSecondSlopeDelta), 0x80);
    // Latched: the fan's latch bit is set and the update pulse is over.
    EXPECT_EQ(Monitor(0, HWM_FAN_LATCH_BASE + 1) & HWM_LATCH_BIT, HWM_LATCH_BIT);
    EXPECT_EQ(Monitor(0, HWM_UPDATE_REGISTER) & HWM_LATCH_BIT, 0);
}

TEST_F(CFanControl, PointsAtOneTemperatureGiveTheSteepestSlope)
{
    LoadFanSettings();
    const FAN_CURVE curve = Curve({0, 50, 50, 50, 75}, {51, 100, 150, 200, 255});
    ApplyFanSettings(FAN_ID_CPU, FanProfileManual, &curve, FanTypePwm, 0);
    EXPECT_EQ(Monitor(0, CPU_FAN_CONTROL + HwmFanSlope) & 0x7F, 0x7F);
    EXPECT_EQ(Monitor(2, HwmSecondSlopeDelta), 0x80);
}

TEST_F(CFanControl, TheChassisFanOptionHoldsItOffBelowItsFirstPoint)
{
    LoadFanSettings();
    ApplyFanModePreset(FAN_ID_CHASSIS, FanTypeDc);
    EXPECT_NE(MmioRead32(CHASSIS_FAN_OUTPUT_REGISTER) & CHASSIS_FAN_OUTPUT_BIT, 0u);
    const FAN_CURVE curve = Curve({0, 45, 55, 65, 75}, {153, 160, 190, 230, 255});
    ApplyFanSettings(FAN_ID_CHASSIS, FanProfileManual, &curve, FanTypeDc, 1);
    EXPECT_EQ(Monitor(0, CHASSIS_FAN_CONTROL), 45);
    EXPECT_EQ(Bytes(Fan)[DAX_FAN_BLOCK_SIZE + DaxFanOption], 1);
    EXPECT_EQ(Bytes(Fan)[DAX_FAN_BLOCK_SIZE + DaxFanControl], 2);
    // The machine is still below 45 degrees: the fan stands.
    mFirmware.Advance(5 * ONE_SECOND);
    EXPECT_EQ(FanRpm(SensorChassisFan), 0);

    ApplyFanModePreset(FAN_ID_CHASSIS, FanTypePwm);
    EXPECT_EQ(MmioRead32(CHASSIS_FAN_OUTPUT_REGISTER) & CHASSIS_FAN_OUTPUT_BIT, 0u);
    EXPECT_EQ(gFanTables[1].MinimumDuty, 51u);
}

TEST_F(CFanControl, PresetProfilesProgramThePresetCurve)
{
    LoadFanSettings();
    ApplyFanSettings(FAN_ID_CPU, FanProfileTurbo, nullptr, FanTypeCpuPwmTwoSlopes, 0);
    const FAN_CURVE& turbo = gFanTables[0].Presets[FanProfileTurbo];
    EXPECT_EQ(Bytes(Fan)[DaxFanProfile], FanProfileTurbo);
    EXPECT_EQ(Monitor(0, CPU_FAN_CONTROL + HwmFanStartTemp), turbo.Temperature[0]);
    EXPECT_EQ(Monitor(0, CPU_FAN_CONTROL + HwmFanFullTemp), turbo.Temperature[2]);
    EXPECT_EQ(Monitor(2, HwmSecondSlopeTemp), turbo.Temperature[1]);
    EXPECT_EQ(Monitor(0, CPU_FAN_CONTROL + HwmFanStartDuty), turbo.Duty[0]);
}

TEST_F(CFanControl, WithoutItsSettingsNothingIsWritten)
{
    Shorten(Fan, DAX_FAN_MINIMUM_SIZE - 1);
    LoadFanSettings();
    EXPECT_EQ(gFanTables[0].FanId, 0u);
    const UINT8 before = Monitor(0, CPU_FAN_CONTROL + HwmFanStartDuty);
    ApplyFanSettings(FAN_ID_CPU, FanProfileFullSpeed, nullptr, FanTypePwm, 0);
    EXPECT_EQ(Monitor(0, CPU_FAN_CONTROL + HwmFanStartDuty), before);
}

} // namespace
