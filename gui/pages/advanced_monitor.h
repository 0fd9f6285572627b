// The advanced root's hardware monitor: one group of label and value lines each for the processor,
// the memory and the rails, built once under the monitor panel. Values read "N/A" until the board
// tells them.
#pragma once

// Builds the groups under the root's monitor panel; nothing when the panel is missing.
void BuildHardwareMonitorPanel();
// Shows what the board's sensors tell for each value; a value the board cannot tell keeps its text.
void ShowHardwareMonitorValues();
// Reads the sensors again every two seconds while the pages last; the stop ends it.
void StartHardwareMonitorRefresh();
void StopHardwareMonitorRefresh();
