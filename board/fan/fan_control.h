// The board's fan control behind the fan page and the overview: the fan settings of "DaxFan"
// and the curves of "DaxFanConfig" become two working fan tables (CPU fan, chassis fan),
// published to other drivers as VEXA_FAN_PROTOCOL; a fan-type switch copies a template into a
// working table; applying a profile or a drawn curve writes the settings back into the working
// "DaxFan" and programs the hardware monitor's fan controller.
#pragma once

#include <cstddef>

#include "uefi.h"

inline constexpr UINT32 FAN_COUNT = 2;
inline constexpr UINT32 FAN_ID_CPU = 14;     // hardware fan 1
inline constexpr UINT32 FAN_ID_CHASSIS = 15; // hardware fan 2

enum FAN_PROFILE : UINT32 {
    FanProfileStandard = 0,
    FanProfileSilent = 1,
    FanProfileTurbo = 2,
    FanProfileManual = 3,
    FanProfileFullSpeed = 4,
};

enum FAN_TYPE : UINT32 {
    FanTypePwm = 0,
    FanTypeDc = 1,
    FanTypeCpuPwmTwoSlopes = 2, // what the fan page passes for the CPU fan: PWM, two slopes
};

inline constexpr UINT32 FAN_POINTS_PER_CURVE = 5;
inline constexpr UINT32 FAN_PRESET_CURVES = 3;

// Temperatures in degrees Celsius, duties 0-255.
struct FAN_CURVE {
    UINT32 Temperature[FAN_POINTS_PER_CURVE];
    UINT32 Duty[FAN_POINTS_PER_CURVE];
};
static_assert(sizeof(FAN_CURVE) == 40);

struct FAN_CURVE_TABLE {
    UINT32 FanId;
    UINT32 Profile;
    UINT32 Style; // preset curves: 0 two slopes, other values one slope
    UINT8 HasOption;
    UINT8 Option;
    UINT8 Reserved[2];
    FAN_CURVE Presets[FAN_PRESET_CURVES];
    FAN_CURVE Spare;
    FAN_CURVE Manual;
    UINT32 ManualStartTemperature;
    UINT32 MinimumDuty;
};
static_assert(sizeof(FAN_CURVE_TABLE) == 224);
static_assert(offsetof(FAN_CURVE_TABLE, Presets) == 16);
static_assert(offsetof(FAN_CURVE_TABLE, Manual) == 176);
static_assert(offsetof(FAN_CURVE_TABLE, MinimumDuty) == 220);

// The working tables, the CPU fan's first; the interface of VEXA_FAN_PROTOCOL.
extern FAN_CURVE_TABLE gFanTables[FAN_COUNT];

// Rebuilds the templates and working tables from the settings and installs the fan protocol.
void LoadFanSettings();
// The fan page's type switch: the template of that type becomes the fan's working table.
void ApplyFanModePreset(UINT32 fanId, UINT32 fanType);
// The fan page's Apply: stores the settings in the working "DaxFan" and programs the fan.
void ApplyFanSettings(UINT32 fanId, UINT32 profile, const FAN_CURVE* curve, UINT32 fanType, UINT8 optionByte);

// The template of a fan (0 CPU, 1 chassis) and type (0 PWM, 1 DC), for the pages' charts.
const FAN_CURVE_TABLE* FanTemplate(UINT32 fanIndex, UINT32 fanType);

// Duty conversions, rounded to nearest.
UINT32 PercentToDuty(UINT32 percent);
UINT32 DutyToPercent(UINT32 duty);
// The monitor's slope byte for a rise of duty units over degrees: units per degree with three
// fraction bits, at most 0x7F; a span of zero or less, or a fall, gives the steepest or none.
UINT8 FanSlope(INT32 duty, INT32 degrees);
void NormalizeFanCurveTemps(FAN_CURVE* curve, UINT32 firstTemperature);
