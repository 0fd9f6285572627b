// Status-code protocol: progress and error codes reported to the platform.
#pragma once

#include "uefi/base.h"

inline constexpr EFI_GUID EFI_STATUS_CODE_RUNTIME_PROTOCOL_GUID = {
    0xD2B2B828, 0x0826, 0x48A7, {0xB3, 0xDF, 0x98, 0x3C, 0x00, 0x60, 0x24, 0xF0}};

using EFI_STATUS_CODE_TYPE = UINT32;
using EFI_STATUS_CODE_VALUE = UINT32;

struct EFI_STATUS_CODE_DATA;

struct EFI_STATUS_CODE_PROTOCOL {
    EFI_STATUS(EFIAPI* ReportStatusCode)(EFI_STATUS_CODE_TYPE type, EFI_STATUS_CODE_VALUE value, UINT32 instance,
                                         const EFI_GUID* callerId, const EFI_STATUS_CODE_DATA* data);
};
