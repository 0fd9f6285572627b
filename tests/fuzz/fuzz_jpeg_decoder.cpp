/*
 * Parses arbitrary bytes as a JPEG once per decoder configuration and decodes the scan into a
 * buffer sized from the frame that the parse reported. Parsing has to succeed first, since the
 * frame's size comes from it.
 */
#include <vector>

#include "post/image/jpeg_decoder.h"

// Both configurations, and both pixel layouts.
extern "C" int LLVMFuzzerTestOneInput(const UINT8* data, size_t size)
{
    const std::span<const UINT8> file(data, size);
    for (JPEG_CONFIGURATION configuration : {JPEG_CONFIGURATION::POST, JPEG_CONFIGURATION::FRONT_END}) {
        CJpegDecoder decoder(configuration);
        if (!decoder.Parse(file)) {
            // The other configuration still gets its turn after a refusal.
            continue;
        }
        const JPEG_FRAME frame = decoder.Frame();
        if (UINT64(frame.PaddedWidth) * frame.PaddedHeight > 1u << 20) {
            continue;
        }
        const bool blt = configuration == JPEG_CONFIGURATION::POST;
        const size_t bytesPerPixel = blt ? 4 : 3;
        // The padded size sets both buffer and stride: a 16 x 8 frame in BLT layout takes 512
        // bytes, 64 to a row.
        std::vector<UINT8> image(size_t(frame.PaddedWidth) * frame.PaddedHeight * bytesPerPixel);
        (void)decoder.DecodeScan(image, size_t(frame.PaddedWidth) * bytesPerPixel,
                                 blt ? JPEG_PIXEL_LAYOUT::BLT : JPEG_PIXEL_LAYOUT::RGB_BYTES);
    }
    return 0;
}
