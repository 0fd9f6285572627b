// Colours: the API takes straight ARGB words (0xAARRGGBB); bitmaps hold premultiplied ARGB, which in
// memory is the B, G, R, A byte order that the graphics output protocol's Blt expects.
#pragma once

#include <algorithm>
#include <cstdint>

using ARGB = uint32_t;

constexpr uint32_t ALPHA_SHIFT = 24;
constexpr uint32_t RED_SHIFT = 16;
constexpr uint32_t GREEN_SHIFT = 8;
constexpr uint32_t CHANNEL_MAX = 255;

constexpr uint32_t AlphaOf(ARGB c)
{
    return c >> ALPHA_SHIFT;
}
constexpr uint32_t RedOf(ARGB c)
{
    return (c >> RED_SHIFT) & CHANNEL_MAX;
}
constexpr uint32_t GreenOf(ARGB c)
{
    return (c >> GREEN_SHIFT) & CHANNEL_MAX;
}
constexpr uint32_t BlueOf(ARGB c)
{
    return c & CHANNEL_MAX;
}
constexpr ARGB MakeArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << ALPHA_SHIFT) | (r << RED_SHIFT) | (g << GREEN_SHIFT) | b;
}

// x * y / 255, rounded, exact for all 8-bit inputs.
constexpr uint32_t MultiplyChannel(uint32_t x, uint32_t y)
{
    const uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

constexpr ARGB Premultiply(ARGB c)
{
    const uint32_t a = AlphaOf(c);
    return MakeArgb(a, MultiplyChannel(RedOf(c), a), MultiplyChannel(GreenOf(c), a), MultiplyChannel(BlueOf(c), a));
}

constexpr ARGB Unpremultiply(ARGB c)
{
    const uint32_t a = AlphaOf(c);
    if (a == 0) {
        return 0;
    }
    auto channel = [a](uint32_t v) { return std::min<uint32_t>(CHANNEL_MAX, (v * CHANNEL_MAX + a / 2) / a); };
    return MakeArgb(a, channel(RedOf(c)), channel(GreenOf(c)), channel(BlueOf(c)));
}

// Source over destination, both premultiplied.
constexpr ARGB BlendPremultiplied(ARGB dst, ARGB src)
{
    const uint32_t inverse = CHANNEL_MAX - AlphaOf(src);
    return MakeArgb(
        AlphaOf(src) + MultiplyChannel(AlphaOf(dst), inverse), RedOf(src) + MultiplyChannel(RedOf(dst), inverse),
        GreenOf(src) + MultiplyChannel(GreenOf(dst), inverse), BlueOf(src) + MultiplyChannel(BlueOf(dst), inverse));
}

// Every channel of a premultiplied colour scaled by alpha / 255.
constexpr ARGB ScalePremultiplied(ARGB c, uint32_t alpha)
{
    return MakeArgb(MultiplyChannel(AlphaOf(c), alpha), MultiplyChannel(RedOf(c), alpha),
                    MultiplyChannel(GreenOf(c), alpha), MultiplyChannel(BlueOf(c), alpha));
}
