// The driver-health protocol: a driver reports whether its controllers need attention, with
// messages and perhaps a configuration form, and repairs them on request.
#pragma once

#include "uefi/base.h"
#include "uefi/protocols/hii.h"

inline constexpr EFI_GUID EFI_DRIVER_HEALTH_PROTOCOL_GUID = {
    0x2A534210, 0x9280, 0x41D8, {0xAE, 0x79, 0xCA, 0xDA, 0x01, 0xA2, 0xB1, 0x27}};

using EFI_DRIVER_HEALTH_STATUS = UINT32;
constexpr EFI_DRIVER_HEALTH_STATUS EFI_DRIVER_HEALTH_STATUS_HEALTHY = 0;
constexpr EFI_DRIVER_HEALTH_STATUS EFI_DRIVER_HEALTH_STATUS_REPAIR_REQUIRED = 1;
constexpr EFI_DRIVER_HEALTH_STATUS EFI_DRIVER_HEALTH_STATUS_CONFIGURATION_REQUIRED = 2;
constexpr EFI_DRIVER_HEALTH_STATUS EFI_DRIVER_HEALTH_STATUS_FAILED = 3;
constexpr EFI_DRIVER_HEALTH_STATUS EFI_DRIVER_HEALTH_STATUS_RECONNECT_REQUIRED = 4;
constexpr EFI_DRIVER_HEALTH_STATUS EFI_DRIVER_HEALTH_STATUS_REBOOT_REQUIRED = 5;

// One message; a list ends at the first entry whose HiiHandle is NULL. The driver allocates
// the list from the pool and the caller frees it.
struct EFI_DRIVER_HEALTH_HII_MESSAGE {
    EFI_HII_HANDLE HiiHandle;
    EFI_STRING_ID StringId;
    UINT64 MessageCode;
};
static_assert(sizeof(EFI_DRIVER_HEALTH_HII_MESSAGE) == 24);

using EFI_DRIVER_HEALTH_REPAIR_NOTIFY = EFI_STATUS(EFIAPI*)(UINTN value, UINTN limit);

struct EFI_DRIVER_HEALTH_PROTOCOL {
    // Without a controller the driver's own state; messages and form are optional outputs.
    EFI_STATUS(EFIAPI* GetHealthStatus)
    (EFI_DRIVER_HEALTH_PROTOCOL* self, EFI_HANDLE controller, EFI_HANDLE child, EFI_DRIVER_HEALTH_STATUS* status,
     EFI_DRIVER_HEALTH_HII_MESSAGE** messages, EFI_HII_HANDLE* formHiiHandle);
    EFI_STATUS(EFIAPI* Repair)
    (EFI_DRIVER_HEALTH_PROTOCOL* self, EFI_HANDLE controller, EFI_HANDLE child,
     EFI_DRIVER_HEALTH_REPAIR_NOTIFY progress);
};
