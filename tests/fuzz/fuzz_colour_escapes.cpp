// Colour escapes in texts from other drivers' forms and boot-option names: every unit of the result
// comes from the text, with one colour per unit.
#include <cassert>
#include <cstring>
#include <string>

#include "gui/framework/text_label.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text(size / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
    const STYLED_TEXT styled = StripColourEscapes(text);
    assert(styled.Text.size() == styled.Colours.size());
    assert(styled.Text.size() <= text.size());
    return 0;
}
