#include "gui/canvas/bitmap.h"

#include <new>

#include "gui/canvas/pixel_loops.h"

std::unique_ptr<CBitmap> CBitmap::Create(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || width > MAX_SIDE || height > MAX_SIDE) {
        return nullptr;
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (count > MAX_PIXELS) {
        return nullptr;
    }
    std::unique_ptr<uint32_t[]> pixels(new (std::nothrow) uint32_t[count]);
    if (!pixels) {
        return nullptr;
    }
    std::unique_ptr<CBitmap> bitmap(new (std::nothrow) CBitmap(width, height, std::move(pixels)));
    if (bitmap) {
        bitmap->Erase(0);
    }
    return bitmap;
}

CBitmap::CBitmap(int32_t width, int32_t height, std::unique_ptr<uint32_t[]> pixels)
    : m_width(width), m_height(height), m_pixels(std::move(pixels))
{
}

void CBitmap::Erase(ARGB premultiplied)
{
    FillPixels(Pixels(), m_width, m_width, m_height, premultiplied);
}
