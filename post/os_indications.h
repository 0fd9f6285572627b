// The OS-indication handling at driver entry: the default and first handler of
// HOOK_ENGINE_LOADED.
#pragma once

#include "uefi.h"

EFI_STATUS HandleEntryOsIndications();
