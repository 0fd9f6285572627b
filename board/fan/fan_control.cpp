#include "board/fan/fan_control.h"

#include <algorithm>
#include <cstring>

#include "board/info/board_info.h"
#include "efi_globals.h"
#include "hardware.h"
#include "vendor/board_variables.h"
#include "vendor/hardware_monitor.h"

namespace {

constexpr UINT32 FAN_TYPES = 2;
constexpr UINT32 CPU_FAN = 0;
constexpr UINT32 CHASSIS_FAN = 1;
constexpr UINT32 CPU_TEMPLATE_STYLE = 2;
constexpr UINT32 MAX_DUTY = 255;
constexpr UINT32 MAX_PERCENT = 100;
constexpr UINT32 MAX_MANUAL_TEMPERATURE = 75;
constexpr UINT32 MAX_REGISTER_TEMPERATURE = 255;
constexpr UINT32 CURVE_TEMPERATURE_GAP = 5;
constexpr UINT8 MAX_SLOPE = 0x7F;
constexpr UINT8 SLOPE_KEEP_BIT = 0x80;
constexpr UINT8 SECOND_SLOPE_ENABLE = 0x80;
constexpr UINT32 SLOPE_FRACTION_BITS = 3;
constexpr INT32 SLOPE_FRACTION_SCALE = 1000;
constexpr INT32 SLOPE_FRACTION_STEP = 125;

constexpr UINT32 PWM_MINIMUM_DUTY = 51;
constexpr UINT32 DC_MINIMUM_DUTY = 153;

// DaxFan's control byte by the type that Apply stores.
constexpr UINT8 CONTROL_NONE = 0;
constexpr UINT8 CONTROL_DC = 2;
constexpr UINT8 CONTROL_PWM = 3;

constexpr FAN_CURVE SPARE_CURVE = {{0, 100, 100, 100, 100}, {255, 255, 255, 255, 255}};

constexpr FAN_CURVE_TABLE Template(UINT32 fanId, UINT32 style, bool hasOption, UINT32 minimumDuty)
{
    FAN_CURVE_TABLE table{};
    table.FanId = fanId;
    table.Style = style;
    table.HasOption = hasOption ? 1 : 0;
    table.Spare = SPARE_CURVE;
    table.MinimumDuty = minimumDuty;
    return table;
}

// By fan (CPU, chassis) and type (PWM, DC).
constexpr FAN_CURVE_TABLE FAN_TYPE_TABLES[FAN_COUNT][FAN_TYPES] = {
    {Template(FAN_ID_CPU, 0, false, PWM_MINIMUM_DUTY), Template(FAN_ID_CPU, 1, false, DC_MINIMUM_DUTY)},
    {Template(FAN_ID_CHASSIS, 0, false, PWM_MINIMUM_DUTY), Template(FAN_ID_CHASSIS, 1, true, DC_MINIMUM_DUTY)},
};

// Where each template's base curve and profile steps lie in DaxFanConfig.
constexpr UINTN BASE_CURVE[FAN_COUNT][FAN_TYPES] = {{DaxFanConfigCpuPwm, DaxFanConfigCpuDc},
                                                    {DaxFanConfigChassisPwm, DaxFanConfigChassisDc}};
constexpr UINTN DECREMENTS[FAN_TYPES] = {DaxFanConfigPwmDecrements, DaxFanConfigDcDecrements};
constexpr UINTN INCREMENTS[FAN_TYPES] = {DaxFanConfigPwmIncrements, DaxFanConfigDcIncrements};

constexpr UINTN HWM_FEATURES_BYTE[FAN_COUNT] = {HwmFeaturesCpuFan, HwmFeaturesChassisFan};

FAN_CURVE_TABLE gTemplates[FAN_COUNT][FAN_TYPES];

struct FAN_CALIBRATION {
    UINT8 Percent[FAN_COUNT];
    bool Present;
    UINT32 Flags[FAN_COUNT];
};

FAN_CALIBRATION ReadCalibration()
{
    FAN_CALIBRATION calibration{};
    UINTN size = sizeof(calibration.Percent);
    calibration.Present = !EFI_ERROR(gRT->GetVariable(FAN_CALIBRATE_DATA_NAME, &FAN_CALIBRATE_DATA_GUID, nullptr, &size,
                                                      calibration.Percent)) &&
                          size == sizeof(calibration.Percent);
    size = sizeof(calibration.Flags);
    if (EFI_ERROR(gRT->GetVariable(FAN_CALIBRATE_FLAG_NAME, &BOARD_SETUP_GUID, nullptr, &size, calibration.Flags)) ||
        size != sizeof(calibration.Flags)) {
        calibration.Flags[CPU_FAN] = 0;
        calibration.Flags[CHASSIS_FAN] = 0;
    }
    return calibration;
}

// The seven feature bytes, or nothing when the monitor's driver left none.
bool ReadHwmFeatures(UINT8 (&features)[SETUP_HWM_FEATURES_SIZE])
{
    UINTN size = sizeof(features);
    std::memset(features, 0, sizeof(features));
    return !EFI_ERROR(gRT->GetVariable(SETUP_HWM_FEATURES_NAME, &BOARD_SETUP_GUID, nullptr, &size, features));
}

UINT8* WorkingFanSettings()
{
    return FindBoardWorkingVariable(DAX_FAN_NAME, BOARD_SETUP_GUID, DAX_FAN_MINIMUM_SIZE);
}

UINT8* FanBlock(UINT8* settings, UINT32 fan)
{
    return settings + fan * DAX_FAN_BLOCK_SIZE;
}

// Type-specific bytes of a fan block lie in pairs: the PWM byte, then the DC byte.
UINT8& TypedByte(UINT8* block, UINTN offset, UINT32 type)
{
    return block[offset + (type == FanTypeDc ? 1 : 0)];
}

UINT8 TypedValue(const UINT8* block, UINTN offset, UINT32 type)
{
    return block[offset + (type == FanTypeDc ? 1 : 0)];
}

UINT32 SaturatedTemperature(INT32 value)
{
    return static_cast<UINT32>(std::clamp<INT32>(value, 0, MAX_REGISTER_TEMPERATURE));
}

void FillPresetCurves(FAN_CURVE_TABLE& table, const UINT8* config, UINT32 fan, UINT32 type)
{
    const UINT8* base = config + BASE_CURVE[fan][type];
    const UINT8* down = config + DECREMENTS[type];
    const UINT8* up = config + INCREMENTS[type];
    for (UINT32 preset = 0; preset < FAN_PRESET_CURVES; ++preset) {
        FAN_CURVE& curve = table.Presets[preset];
        for (UINT32 k = 0; k < FAN_POINTS_PER_CURVE; ++k) {
            const INT32 step = preset == FanProfileSilent ? -INT32(down[k]) : preset == FanProfileTurbo ? up[k] : 0;
            curve.Temperature[k] = SaturatedTemperature(INT32(base[k]) + step);
        }
        for (UINT32 k = 0; k + 1 < FAN_POINTS_PER_CURVE; ++k) {
            curve.Duty[k] = base[FAN_POINTS_PER_CURVE + k];
        }
        curve.Duty[FAN_POINTS_PER_CURVE - 1] = MAX_DUTY;
    }
}

void FillManualCurve(FAN_CURVE_TABLE& table, const UINT8* block, UINT32 type)
{
    FAN_CURVE& curve = table.Manual;
    curve.Temperature[0] = table.ManualStartTemperature;
    curve.Temperature[1] = TypedValue(block, DaxFanManualT1, type);
    curve.Temperature[2] = TypedValue(block, DaxFanManualT2, type);
    curve.Temperature[3] = block[DaxFanManualT3];
    curve.Temperature[4] = MAX_MANUAL_TEMPERATURE;
    curve.Duty[0] = table.MinimumDuty;
    curve.Duty[1] = PercentToDuty(TypedValue(block, DaxFanManualP1, type));
    curve.Duty[2] = PercentToDuty(TypedValue(block, DaxFanManualP2, type));
    curve.Duty[3] = PercentToDuty(block[DaxFanManualP3]);
    curve.Duty[4] = MAX_DUTY;
    NormalizeFanCurveTemps(&curve, curve.Temperature[0]);
}

UINT32 ActiveFanType(const UINT8* block, bool haveFeatures, UINT8 featureByte)
{
    const UINT8 control = block[DaxFanControl];
    if (control == CONTROL_DC) {
        return FanTypeDc;
    }
    if ((control == 0 || control == 1) && haveFeatures && featureByte == 1) {
        return FanTypeDc;
    }
    return FanTypePwm;
}

UINT32 CalibratedMinimumDuty(const FAN_CALIBRATION& calibration, UINT32 fan, UINT32 type)
{
    const UINT32 flag = type == FanTypeDc ? FAN_CALIBRATED_DC : FAN_CALIBRATED_PWM;
    if (calibration.Present && calibration.Flags[fan] == flag) {
        return PercentToDuty(calibration.Percent[fan]);
    }
    return type == FanTypeDc ? DC_MINIMUM_DUTY : PWM_MINIMUM_DUTY;
}

void InstallFanProtocol()
{
    EFI_HANDLE handle = nullptr;
    // Every load publishes the tables again, on a handle of their own; listeners rely on it.
    (void)gBS->InstallProtocolInterface(&handle, &VEXA_FAN_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, gFanTables);
}

// The hardware monitor's fan controller.
class CFanController {
public:
    CFanController(UINT32 hardwareFan)
        : mControl(UINT8(HWM_FAN_BASE + HWM_FAN_STRIDE * (hardwareFan - 1))),
          mSecond(UINT8(HWM_SECOND_SLOPE_STRIDE * (hardwareFan - 1))), mLatch(UINT8(HWM_FAN_LATCH_BASE + hardwareFan))
    {
        void* interface = nullptr;
        if (!EFI_ERROR(gBS->LocateProtocol(&VEXA_HWM_ACCESS_PROTOCOL_GUID, nullptr, &interface))) {
            mMonitor = static_cast<VEXA_HWM_ACCESS_PROTOCOL*>(interface);
        }
    }

