// The decoder factory: formats by their first bytes, PNG round trips, and damaged input gives no image.
#include <gtest/gtest.h>

#include <array>

#include "gui/canvas/image_decoder.h"
#include "tests/gui/picture_files.h"

namespace {

std::unique_ptr<CBitmap> SamplePicture()
{
    auto bitmap = CBitmap::Create(7, 5);
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 7; ++x) {
            bitmap->Row(y)[x] = Premultiply(MakeArgb(x == 0 ? 128 : 255, 30 * x, 40 * y, 200));
        }
    }
    return bitmap;
}

std::unique_ptr<CBitmap> DecodeAsBmpMarker(std::span<const uint8_t>)
{
    return CBitmap::Create(3, 3);
}

} // namespace

TEST(ImageDecoder, FormatsAreToldByTheirFirstBytes)
{
    const struct {
        std::vector<uint8_t> Bytes;
        IMAGE_FORMAT Expected;
    } cases[] = {
        {{0xFF, 0xD8, 0xFF, 0xE0}, IMAGE_FORMAT::JPEG},
        {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, IMAGE_FORMAT::PNG},
        {{'B', 'M', 0, 0}, IMAGE_FORMAT::BMP},
        {{0xFF, 0xD8}, IMAGE_FORMAT::UNKNOWN},
        {{0x89, 'P', 'N', 'G'}, IMAGE_FORMAT::UNKNOWN},
        {{}, IMAGE_FORMAT::UNKNOWN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DetectImageFormat(c.Bytes), c.Expected);
    }
}

TEST(ImageDecoder, PngRoundTripKeepsEveryPixel)
{
    const auto original = SamplePicture();
    const auto bytes = EncodePng(*original);
    const auto decoded = DecodeImage(bytes);
    ASSERT_NE(decoded, nullptr);
    ASSERT_EQ(decoded->Width(), 7);
    ASSERT_EQ(decoded->Height(), 5);
    EXPECT_FALSE(decoded->IsOpaque());
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 1; x < 7; ++x) {
            EXPECT_EQ(decoded->PixelAt(x, y), original->PixelAt(x, y));
        }
        // Premultiplying a half-transparent pixel twice would halve it again.
        EXPECT_NEAR(AlphaOf(decoded->PixelAt(0, y)), 128, 1);
        EXPECT_NEAR(BlueOf(decoded->PixelAt(0, y)), 100, 2);
    }
}

TEST(ImageDecoder, DamagedOrHugePngGivesNoImage)
{
    const auto good = EncodePng(*SamplePicture());
    auto truncated = good;
    truncated.resize(good.size() / 2);
    auto corrupted = good;
    corrupted[good.size() / 2] ^= 0x5A;
    // IHDR width (bytes 16-19) set to 100000, with the header's CRC recomputed would still be refused by
    // the size limit; without it libpng refuses the CRC. Both must fail cleanly.
    auto huge = good;
    huge[16] = 0x00;
    huge[17] = 0x01;
    huge[18] = 0x86;
    huge[19] = 0xA0;
    auto signatureOnly = std::vector<uint8_t>(good.begin(), good.begin() + 8);
    for (const std::vector<uint8_t>* bytes : {&truncated, &corrupted, &huge, &signatureOnly}) {
        EXPECT_EQ(DecodeImage(*bytes), nullptr);
    }
}

TEST(ImageDecoder, BmpAndJpegGoToTheirRegisteredDecoders)
{
    const std::vector<uint8_t> bmp = {'B', 'M', 1, 2, 3};
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xDB};
    EXPECT_EQ(DecodeImage(bmp), nullptr);
    RegisterImageDecoder(IMAGE_FORMAT::BMP, DecodeAsBmpMarker);
    const auto decoded = DecodeImage(bmp);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->Width(), 3);
    EXPECT_EQ(DecodeImage(jpeg), nullptr);
    RegisterImageDecoder(IMAGE_FORMAT::BMP, nullptr);
}
