// The fan page: one tab and one curve chart per board fan, the five profiles, the PWM/DC switch, the
// chassis fan's "Fan off" option, Undo, Apply and Exit. A profile, the switch and Apply program the
// hardware monitor at once through the board's fan control; the settings reach NVRAM with the next
// save. F6 opens it from the advanced mode and the dashboard, and so does the dashboard's button.
#pragma once

#include <cstdint>

#include "board/fan/fan_control.h"
#include "gui/framework/page_tree/page_tree.h"
#include "uefi.h"

extern GUI_NODE* gFanPage;

// The chart's plot at 1024 x 768; other screens scale it.
inline constexpr int32_t FAN_CHART_WIDTH = 495;
inline constexpr int32_t FAN_CHART_HEIGHT = 246;

// A fan curve in the pixels of a plot of width x height, in place: temperatures 0-100 to the right,
// duties 0-255 upwards.
void CurveToChart(FAN_CURVE& curve, int32_t width, int32_t height);
// Back from the pixels of a plot of that size.
void ChartToCurve(FAN_CURVE& curve, int32_t width, int32_t height);

// A working table's profile word as the profile the page and the dashboard show: a word that names
// no profile is "Standard".
UINT32 FanProfileOfTable(const FAN_CURVE_TABLE& table);

// F6: on the advanced root or the dashboard only.
EFI_STATUS HotKeyFanPage(UINTN, UINTN, UINTN);
// Rebuilds the page from the working fan tables and shows it.
void OpenFanPage(GUI_NODE_DATA* data, void* event);
void StartFanPage();
void EndFanPage();
