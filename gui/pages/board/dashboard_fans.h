// The processor fan's working curves for the dashboard's graph, by the profile that programs each.
#pragma once

#include "uefi.h"

constexpr UINT32 DASHBOARD_FAN_PROFILES = 5;
constexpr UINT32 DASHBOARD_FAN_POINTS = 5;

struct DASHBOARD_FAN_CURVES {
    UINT32 FanId = 0;
    UINT32 Profile = 0;
    // Degrees Celsius and duties 0-255, for profiles 0-2 (presets), 3 (manual) and 4.
    UINT32 Temperature[DASHBOARD_FAN_PROFILES][DASHBOARD_FAN_POINTS] = {};
    UINT32 Duty[DASHBOARD_FAN_PROFILES][DASHBOARD_FAN_POINTS] = {};
};

DASHBOARD_FAN_CURVES ReadCpuFanCurves();
// The working fan tables rebuilt from the working settings.
void ReloadFanSettings();
