/*
 * Reads the layout of a bitmap from arbitrary bytes and decodes it only up to 4194304 pixels, so a
 * header with huge dimensions costs no huge buffer.
 */
#include <vector>

#include "post/image/bmp_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const UINT8* data, size_t size)
{
    const std::span<const UINT8> file(data, size);
    const auto layout = ReadBmpLayout(file);
    if (layout && UINT64(layout->Width) * layout->Height <= 1u << 22) {
        std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> pixels(size_t(layout->Width) * layout->Height);
        DecodeBmpPixels(file, *layout, pixels);
    }
    return 0;
}
