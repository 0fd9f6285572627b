// Arbitrary UTF-16 text as the results a driver hands to the form browser to store.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/browser/form_browser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<CHAR16> text(size / 2 + 1, 0);
    for (size_t i = 0; i + 1 < size; i += 2) {
        text[i / 2] = CHAR16(data[i] | (data[i + 1] << 8));
    }
    for (UINTN capacity : {UINTN(0), UINTN(1), UINTN(2), UINTN(23)}) {
        std::vector<UINT8> block(capacity + 1, 0);
        UINTN written = capacity;
        (void)ConfigTextToBlock(block.data(), &written, text.data());
        if (written > capacity) {
            __builtin_trap();
        }
    }
    return 0;
}
