// The version and year placeholders of the setup title line and the version line, filled in
// every language of the driver's string package.
#pragma once

#include "uefi.h"

void UpdateFirmwareInfoStrings();