    void SetFullSpeed()
    {
        Write(HWM_BANK_FAN_SLOPE, mControl + HwmFanControl, HWM_FAN_SLOPE_MODE);
        Write(HWM_BANK_FAN_SLOPE, mControl + HwmFanStartDuty, MAX_DUTY);
        ClearSecondSlope();
    }

    void ProgramOneSlope(UINT32 t0, UINT32 t1, UINT32 p0)
    {
        Write(HWM_BANK_FAN_SLOPE, mControl + HwmFanControl, HWM_FAN_SLOPE_MODE);
        WriteFirstSlope(t0, t1, p0, FanSlope(INT32(MAX_DUTY - p0), INT32(t1) - INT32(t0)));
        ClearSecondSlope();
        Latch();
    }

    void ProgramTwoSlopes(UINT32 t0, UINT32 t1, UINT32 t2, UINT32 p0, UINT32 p1)
    {
        Write(HWM_BANK_FAN_SECOND_SLOPE, mSecond + HwmSecondSlopeDelta, 0);
        Write(HWM_BANK_FAN_SLOPE, mControl + HwmFanControl, HWM_FAN_SLOPE_MODE);
        const UINT8 first = FanSlope(INT32(p1) - INT32(p0), INT32(t1) - INT32(t0));
        WriteFirstSlope(t0, t2, p0, first);
        const UINT8 second = FanSlope(INT32(MAX_DUTY) - INT32(p1), INT32(t2) - INT32(t1));
        WriteSecondSlope(t1, UINT8(second - first));
        Latch();
    }

