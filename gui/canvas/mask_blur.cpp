#include "gui/canvas/mask_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gui/canvas/colour.h"

namespace {

constexpr int32_t BOX_PASSES = 3;
// A radius r stands for a Gaussian of sigma 0.57735 r + 0.5, the usual reading of a blur radius.
constexpr float RADIUS_TO_SIGMA = 0.57735F;
constexpr float SIGMA_BIAS = 0.5F;

int32_t BoxHalfWidth(float radius)
{
    if (radius <= 0) {
        return 0;
    }
    const float sigma = radius * RADIUS_TO_SIGMA + SIGMA_BIAS;
    // Three boxes of width w have the variance of a Gaussian with sigma^2 = (w^2 - 1) / 4.
    const float width = std::sqrt(4.0F * sigma * sigma + 1.0F);
    return std::max(1, static_cast<int32_t>(std::lround((width - 1.0F) / 2.0F)));
}

// One box pass over a line of count samples spaced by step; samples beyond the ends are 0.
void BoxLine(uint8_t* line, int32_t count, int32_t step, int32_t half, std::vector<uint8_t>& scratch)
{
    scratch.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        scratch[static_cast<size_t>(i)] = line[static_cast<ptrdiff_t>(i) * step];
    }
    const int32_t window = 2 * half + 1;
    int32_t sum = 0;
    for (int32_t i = 0; i <= half && i < count; ++i) {
        sum += scratch[static_cast<size_t>(i)];
    }
    for (int32_t i = 0; i < count; ++i) {
        line[static_cast<ptrdiff_t>(i) * step] = static_cast<uint8_t>((sum + window / 2) / window);
        const int32_t enter = i + half + 1;
        const int32_t leave = i - half;
        if (enter < count) {
            sum += scratch[static_cast<size_t>(enter)];
        }
        if (leave >= 0) {
            sum -= scratch[static_cast<size_t>(leave)];
        }
    }
}

} // namespace

int32_t BlurExtent(float radius)
{
    return BoxHalfWidth(radius) * BOX_PASSES + 1;
}

void BlurMask(std::span<uint8_t> mask, int32_t width, int32_t height, float radius)
{
    const int32_t half = BoxHalfWidth(radius);
    if (half == 0 || width <= 0 || height <= 0 || mask.size() < static_cast<size_t>(width) * height) {
        return;
    }
    std::vector<uint8_t> scratch;
    for (int32_t pass = 0; pass < BOX_PASSES; ++pass) {
        for (int32_t y = 0; y < height; ++y) {
            BoxLine(mask.data() + static_cast<ptrdiff_t>(y) * width, width, 1, half, scratch);
        }
        for (int32_t x = 0; x < width; ++x) {
            BoxLine(mask.data() + x, height, width, half, scratch);
        }
    }
}

void CombineBlurStyle(std::span<const uint8_t> shape, std::span<uint8_t> blurred, BLUR_STYLE style)
{
    const size_t count = std::min(shape.size(), blurred.size());
    for (size_t i = 0; i < count; ++i) {
        const uint32_t s = shape[i];
        const uint32_t b = blurred[i];
        switch (style) {
        case BLUR_STYLE::NORMAL:
            break;
        case BLUR_STYLE::SOLID:
            blurred[i] = static_cast<uint8_t>(std::max(s, b));
            break;
        case BLUR_STYLE::OUTER:
            blurred[i] = static_cast<uint8_t>(MultiplyChannel(b, CHANNEL_MAX - s));
            break;
        case BLUR_STYLE::INNER:
            blurred[i] = static_cast<uint8_t>(MultiplyChannel(b, s));
            break;
        }
    }
}
