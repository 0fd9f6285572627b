// The video mode before a boot: the monitor's preferred size from its EDID, the graphics mode
// that fits it best, and the hook handler that switches to it when the scaled logo is on.
#pragma once

#include <optional>
#include <span>

#include "uefi.h"

struct VIDEO_SIZE {
    UINT32 Width = 0;
    UINT32 Height = 0;
    bool operator==(const VIDEO_SIZE&) const = default;
};

// The size of the first detailed timing when the EDID marks it as the preferred mode; nothing
// for a block under 128 bytes or a size with a zero side.
std::optional<VIDEO_SIZE> EdidPreferredSize(std::span<const UINT8> edid);

// The mode to switch to among the modes' sizes (by mode number): the last of the preferred
// size, else the last of its aspect, else the last of 1024 x 768; without a preferred size
// only 1024 x 768. Nothing when no mode fits.
std::optional<UINT32> ChooseVideoMode(std::span<const VIDEO_SIZE> modes, std::optional<VIDEO_SIZE> preferred);

// HOOK_BEFORE_LEGACY_BOOT handler: on the first graphics output with a device path, sets the
// chosen mode and clears the screen (and so the logo and its table's shown status). With an
// EDID but the scaled logo off, it only clears the screen. Always success.
EFI_STATUS SetVideoModeFromEdid();
