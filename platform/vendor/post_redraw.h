// The one-method redraw protocol: a driver that drew over the boot logo calls it, so the
// boot-graphics table no longer claims that the logo is on screen.
#pragma once

#include "uefi.h"

inline constexpr EFI_GUID ZUL_POST_REDRAW_PROTOCOL_GUID = {
    0x73905351, 0xEB4D, 0x4637, {0xA8, 0x3B, 0xD1, 0xBF, 0x6C, 0x1C, 0x48, 0xEB}};

struct ZUL_POST_REDRAW_PROTOCOL {
    EFI_STATUS(EFIAPI* NotifyScreenRedrawn)();
};
static_assert(sizeof(ZUL_POST_REDRAW_PROTOCOL) == sizeof(void*));
