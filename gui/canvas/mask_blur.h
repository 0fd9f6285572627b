// Blur of 8-bit coverage masks, the mask filters of a paint: three box passes per axis, close to a
// Gaussian whose sigma follows the radius.
#pragma once

#include <cstdint>
#include <span>

#include "gui/canvas/paint.h"

// How far (pixels) the blur of a radius spreads beyond the shape.
int32_t BlurExtent(float radius);

// Blurs the mask in place; the mask is width x height, rows packed.
void BlurMask(std::span<uint8_t> mask, int32_t width, int32_t height, float radius);

// Turns a shape's coverage and its blurred copy into the coverage that the style draws, in place of blurred.
void CombineBlurStyle(std::span<const uint8_t> shape, std::span<uint8_t> blurred, BLUR_STYLE style);
