// What the form browser needs from the layers above the engine: the POST screen and its refresh
// timer, the firmware strings, the boot options and the graphical front end. Each is defined by
// the module that owns it.
#pragma once

#include <optional>

#include "uefi.h"
#include "vendor/console_control.h"

struct BOOT_OPTION;

// Set while the front end runs; the POST flow's request to enter setup.
extern UINT8 gSetupRunning;
extern UINT8 gEnterSetupRequested;
// The console-control interface the POST screen was set up with; NULL before that.
extern EFI_CONSOLE_CONTROL_PROTOCOL* gConsoleControl;
void InitPostScreen();
void StopScreenRefreshTimer();
const BOOT_OPTION* FindBootOption(UINT16 number);
// The number of the legacy group option whose device-order page is open; nothing when none is.
std::optional<UINT16> CurrentLegacyGroupNumber();
// Parses the formsets (only those of the SendForm handle list while it is set), builds the
// caches and runs the front end until the user leaves it.
EFI_STATUS EnterGraphicalSetup();