    void ProgramManualCurve(UINT32 p3, UINT32 t3, UINT32 p2, UINT32 t2, UINT32 p1, UINT32 t1)
    {
        UINT8 first = t1 < t2 ? FanSlope(INT32(p2) - INT32(p1), INT32(t2) - INT32(t1)) : MAX_SLOPE;
        const UINT8 second = t2 < t3 ? FanSlope(INT32(p3) - INT32(p2), INT32(t3) - INT32(t2)) : MAX_SLOPE;
        UINT8 delta = UINT8(second - first);
        if (second < first && t1 < t3) {
            first = FanSlope(INT32(p3) - INT32(p1), INT32(t3) - INT32(t1));
            delta = 0;
        }
        Write(HWM_BANK_FAN_SECOND_SLOPE, mSecond + HwmSecondSlopeDelta, 0);
        Write(HWM_BANK_FAN_SLOPE, mControl + HwmFanStartTemp, t1);
        Write(HWM_BANK_FAN_SLOPE, mControl + HwmFanFullTemp, t3);
        Write(HWM_BANK_FAN_SLOPE, mControl + HwmFanStartDuty, p1);
        Write(HWM_BANK_FAN_SLOPE, mControl + HwmFanSlope,
              UINT8((Read(HWM_BANK_FAN_SLOPE, mControl + HwmFanSlope) & SLOPE_KEEP_BIT) | first));
        WriteSecondSlope(t2, delta);
        Latch();
    }

