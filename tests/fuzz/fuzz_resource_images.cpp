// The board's resource image file: any bytes give an image span inside the file or none.
#include <cassert>

#include "reference/gui/image_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const UINT8* data, size_t size)
{
    const std::span<const UINT8> file(data, size);
    for (UINT16 index : {UINT16{0}, UINT16{2560}, UINT16{2561}, UINT16{0xFFFF}}) {
        const std::span<const UINT8> image = FindResourceImage(file, index);
        assert(image.empty() || (image.data() >= data && image.data() + image.size() <= data + size));
    }
    return 0;
}
