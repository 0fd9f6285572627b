// A board driver's picture for a boot flow: it lends a bitmap and where to put it, and takes it
// back once drawn.
#pragma once

#include "uefi/base.h"

inline constexpr EFI_GUID BOOT_FLOW_IMAGE_PROTOCOL_GUID = {
    0x8FE545E5, 0xDCA9, 0x4D52, {0xBF, 0xCD, 0x8F, 0x13, 0xE7, 0x17, 0x01, 0x5F}};

struct BOOT_FLOW_IMAGE_PROTOCOL {
    // Gives the picture back to its driver.
    EFI_STATUS(EFIAPI* ReleaseImage)(BOOT_FLOW_IMAGE_PROTOCOL* self);
    // The picture (a bitmap file, which holds its own size) and its top left corner on screen.
    EFI_STATUS(EFIAPI* GetImage)(BOOT_FLOW_IMAGE_PROTOCOL* self, UINT64* x, UINT64* y, const UINT8** image);
};
