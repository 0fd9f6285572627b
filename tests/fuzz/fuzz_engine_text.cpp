// Arbitrary UTF-16 text through the engine's text parsers: colour escapes, hex digits and the
// removal of config values.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/library/format.h"
#include "engine/library/hex_text.h"
#include "engine/strings/hii_strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The extra unit stays zero and ends the text even if the input holds no zero: 5 bytes give 2
    // units and the terminator.
    std::vector<CHAR16> text(size / sizeof(CHAR16) + 1, 0);
    std::memcpy(text.data(), data, size / sizeof(CHAR16) * sizeof(CHAR16));
    UINT8 first = 0;
    UINT8 second = 0;
    UINT8 third = 0;
    (void)ParseAnsiColourEscape(text.data(), &first, &second, &third);
    UINT8 bytes[16] = {};
    UINTN byteSize = sizeof(bytes);
    (void)HexTextToBytesReversed(bytes, &byteSize, text.data(), nullptr);
    // The first hex parser may have changed the size through its pointer, so the full capacity is
    // set again for the second.
    byteSize = sizeof(bytes);
    (void)HexTextToWideChars(bytes, &byteSize, text.data(), nullptr);
    (void)ParseWideDecimal(text.data(), nullptr);
    // This call gets the text writable, so it comes after the parsers that need the input as it
    // arrived.
    StripConfigValues(text.data(), text.size() * sizeof(CHAR16));
    return 0;
}
