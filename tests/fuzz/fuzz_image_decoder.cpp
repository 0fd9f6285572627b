// Encoded images from any volume: a damaged or huge image gives no bitmap.
#include "gui/canvas/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)DecodeImage({data, size});
    return 0;
}
