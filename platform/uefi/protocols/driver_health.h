// Driver health protocol: a driver reports whether a controller it manages is healthy and can
// repair one that needs it.
#pragma once

#include "uefi/base.h"

inline constexpr EFI_GUID EFI_DRIVER_HEALTH_PROTOCOL_GUID = {
    0x2A534210, 0x9280, 0x41D8, {0xAE, 0x79, 0xCA, 0xDA, 0x01, 0xA2, 0xB1, 0x27}};

enum EFI_DRIVER_HEALTH_STATUS : UINT32 {
    EfiDriverHealthStatusHealthy,
    EfiDriverHealthStatusRepairRequired,
    EfiDriverHealthStatusConfigurationRequired,
    EfiDriverHealthStatusFailed,
    EfiDriverHealthStatusReconnectRequired,
    EfiDriverHealthStatusRebootRequired,
};

struct EFI_DRIVER_HEALTH_PROTOCOL {
    // The messages and the form handle may be NULL when the caller does not want them.
    EFI_STATUS(EFIAPI* GetHealthStatus)
    (EFI_DRIVER_HEALTH_PROTOCOL* self, EFI_HANDLE controller, EFI_HANDLE child, EFI_DRIVER_HEALTH_STATUS* status,
     void** messages, void** formHiiHandle);
    EFI_STATUS(EFIAPI* Repair)
    (EFI_DRIVER_HEALTH_PROTOCOL* self, EFI_HANDLE controller, EFI_HANDLE child, void* progressNotify);
};
