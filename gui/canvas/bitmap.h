// A 32-bit bitmap of premultiplied ARGB pixels, rows packed without padding. The bitmap owns its pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "gui/canvas/colour.h"
#include "gui/canvas/geometry.h"

class CBitmap {
public:
    // Larger sides than this come only from damaged or hostile images.
    static constexpr int32_t MAX_SIDE = 8192;
    static constexpr size_t MAX_PIXELS = size_t{4096} * 4096;

    // A bitmap cleared to transparent; NULL when a side is out of range or the pixels cannot be allocated.
    static std::unique_ptr<CBitmap> Create(int32_t width, int32_t height);

    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    RECT_I Bounds() const { return {0, 0, m_width, m_height}; }
    uint32_t* Pixels() { return m_pixels.get(); }
    const uint32_t* Pixels() const { return m_pixels.get(); }
    uint32_t* Row(int32_t y) { return m_pixels.get() + static_cast<size_t>(y) * static_cast<size_t>(m_width); }
    const uint32_t* Row(int32_t y) const
    {
        return m_pixels.get() + static_cast<size_t>(y) * static_cast<size_t>(m_width);
    }
    ARGB PixelAt(int32_t x, int32_t y) const { return Row(y)[x]; }
    std::span<uint32_t> AllPixels() { return {m_pixels.get(), PixelCount()}; }
    size_t PixelCount() const { return static_cast<size_t>(m_width) * static_cast<size_t>(m_height); }
    size_t StrideBytes() const { return static_cast<size_t>(m_width) * sizeof(uint32_t); }

    // An opaque bitmap promises alpha 255 everywhere, so drawing it may copy instead of blend.
    bool IsOpaque() const { return m_opaque; }
    void SetOpaque(bool opaque) { m_opaque = opaque; }

    void Erase(ARGB premultiplied);

private:
    CBitmap(int32_t width, int32_t height, std::unique_ptr<uint32_t[]> pixels);

    int32_t m_width;
    int32_t m_height;
    std::unique_ptr<uint32_t[]> m_pixels;
    bool m_opaque = false;
};
