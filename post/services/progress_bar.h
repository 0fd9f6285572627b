// The POST progress bar: a framed bar of equal steps drawn over the logo, one step per call.
// Its record is created with the setup data (gPostProgressBar).
#pragma once

#include "post/post_progress_bar.h"
#include "uefi.h"

// EFI_INVALID_PARAMETER for a bar of no steps.
[[nodiscard]] EFI_STATUS SetupProgressBar(POST_PROGRESS_BAR& bar, UINT64 x, UINT64 y, UINT64 width, UINT64 height,
                                          UINT64 steps);
// Grows the filled part by one step; true when the bar is to be drawn.
bool AdvanceProgressBar(POST_PROGRESS_BAR& bar);

// One step of the POST bar, drawn on the logo screen; EFI_UNSUPPORTED before a set-up.
EFI_STATUS DrawProgressBarStep();
// The POST screen is up: the first step is drawn when a bar was set up before.
void MarkProgressBarScreenReady();
