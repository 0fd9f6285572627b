// The hot loops of the canvas: unscaled fill, copy and blend of premultiplied pixels, in SSE2.
// Strides count pixels. Each loop touches exactly width x height pixels of the destination.
#pragma once

#include <cstdint>

#include "gui/canvas/colour.h"

// Stores the colour into every pixel.
void FillPixels(uint32_t* dst, int32_t dstStride, int32_t width, int32_t height, ARGB premultiplied);

// Blends one premultiplied colour over every pixel.
void BlendColourOverPixels(uint32_t* dst, int32_t dstStride, int32_t width, int32_t height, ARGB premultiplied);

void CopyPixels(uint32_t* dst, int32_t dstStride, const uint32_t* src, int32_t srcStride, int32_t width,
                int32_t height);

// Source over destination with every source pixel first scaled by alpha / 255.
void BlendPixels(uint32_t* dst, int32_t dstStride, const uint32_t* src, int32_t srcStride, int32_t width,
                 int32_t height, uint32_t alpha);

// Blends one premultiplied colour through an 8-bit coverage mask (glyphs, blurred shapes).
void BlendColourThroughMask(uint32_t* dst, int32_t dstStride, const uint8_t* mask, int32_t maskStride, int32_t width,
                            int32_t height, ARGB premultiplied);