    void SetControl(UINT32 value) { Write(HWM_BANK_FAN_SLOPE, mControl + HwmFanControl, value); }

private:
    void WriteFirstSlope(UINT32 t0, UINT32 tFull, UINT32 p0, UINT8 slope)
    {
        Write(HWM_BANK_FAN_SLOPE, mControl + HwmFanStartTemp, t0);
        Write(HWM_BANK_FAN_SLOPE, mControl + HwmFanFullTemp, tFull);
        Write(HWM_BANK_FAN_SLOPE, mControl + HwmFanStartDuty, p0);
        Write(HWM_BANK_FAN_SLOPE, mControl + HwmFanSlope, slope & MAX_SLOPE);
        Write(HWM_BANK_FAN_SLOPE, mControl + HwmFanStepDown, 0);
    }

    void WriteSecondSlope(UINT32 temperature, UINT8 delta)
    {
        Write(HWM_BANK_FAN_SECOND_SLOPE, mSecond + HwmSecondSlopeTemp, temperature);
        Write(HWM_BANK_FAN_SECOND_SLOPE, mSecond + HwmSecondSlopeStep, 0);
        Write(HWM_BANK_FAN_SECOND_SLOPE, mSecond + HwmSecondSlopeDelta, delta | SECOND_SLOPE_ENABLE);
        Write(HWM_BANK_FAN_SECOND_SLOPE, mSecond + HwmSecondSlopeReserved15, 0);
        Write(HWM_BANK_FAN_SECOND_SLOPE, mSecond + HwmSecondSlopeReserved19, 0);
    }

    void ClearSecondSlope()
    {
        Write(HWM_BANK_FAN_SECOND_SLOPE, mSecond + HwmSecondSlopeDelta, 0);
        Write(HWM_BANK_FAN_SECOND_SLOPE, mSecond + HwmSecondSlopeReserved15, 0);
        Write(HWM_BANK_FAN_SECOND_SLOPE, mSecond + HwmSecondSlopeReserved19, 0);
    }

    void Latch()
    {
        SetBits(mLatch, HWM_LATCH_BIT);
        SetBits(HWM_UPDATE_REGISTER, HWM_LATCH_BIT);
        Write(HWM_BANK_FAN_SLOPE, HWM_UPDATE_REGISTER,
              UINT8(Read(HWM_BANK_FAN_SLOPE, HWM_UPDATE_REGISTER) & ~HWM_LATCH_BIT));
    }

    void SetBits(UINT8 reg, UINT8 bits) { Write(HWM_BANK_FAN_SLOPE, reg, UINT8(Read(HWM_BANK_FAN_SLOPE, reg) | bits)); }

    UINT8 Read(UINT8 bank, UINT32 reg)
    {
        UINT8 value = 0;
        if (mMonitor != nullptr) {
            (void)mMonitor->Read(bank, UINT8(reg), &value);
        }
        return value;
    }

    // The monitor's writes report nothing that the caller could act on.
    void Write(UINT8 bank, UINT32 reg, UINT32 value)
    {
        if (mMonitor != nullptr) {
            (void)mMonitor->Write(bank, UINT8(reg), UINT8(value));
        }
    }

