/*
 * Copies the first working fan table into a plain structure for the dashboard's graph, and
 * rebuilds the working tables on request.
 */
#include "gui/pages/board/dashboard_fans.h"

#include "board/fan/fan_control.h"
#include "gui/pages/board/fan_page.h"

// The copy loop indexes FAN_CURVE by DASHBOARD_FAN_POINTS, so both counts must match.
static_assert(DASHBOARD_FAN_POINTS == FAN_POINTS_PER_CURVE);

DASHBOARD_FAN_CURVES ReadCpuFanCurves()
{
    const FAN_CURVE_TABLE& table = gFanTables[0];
    DASHBOARD_FAN_CURVES curves;
    curves.FanId = table.FanId;
    curves.Profile = FanProfileOfTable(table);
    for (UINT32 profile = 0; profile < DASHBOARD_FAN_PROFILES; ++profile) {
        // Past the presets, profile 3 takes the manual curve and 4 the spare.
        const FAN_CURVE& curve = profile < FAN_PRESET_CURVES ? table.Presets[profile]
                                 : profile == 3              ? table.Manual
                                                             : table.Spare;
        for (UINT32 i = 0; i < DASHBOARD_FAN_POINTS; ++i) {
            curves.Temperature[profile][i] = curve.Temperature[i];
            curves.Duty[profile][i] = curve.Duty[i];
        }
    }
    return curves;
}

void ReloadFanSettings()
{
    LoadFanSettings();
}
