// The POST control protocol: lets another driver poll the POST hot keys once, stop the POST
// refresh timer and freeze drive security. Installed when the engine has loaded.
#pragma once

#include "uefi.h"

inline constexpr EFI_GUID ZUL_POST_CONTROL_PROTOCOL_GUID = {
    0x42544F90, 0xB0C2, 0x42F2, {0x88, 0x4D, 0x27, 0x69, 0xAE, 0x65, 0x99, 0xC5}};

struct ZUL_POST_CONTROL_PROTOCOL {
    // Success when setup entry or a boot flow was requested; EFI_NOT_READY otherwise.
    EFI_STATUS(EFIAPI* PollSetupRequest)(UINT8* enterSetup, UINT32* bootFlow);
    EFI_STATUS(EFIAPI* StopPostRefreshTimer)();
    EFI_STATUS(EFIAPI* NotifyHddSecurityDevices)();
};
static_assert(sizeof(ZUL_POST_CONTROL_PROTOCOL) == 3 * sizeof(void*));
