// The POST progress bar: a framed bar of equal steps drawn over the logo, one step per call.
#pragma once

#include "uefi.h"
#include "uefi/protocols/graphics_output.h"

struct POST_PROGRESS_BAR {
    UINT64 X;
    UINT64 Y;
    UINT64 Width; // a whole number of steps
    UINT64 Height;
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL Background;
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL Fill;
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL Frame;
    UINT64 StepWidth;
    UINT64 FilledWidth;
    bool ScreenReady; // the POST screen has been built
    bool SetUp;
};

extern POST_PROGRESS_BAR gPostProgressBar;

// EFI_INVALID_PARAMETER for a bar of no steps.
[[nodiscard]] EFI_STATUS SetupProgressBar(POST_PROGRESS_BAR& bar, UINT64 x, UINT64 y, UINT64 width, UINT64 height,
                                          UINT64 steps);
// Grows the filled part by one step; true when the bar is to be drawn.
bool AdvanceProgressBar(POST_PROGRESS_BAR& bar);

// One step of gPostProgressBar, drawn on the logo screen; EFI_UNSUPPORTED before a set-up.
EFI_STATUS DrawProgressBarStep();
// The POST screen is up: the first step is drawn when a bar was set up before.
void MarkProgressBarScreenReady();
