// Where an image of the POST screen lands: the placement codes that board makers use for
// logos and text, the fixed placement an override driver may impose, clipping to the image
// and the screen, and the box that a scaled logo must fit.
#pragma once

#include "uefi.h"

enum LOGO_PLACEMENT : UINT32 {
    PLACE_AT_XY = 0,
    PLACE_TOP_CENTRE = 1,
    PLACE_TOP_RIGHT = 2,
    PLACE_MIDDLE_RIGHT = 3,
    PLACE_BOTTOM_RIGHT = 4,
    PLACE_BOTTOM_CENTRE = 5,
    PLACE_BOTTOM_LEFT = 6,
    PLACE_MIDDLE_LEFT = 7,
    PLACE_LOGO_CENTRE = 8,
};

struct FIXED_PLACEMENT {
    bool Enabled;
    INT64 X;
    INT64 Y;
    INT64 Width;
    INT64 Height;
};

// A copy from the image to the screen; empty when nothing of the image is on screen.
struct LOGO_BLIT {
    UINT64 SourceX;
    UINT64 SourceY;
    UINT64 DestinationX;
    UINT64 DestinationY;
    UINT64 Width;
    UINT64 Height;
    bool Empty() const { return Width == 0 || Height == 0; }
};

// width x height pixels at (x, y) by the placement code on a screenWidth x screenHeight screen.
LOGO_BLIT PlaceImage(UINT32 code, INT64 width, INT64 height, INT64 x, INT64 y, INT64 screenWidth, INT64 screenHeight,
                     const FIXED_PLACEMENT& fixed);

struct LOGO_SIZE {
    UINT64 Width;
    UINT64 Height;
};
// The size of a logo scaled to fit 40% of the screen, keeping its proportions. {0, 0} when
// any of the four sizes is 0.
LOGO_SIZE ScaledLogoSize(UINT64 imageWidth, UINT64 imageHeight, UINT64 screenWidth, UINT64 screenHeight);
// The y at which a scaled logo sits, centred on 38.2% of the screen height.
INT64 ScaledLogoTop(UINT64 screenHeight, UINT64 logoHeight);
