// The service-binding shape that every network service offers on its device handle: children
// are created and destroyed through it, one protocol instance to a child.
#pragma once

#include "uefi/base.h"

struct EFI_SERVICE_BINDING_PROTOCOL {
    EFI_STATUS(EFIAPI* CreateChild)(EFI_SERVICE_BINDING_PROTOCOL* self, EFI_HANDLE* childHandle);
    EFI_STATUS(EFIAPI* DestroyChild)(EFI_SERVICE_BINDING_PROTOCOL* self, EFI_HANDLE childHandle);
};
