// The POST progress bar that other drivers set up and step through the POST-services table.
#pragma once

#include "uefi.h"
#include "uefi/protocols/graphics_output.h"

struct POST_PROGRESS_BAR {
    UINT64 X;
    UINT64 Y;
    UINT64 Width;
    UINT64 Height;
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Background;
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Filled;
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Frame;
    UINT64 StepWidth;
    UINT64 FilledWidth;
    UINT8 ScreenReady;
    UINT8 SetUp;
};
