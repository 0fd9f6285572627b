// The image decoder factory: an encoded image in memory becomes a premultiplied ARGB bitmap. The format
// is told by its first bytes: JPEG (FF D8 FF), then PNG, then BMP ("BM"). PNG is decoded here; the JPEG
// and BMP decoders belong to the POST logo code, which registers them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "gui/canvas/bitmap.h"

enum class IMAGE_FORMAT : uint8_t {
    UNKNOWN,
    JPEG,
    PNG,
    BMP,
};

IMAGE_FORMAT DetectImageFormat(std::span<const uint8_t> bytes);

// A decoder for one format: NULL for a damaged image, never a partial one.
using IMAGE_DECODER = std::unique_ptr<CBitmap> (*)(std::span<const uint8_t> bytes);
void RegisterImageDecoder(IMAGE_FORMAT format, IMAGE_DECODER decoder);

// NULL when the format is unknown, has no decoder, or the image is damaged or too large.
std::unique_ptr<CBitmap> DecodeImage(std::span<const uint8_t> bytes);

std::unique_ptr<CBitmap> DecodePng(std::span<const uint8_t> bytes);