    VEXA_HWM_ACCESS_PROTOCOL* mMonitor = nullptr;
    UINT8 mControl;
    UINT8 mSecond;
    UINT8 mLatch;
};

void ProgramFanProfile(UINT32 fan, const FAN_CURVE_TABLE& table, UINT32 profile, UINT8 option)
{
    CFanController controller(fan + 1);
    if (profile < FAN_PRESET_CURVES) {
        const FAN_CURVE& curve = table.Presets[profile];
        if (table.Style == 0) {
            controller.ProgramTwoSlopes(curve.Temperature[0], curve.Temperature[1], curve.Temperature[2], curve.Duty[0],
                                        curve.Duty[1]);
        } else {
            controller.ProgramOneSlope(curve.Temperature[0], curve.Temperature[1], curve.Duty[0]);
        }
        return;
    }
    if (profile == FanProfileManual) {
        const FAN_CURVE& curve = table.Manual;
        controller.ProgramManualCurve(curve.Duty[3], curve.Temperature[3], curve.Duty[2], curve.Temperature[2],
                                      curve.Duty[1], curve.Temperature[1]);
        controller.SetControl(fan == CHASSIS_FAN && option == 1 ? curve.Temperature[1] : HWM_FAN_SLOPE_MODE);
        return;
    }
    if (profile == FanProfileFullSpeed) {
        controller.SetFullSpeed();
    }
}

INT32 FanIndexOf(UINT32 fanId)
{
    return fanId == FAN_ID_CPU ? INT32(CPU_FAN) : fanId == FAN_ID_CHASSIS ? INT32(CHASSIS_FAN) : -1;
}

void SetChassisFanOutput(UINT32 type)
{
    const UINT32 output = MmioRead32(CHASSIS_FAN_OUTPUT_REGISTER);
    if (type == FanTypePwm) {
        MmioWrite32(CHASSIS_FAN_OUTPUT_REGISTER, output & ~CHASSIS_FAN_OUTPUT_BIT);
        return;
    }
    MmioWrite32(CHASSIS_FAN_OUTPUT_REGISTER, output | CHASSIS_FAN_OUTPUT_BIT);
    MmioWrite32(CHASSIS_FAN_PWM_REGISTER, MmioRead32(CHASSIS_FAN_PWM_REGISTER) & ~CHASSIS_FAN_OUTPUT_BIT);
}

// Stores a drawn curve into the fan's DaxFan block, in the units the block keeps.
void StoreManualCurve(UINT8* block, const FAN_CURVE& curve, UINT32 type, UINT32 minimumDuty)
{
    TypedByte(block, DaxFanManualT1, type) = UINT8(std::min(curve.Temperature[1], MAX_MANUAL_TEMPERATURE));
    TypedByte(block, DaxFanManualT2, type) = UINT8(std::min(curve.Temperature[2], MAX_MANUAL_TEMPERATURE));
    block[DaxFanManualT3] = UINT8(std::min(curve.Temperature[3], MAX_MANUAL_TEMPERATURE));
    TypedByte(block, DaxFanManualP1, type) = UINT8(DutyToPercent(std::max(curve.Duty[1], minimumDuty)));
    TypedByte(block, DaxFanManualP2, type) = UINT8(std::min(DutyToPercent(curve.Duty[2]), MAX_PERCENT));
    const UINT32 p3 = DutyToPercent(curve.Duty[3]);
    block[DaxFanManualP3] = UINT8(curve.Duty[3] < minimumDuty || p3 > MAX_PERCENT ? MAX_PERCENT : p3);
}

} // namespace

FAN_CURVE_TABLE gFanTables[FAN_COUNT];

UINT32 PercentToDuty(UINT32 percent)
{
    // percent x 255 / 100 + 0.5, in whole numbers.
    return std::min((percent * MAX_DUTY * 2 + MAX_PERCENT) / (2 * MAX_PERCENT), MAX_DUTY);
}

UINT32 DutyToPercent(UINT32 duty)
{
    return (duty * MAX_PERCENT * 2 + MAX_DUTY) / (2 * MAX_DUTY);
}

UINT8 FanSlope(INT32 duty, INT32 degrees)
{
    if (degrees <= 0) {
        return MAX_SLOPE;
    }
    if (duty <= 0) {
        return 0;
    }
    const INT32 whole = duty / degrees;
    const INT32 eighths = ((duty * SLOPE_FRACTION_SCALE / degrees) % SLOPE_FRACTION_SCALE) / SLOPE_FRACTION_STEP;
    // A rise too steep for seven bits runs the fan at its steepest, never at a wrapped slope.
    return UINT8(std::min<INT32>((whole << SLOPE_FRACTION_BITS) | eighths, MAX_SLOPE));
}

void NormalizeFanCurveTemps(FAN_CURVE* curve, UINT32 firstTemperature)
{
    if (curve == nullptr) {
        return;
    }
    UINT32* t = curve->Temperature;
    t[0] = firstTemperature;
    for (UINT32 k = 1; k < FAN_POINTS_PER_CURVE; ++k) {
        t[k] = std::max(t[k], firstTemperature + CURVE_TEMPERATURE_GAP * (k - 1));
    }
    t[4] = std::min(t[4], MAX_MANUAL_TEMPERATURE);
    t[3] = std::min(t[3], t[4]);
    if (t[2] + CURVE_TEMPERATURE_GAP > t[3]) {
        t[2] = t[3] >= CURVE_TEMPERATURE_GAP ? t[3] - CURVE_TEMPERATURE_GAP : 0;
    }
    if (t[1] + CURVE_TEMPERATURE_GAP > t[2]) {
        t[1] = t[2] >= CURVE_TEMPERATURE_GAP ? t[2] - CURVE_TEMPERATURE_GAP : 0;
    }
}

const FAN_CURVE_TABLE* FanTemplate(UINT32 fanIndex, UINT32 fanType)
{
    if (fanIndex >= FAN_COUNT || fanType >= FAN_TYPES) {
        return nullptr;
    }
    return &gTemplates[fanIndex][fanType];
}

