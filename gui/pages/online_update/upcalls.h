// What the online update's pages ask of the flash utility's page, which opens them and defines
// these.
#pragma once

#include "vendor/firmware_update.h"

// The chosen file's lines (model, version, date) for a capsule whose driver was loaded.
void ShowCapsuleFileInfo(const FIRMWARE_UPDATE_PROTOCOL* driver);
