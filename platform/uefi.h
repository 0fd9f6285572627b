// The UEFI interfaces that every module uses. Protocols are in uefi/protocols/, one to a file.
#pragma once

#include "uefi/base.h"
#include "uefi/system_table.h"
