// The scale of the screen against the 1024 x 768 that styles are drawn for; the start-up sets it for
// each front-end run from the mode it chose.
#pragma once

#include <cstdint>

constexpr int32_t DESIGN_SCREEN_WIDTH = 1024;
constexpr int32_t DESIGN_SCREEN_HEIGHT = 768;

extern float gScaleX;
extern float gScaleY;

void SetScreenScale(int32_t width, int32_t height);
