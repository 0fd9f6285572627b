// Other drivers' texts as the text layer lays them out: colour sequences, line breaks, wide
// glyphs and wrapping at any width, drawn anywhere on the screen and flushed. The layout must
// stay inside the screen and its buffers; the sanitizers judge. The text layer runs on a
// system table of its own here: pool from the C heap, and a console that takes everything.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "efi_globals.h"
#include "engine/library/pool.h"
#include "textui/screen/screen_buffer.h"
#include "textui/screen/screen_draw.h"
#include "textui/screen/text_measure.h"

namespace {

// malloc may return null for zero bytes, so one byte is asked for instead and null can only mean
// that memory ran out.
EFI_STATUS EFIAPI AllocateFromHeap(EFI_MEMORY_TYPE, UINTN size, void** buffer)
{
    *buffer = std::malloc(size == 0 ? 1 : size);
    return *buffer != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}
EFI_STATUS EFIAPI FreeToHeap(void* buffer)
{
    std::free(buffer);
    return EFI_SUCCESS;
}
void EFIAPI FillMemory(void* buffer, UINTN size, UINT8 value)
{
    std::memset(buffer, value, size);
}
// Source and destination may overlap in the firmware's CopyMem, hence memmove.
void EFIAPI CopyMemory(void* destination, const void* source, UINTN size)
{
    std::memmove(destination, source, size);
}
// No protocol is ever found, so the text layer gets nothing from here but the console below.
EFI_STATUS EFIAPI NoProtocol(const EFI_GUID*, void*, void** interface)
{
    *interface = nullptr;
    return EFI_NOT_FOUND;
}

// The console functions drop their arguments and report success; what is tested is the layout, not
// the output.
EFI_STATUS EFIAPI TakeString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const CHAR16*)
{
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI TakeNumber(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN)
{
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI TakePosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN, UINTN)
{
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI TakeFlag(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, BOOLEAN)
{
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI TakeClear(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*)
{
    return EFI_SUCCESS;
}

// These tables start zeroed, and StartTextLayer fills in only the services named there. A text
// layer that begins to use another service would call through null, so the service has to be added
// here first.
EFI_BOOT_SERVICES gHeapServices;
EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL gSilentConsole;
SIMPLE_TEXT_OUTPUT_MODE gSilentMode;
EFI_SYSTEM_TABLE gFuzzSystemTable;

// The globals and the screen size are set before the screen buffers are allocated, because the
// allocation goes through them.
void StartTextLayer()
{
    gHeapServices.AllocatePool = AllocateFromHeap;
    gHeapServices.FreePool = FreeToHeap;
    gHeapServices.SetMem = FillMemory;
    gHeapServices.CopyMem = CopyMemory;
    gHeapServices.LocateProtocol = NoProtocol;
    gSilentConsole.OutputString = TakeString;
    gSilentConsole.SetAttribute = TakeNumber;
    gSilentConsole.SetCursorPosition = TakePosition;
    gSilentConsole.EnableCursor = TakeFlag;
    gSilentConsole.ClearScreen = TakeClear;
    gSilentConsole.Mode = &gSilentMode;
    gFuzzSystemTable.ConOut = &gSilentConsole;
    gFuzzSystemTable.BootServices = &gHeapServices;
    gST = &gFuzzSystemTable;
    gBS = &gHeapServices;
    gScreenColumns = 80;
    gScreenRows = 25;
    (void)AllocScreenBuffers();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static initialiser runs the setup on the first input only. Screen buffers therefore live
    // on from input to input, and so does what was drawn in them.
    static const bool started = (StartTextLayer(), true);
    (void)started;
    if (size < 4) {
        return 0;
    }
    // Widths and columns go from 0 to 255 and rows to 31, so that drawing also starts beyond the
    // 80 x 25 screen.
    const UINT64 columns = data[0];
    const UINT64 column = data[1];
    const UINT64 row = data[2] % 32;
    const UINT8 attribute = data[3];
    // One zero unit is left after the text as its terminator.
    std::vector<CHAR16> text((size - 4) / 2 + 1, 0);
    std::memcpy(text.data(), data + 4, (size - 4) / 2 * 2);

    UINT64 lines = 0;
    // The returned text is the caller's to free. The line count it reports serves below as the
    // height of the rectangle and the box.
    CHAR16* wrapped = WrapText(text.data(), columns, &lines);
    (void)FreeAndClear(&wrapped);
    CHAR16* stripped = StripAnsiEscapes(text.data());
    (void)FreeAndClear(&stripped);
    DrawString(column, row, text.data(), attribute);
    // The remainder gives the alignment values 0, 1 and 2.
    DrawStringAligned(column, columns, row, attribute % 3, text.data(), attribute);
    DrawTextBlock(column, row, columns, 8, text.data(), attribute);
    FillScreenRect(column, row, columns, lines, attribute);
    DrawBox(column, row, columns, lines);
    // With all rows marked, the flush has the whole screen to go through, whatever the drawing
    // calls marked.
    MarkRowsDirty(0, gScreenRows - 1);
    FlushScreenBuffer();
    return 0;
}
