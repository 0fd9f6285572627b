#include "post/logo/logo_placement.h"

namespace {

// The logo's optical centre: 38.2% down the screen.
constexpr INT64 CENTRE_LINE_PER_MILLE = 382;
constexpr INT64 PER_MILLE = 1000;
// A logo up to 40% of the screen in each direction is drawn on the centre line.
constexpr INT64 LOGO_BOX_PERCENT = 40;
constexpr INT64 PERCENT = 100;
constexpr UINT64 SCALE_BOX_TENTHS = 4;
constexpr UINT64 TENTHS = 10;

INT64 Smallest(INT64 a, INT64 b, INT64 c)
{
    const INT64 ab = a < b ? a : b;
    return ab < c ? ab : c;
}

struct POINT {
    INT64 X;
    INT64 Y;
};

POINT PlacementOrigin(UINT32 code, INT64 w, INT64 h, INT64 x, INT64 y, INT64 screenW, INT64 screenH)
{
    switch (code) {
    case PLACE_TOP_CENTRE:
        return {(screenW - w) / 2, y};
    case PLACE_TOP_RIGHT:
        return {screenW - w - x, y};
    case PLACE_MIDDLE_RIGHT:
        return {screenW - w - x, (screenH - h) / 2};
    case PLACE_BOTTOM_RIGHT:
        return {screenW - w - x, screenH - h - y};
    case PLACE_BOTTOM_CENTRE:
        return {(screenW - w) / 2, screenH - h - y};
    case PLACE_BOTTOM_LEFT:
        return {x, screenH - h - y};
    case PLACE_MIDDLE_LEFT:
        return {x, (screenH - h) / 2};
    case PLACE_LOGO_CENTRE:
        if (w <= screenW * LOGO_BOX_PERCENT / PERCENT && h <= screenH * LOGO_BOX_PERCENT / PERCENT) {
            return {(screenW - w) / 2, screenH * CENTRE_LINE_PER_MILLE / PER_MILLE - h / 2};
        }
        return {(screenW - w) / 2, (screenH - h) / 2};
    default:
        return {x, y};
    }
}

} // namespace

LOGO_BLIT PlaceImage(UINT32 code, INT64 width, INT64 height, INT64 x, INT64 y, INT64 screenWidth, INT64 screenHeight,
                     const FIXED_PLACEMENT& fixed)
{
    INT64 sourceX = 0;
    INT64 sourceY = 0;
    INT64 w = width;
    INT64 h = height;
    POINT origin{};
    if (fixed.Enabled) {
        sourceX = fixed.X;
        sourceY = fixed.Y;
        if (code == PLACE_AT_XY) {
            origin = {fixed.X, fixed.Y};
        } else {
            w = fixed.Width < width ? fixed.Width : width;
            h = fixed.Height < height ? fixed.Height : height;
            origin = code == PLACE_LOGO_CENTRE
                         ? POINT{fixed.X + (screenWidth - w) / 2, fixed.Y + (screenHeight - h) / 2}
                         : PlacementOrigin(code, w, h, x, y, screenWidth, screenHeight);
        }
    } else {
        origin = PlacementOrigin(code, w, h, x, y, screenWidth, screenHeight);
    }
    // What lies left of or above the screen is cut from the image.
    if (origin.X < 0) {
        sourceX -= origin.X;
        w += origin.X;
        origin.X = 0;
    }
    if (origin.Y < 0) {
        sourceY -= origin.Y;
        h += origin.Y;
        origin.Y = 0;
    }
    if (sourceX < 0 || sourceY < 0 || sourceX >= width || sourceY >= height || origin.X >= screenWidth ||
        origin.Y >= screenHeight) {
        return {};
    }
    w = Smallest(w, width - sourceX, screenWidth - origin.X);
    h = Smallest(h, height - sourceY, screenHeight - origin.Y);
    if (w <= 0 || h <= 0) {
        return {};
    }
    return {UINT64(sourceX), UINT64(sourceY), UINT64(origin.X), UINT64(origin.Y), UINT64(w), UINT64(h)};
}

LOGO_SIZE ScaledLogoSize(UINT64 imageWidth, UINT64 imageHeight, UINT64 screenWidth, UINT64 screenHeight)
{
    if (imageWidth == 0 || imageHeight == 0 || screenWidth == 0 || screenHeight == 0) {
        return {};
    }
    const UINT64 boxWidth = screenWidth * SCALE_BOX_TENTHS / TENTHS;
    const UINT64 boxHeight = screenHeight * SCALE_BOX_TENTHS / TENTHS;
    if (boxHeight * imageWidth < boxWidth * imageHeight) {
        return {imageWidth * screenHeight * SCALE_BOX_TENTHS / TENTHS / imageHeight, boxHeight};
    }
    return {boxWidth, imageHeight * screenWidth * SCALE_BOX_TENTHS / TENTHS / imageWidth};
}

INT64 ScaledLogoTop(UINT64 screenHeight, UINT64 logoHeight)
{
    return INT64(screenHeight) * CENTRE_LINE_PER_MILLE / PER_MILLE - INT64(logoHeight) / 2;
}
