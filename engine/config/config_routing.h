// Addressing another driver's variable through HII config routing.
#pragma once

#include <string>

#include "engine/setup_data/records.h"
#include "uefi.h"

// The GUID, NAME and PATH header of a variable record, PATH being the device path of the driver
// that published the record's package list. EFI_NOT_FOUND when that driver or its path is gone.
[[nodiscard]] EFI_STATUS BuildConfigRequestHeader(const VARIABLE_RECORD& record, std::u16string& header);
