// How a canvas operation draws: colour and alpha, fill or stroke, text settings and the optional
// effects (a blur mask, a colour matrix for bitmaps, a radial gradient in place of the colour).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "gui/canvas/colour.h"

class CTypeface;

enum class PAINT_STYLE : uint8_t {
    FILL,
    STROKE,
};

enum class TEXT_ALIGN : uint8_t {
    LEFT,
    CENTRE,
    RIGHT,
};

// NORMAL blurs the whole shape, SOLID keeps the shape sharp with a blurred halo, OUTER draws only the
// halo outside the shape, INNER only the blur inside it.
enum class BLUR_STYLE : uint8_t {
    NORMAL,
    SOLID,
    OUTER,
    INNER,
};

// A 4 x 5 matrix over straight (not premultiplied) R, G, B, A in 0-255, the fifth column an offset.
using COLOUR_MATRIX = std::array<float, 20>;

constexpr COLOUR_MATRIX IDENTITY_COLOUR_MATRIX = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};

// Two colours from the centre to the radius; beyond the radius the outer colour holds.
struct RADIAL_GRADIENT {
    float CentreX = 0;
    float CentreY = 0;
    float Radius = 0;
    ARGB Inner = 0;
    ARGB Outer = 0;
};

struct BLUR_MASK {
    float Radius = 0;
    BLUR_STYLE Style = BLUR_STYLE::NORMAL;
};

struct PAINT {
    static constexpr float DEFAULT_TEXT_SIZE = 12.0F;

    ARGB Colour = 0xFF000000;
    PAINT_STYLE Style = PAINT_STYLE::FILL;
    float StrokeWidth = 1.0F;
    bool AntiAlias = true;
    float TextSize = DEFAULT_TEXT_SIZE;
    const CTypeface* Typeface = nullptr;
    TEXT_ALIGN TextAlign = TEXT_ALIGN::LEFT;
    std::optional<BLUR_MASK> Blur;
    std::optional<COLOUR_MATRIX> ColourMatrix;
    std::optional<RADIAL_GRADIENT> Gradient;

    uint32_t Alpha() const { return AlphaOf(Colour); }
    void SetAlpha(uint32_t alpha) { Colour = (Colour & 0x00FFFFFF) | (alpha << ALPHA_SHIFT); }
};
