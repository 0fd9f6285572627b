// Other drivers' texts as the text layer lays them out: colour sequences, line breaks, wide
// glyphs and wrapping at any width, drawn anywhere on the screen and flushed. The layout must
// stay inside the screen and its buffers; the sanitizers judge.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/textui/fake_engine.h"
#include "tests/textui/fake_firmware.h"
#include "textui/pool.h"
#include "textui/screen/screen_buffer.h"
#include "textui/screen/screen_draw.h"
#include "textui/screen/text_measure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFakeFirmware* firmware = [] {
        auto* f = new CFakeFirmware(80, 25);
        f->KeepFreedContents = false;
        ResetFakeEngine();
        gScreenColumns = 80;
        gScreenRows = 25;
        (void)AllocScreenBuffers();
        return f;
    }();
    if (size < 4) {
        return 0;
    }
    const UINT64 columns = data[0];
    const UINT64 column = data[1];
    const UINT64 row = data[2] % 32;
    const UINT8 attribute = data[3];
    std::vector<CHAR16> text((size - 4) / 2 + 1, 0);
    std::memcpy(text.data(), data + 4, (size - 4) / 2 * 2);

    UINT64 lines = 0;
    FreeTextPool(WrapText(text.data(), columns, &lines));
    FreeTextPool(StripAnsiEscapes(text.data()));
    DrawString(column, row, text.data(), attribute);
    DrawStringAligned(column, columns, row, attribute % 3, text.data(), attribute);
    DrawTextBlock(column, row, columns, 8, text.data(), attribute);
    FillScreenRect(column, row, columns, lines, attribute);
    DrawBox(column, row, columns, lines);
    MarkRowsDirty(0, gScreenRows - 1);
    FlushScreenBuffer();
    firmware->WrittenCells.clear();
    firmware->Transcript.clear();
    return 0;
}
