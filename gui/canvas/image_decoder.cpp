#include "gui/canvas/image_decoder.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<uint8_t, 3> JPEG_SIGNATURE = {0xFF, 0xD8, 0xFF};
constexpr std::array<uint8_t, 8> PNG_SIGNATURE = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::array<uint8_t, 2> BMP_SIGNATURE = {'B', 'M'};

IMAGE_DECODER gJpegDecoder = nullptr;
IMAGE_DECODER gBmpDecoder = nullptr;

template <size_t N>
bool StartsWith(std::span<const uint8_t> bytes, const std::array<uint8_t, N>& signature)
{
    return bytes.size() >= N && std::equal(signature.begin(), signature.end(), bytes.begin());
}

} // namespace

IMAGE_FORMAT DetectImageFormat(std::span<const uint8_t> bytes)
{
    if (StartsWith(bytes, JPEG_SIGNATURE)) {
        return IMAGE_FORMAT::JPEG;
    }
    if (StartsWith(bytes, PNG_SIGNATURE)) {
        return IMAGE_FORMAT::PNG;
    }
    if (StartsWith(bytes, BMP_SIGNATURE)) {
        return IMAGE_FORMAT::BMP;
    }
    return IMAGE_FORMAT::UNKNOWN;
}

void RegisterImageDecoder(IMAGE_FORMAT format, IMAGE_DECODER decoder)
{
    if (format == IMAGE_FORMAT::JPEG) {
        gJpegDecoder = decoder;
    } else if (format == IMAGE_FORMAT::BMP) {
        gBmpDecoder = decoder;
    }
}

std::unique_ptr<CBitmap> DecodeImage(std::span<const uint8_t> bytes)
{
    switch (DetectImageFormat(bytes)) {
    case IMAGE_FORMAT::JPEG:
        return gJpegDecoder != nullptr ? gJpegDecoder(bytes) : nullptr;
    case IMAGE_FORMAT::PNG:
        return DecodePng(bytes);
    case IMAGE_FORMAT::BMP:
        return gBmpDecoder != nullptr ? gBmpDecoder(bytes) : nullptr;
    case IMAGE_FORMAT::UNKNOWN:
        break;
    }
    return nullptr;
}
