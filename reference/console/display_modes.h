// The board's display lists its modes with 1024 x 600 ahead of 1024 x 768, and the setup
// utility takes the first mode that is 1024 pixels wide. The board puts a graphics output of
// its own in the display's place, whose list has the two exchanged, so 1024 x 768 comes first;
// setting a mode translates the number back.
#pragma once

#include <optional>
#include <span>

#include "uefi.h"
#include "uefi/protocols/graphics_output.h"

inline constexpr UINT32 PREFERRED_MODE_WIDTH = 1024;
inline constexpr UINT32 PREFERRED_MODE_HEIGHT = 768;

struct DISPLAY_MODE_SIZE {
    UINT32 Width;
    UINT32 Height;
};

// Two mode numbers that trade places in the presented list.
struct DISPLAY_MODE_SWAP {
    UINT32 FirstWide;
    UINT32 Preferred;
};

// The exchange that makes 1024 x 768 the first 1024-wide mode; nothing when it already is,
// or when there is no such mode.
[[nodiscard]] std::optional<DISPLAY_MODE_SWAP> FindDisplayModeSwap(std::span<const DISPLAY_MODE_SIZE> modes);

// A mode number seen through the exchange; the exchange is its own inverse.
[[nodiscard]] constexpr UINT32 SwapModeNumber(const DISPLAY_MODE_SWAP& swap, UINT32 mode)
{
    if (mode == swap.FirstWide) {
        return swap.Preferred;
    }
    return mode == swap.Preferred ? swap.FirstWide : mode;
}

// Puts the reordered output in place of every display found now; displays seen before are
// left as they are. Returns how many displays were reordered.
UINTN OrderDisplayModes();