void LoadFanSettings()
{
    const FAN_CALIBRATION calibration = ReadCalibration();
    UINT8* settings = WorkingFanSettings();
    const UINT8* config = FindBoardWorkingVariable(DAX_FAN_CONFIG_NAME, BOARD_SETUP_GUID, DAX_FAN_CONFIG_SIZE);
    UINT8 features[SETUP_HWM_FEATURES_SIZE];
    const bool haveFeatures = ReadHwmFeatures(features);

    gFanTables[CPU_FAN] = {};
    gBoardUiConfig.FanCount = FAN_COUNT;
    for (UINT32 fan = 0; fan < FAN_COUNT; ++fan) {
        for (UINT32 type = 0; type < FAN_TYPES; ++type) {
            gTemplates[fan][type] = FAN_TYPE_TABLES[fan][type];
        }
    }
    // Without the settings or curves the templates keep their constants and the tables stay
    // empty: nothing is made up.
    if (settings != nullptr && config != nullptr) {
        for (UINT32 fan = 0; fan < FAN_COUNT; ++fan) {
            UINT8* block = FanBlock(settings, fan);
            const UINT32 active = ActiveFanType(block, haveFeatures, features[HWM_FEATURES_BYTE[fan]]);
            for (UINT32 type = 0; type < FAN_TYPES; ++type) {
                FAN_CURVE_TABLE& table = gTemplates[fan][type];
                table.Profile =
                    block[DaxFanControl] == CONTROL_NONE ? UINT32(FanProfileFullSpeed) : block[DaxFanProfile];
                if (fan == CPU_FAN) {
                    table.Style = CPU_TEMPLATE_STYLE;
                    table.Option = 0;
                } else {
                    table.Option = type == FanTypeDc ? settings[DAX_FAN_BLOCK_SIZE + DaxFanOption] : 0;
                }
                if (type == active) {
                    table.MinimumDuty = CalibratedMinimumDuty(calibration, fan, type);
                }
                FillPresetCurves(table, config, fan, type);
                FillManualCurve(table, block, type);
            }
            gFanTables[fan] = gTemplates[fan][active];
        }
    }
    InstallFanProtocol();
}

void ApplyFanModePreset(UINT32 fanId, UINT32 fanType)
{
    const UINT32 type = fanType == FanTypeDc ? FanTypeDc : FanTypePwm;
    const INT32 fan = FanIndexOf(fanId);
    if (fan < 0) {
        return;
    }
    if (fan == INT32(CHASSIS_FAN)) {
        SetChassisFanOutput(type);
    }
    gFanTables[fan] = gTemplates[fan][type];
}

void ApplyFanSettings(UINT32 fanId, UINT32 profile, const FAN_CURVE* curve, UINT32 fanType, UINT8 optionByte)
{
    const INT32 index = FanIndexOf(fanId);
    UINT8* settings = WorkingFanSettings();
    if (index < 0 || settings == nullptr) {
        return;
    }
    const UINT32 fan = UINT32(index);
    UINT32 type = fanType;
    if (fan == CPU_FAN && type == FanTypeCpuPwmTwoSlopes) {
        type = FanTypePwm;
        gTemplates[CPU_FAN][FanTypePwm].Style = 0;
    }
    type = type == FanTypeDc ? FanTypeDc : FanTypePwm;
    UINT8* block = FanBlock(settings, fan);
    FAN_CURVE_TABLE& working = gFanTables[fan];
    FAN_CURVE_TABLE& templ = gTemplates[fan][type];
    if (profile != FanProfileFullSpeed) {
        block[DaxFanControl] = type == FanTypePwm ? CONTROL_PWM : CONTROL_DC;
    }
    working.Profile = profile;
    if (profile == FanProfileManual) {
        if (fan == CHASSIS_FAN && type == FanTypeDc) {
            settings[DAX_FAN_BLOCK_SIZE + DaxFanOption] = optionByte;
            working.Option = optionByte;
        }
        if (curve != nullptr) {
            templ.Manual = *curve;
            working.Manual = *curve;
        }
        block[DaxFanProfile] = FanProfileManual;
        StoreManualCurve(block, working.Manual, type, working.MinimumDuty);
    } else if (profile < FAN_PRESET_CURVES) {
        block[DaxFanProfile] = UINT8(profile);
    } else if (profile == FanProfileFullSpeed) {
        block[DaxFanControl] = CONTROL_NONE;
    }
    ProgramFanProfile(fan, templ, profile, fan == CHASSIS_FAN && type == FanTypeDc ? optionByte : 0);
}
