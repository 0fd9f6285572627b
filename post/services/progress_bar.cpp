#include "post/services/progress_bar.h"

#include "engine/setup_data/setup_data.h"
#include "post/console/post_screen.h"

namespace {

EFI_GRAPHICS_OUTPUT_BLT_PIXEL gBarBackground = {0x00, 0x00, 0x00, 0};
EFI_GRAPHICS_OUTPUT_BLT_PIXEL gBarFill = {0xC0, 0xC0, 0xC0, 0};
EFI_GRAPHICS_OUTPUT_BLT_PIXEL gBarFrame = {0xC0, 0xC0, 0xC0, 0};
constexpr UINT64 FRAME_THICKNESS = 2;

void FillGraphicsRect(UINT64 x, UINT64 y, UINT64 width, UINT64 height, EFI_GRAPHICS_OUTPUT_BLT_PIXEL* colour)
{
    if (gQuietBoot == 0 || gGraphicsOutput == nullptr || colour == nullptr || width == 0 || height == 0) {
        return;
    }
    (void)gGraphicsOutput->Blt(gGraphicsOutput, colour, EfiBltVideoFill, 0, 0, x, y, width, height, 0);
}

} // namespace

EFI_STATUS SetupProgressBar(POST_PROGRESS_BAR& bar, UINT64 x, UINT64 y, UINT64 width, UINT64 height, UINT64 steps)
{
    if (steps == 0) {
        return EFI_INVALID_PARAMETER;
    }
    bar.X = x;
    bar.Y = y;
    bar.Height = height;
    bar.StepWidth = width / steps;
    bar.Width = bar.StepWidth * steps;
    bar.Background = &gBarBackground;
    bar.Filled = &gBarFill;
    bar.Frame = &gBarFrame;
    bar.ScreenReady = 0;
    bar.SetUp = 1;
    return EFI_SUCCESS;
}

bool AdvanceProgressBar(POST_PROGRESS_BAR& bar)
{
    bar.FilledWidth += bar.StepWidth;
    return bar.ScreenReady != 0 && bar.FilledWidth <= bar.Width;
}

EFI_STATUS DrawProgressBarStep()
{
    if (gPostProgressBar == nullptr || gPostProgressBar->SetUp == 0) {
        return EFI_UNSUPPORTED;
    }
    POST_PROGRESS_BAR& bar = *gPostProgressBar;
    if (!AdvanceProgressBar(bar)) {
        return EFI_SUCCESS;
    }
    FillGraphicsRect(bar.X, bar.Y, bar.Width, bar.Height, bar.Background);
    FillGraphicsRect(bar.X, bar.Y, bar.FilledWidth, bar.Height, bar.Filled);
    if (bar.Width >= 2 * FRAME_THICKNESS && bar.Height >= 2 * FRAME_THICKNESS) {
        FillGraphicsRect(bar.X, bar.Y, bar.Width, FRAME_THICKNESS, bar.Frame);
        FillGraphicsRect(bar.X, bar.Y + bar.Height - FRAME_THICKNESS, bar.Width, FRAME_THICKNESS, bar.Frame);
        FillGraphicsRect(bar.X, bar.Y, FRAME_THICKNESS, bar.Height, bar.Frame);
        FillGraphicsRect(bar.X + bar.Width - FRAME_THICKNESS, bar.Y, FRAME_THICKNESS, bar.Height, bar.Frame);
    }
    return EFI_SUCCESS;
}

void MarkProgressBarScreenReady()
{
    if (gPostProgressBar == nullptr) {
        return;
    }
    gPostProgressBar->ScreenReady = 1;
    if (gPostProgressBar->SetUp != 0) {
        (void)DrawProgressBarStep();
    }
}
