// Arbitrary UTF-16 text as a driver's answer to a config request.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/config/config_string.h"

// The same text goes through the validator in both modes and through both value readers at several
// widths; an error result is as good as a value here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string response(size / 2, u'\0');
    for (size_t i = 0; i < response.size(); ++i) {
        // Units are little-endian. An odd last byte is dropped, since 5 bytes give 5 / 2 = 2
        // units.
        response[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    }
    std::vector<UINT8> bytes;
    for (bool nameValue : {false, true}) {
        (void)ValidateConfigString(response, nameValue);
    }
    for (UINTN width : {UINTN(1), UINTN(2), UINTN(8), UINTN(40)}) {
        (void)ReadBlockValue(response, width, bytes);
        (void)ReadNameValue(response, u"Foo", width, bytes);
    }
    return 0;
}
