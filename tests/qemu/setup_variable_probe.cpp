// A driver that tells what the board's "Setup" variable holds when the machine starts: one debug
// line per 16 bytes, "setup variable probe: OOOO <hex bytes>", or a line that it is missing. A test
// that saved in setup and reset reads the stored bytes back from these lines.
#include <array>

#include "debug_console.h"
#include "efi_globals.h"
#include "image_main.h"

namespace {

constexpr EFI_GUID SETUP_VARIABLE_GUID = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
constexpr UINTN SETUP_SIZE = 459;
constexpr UINTN BYTES_PER_LINE = 16;
constexpr char PREFIX[] = "setup variable probe: ";
constexpr char DIGITS[] = "0123456789abcdef";

void LogLine(const UINT8* bytes, UINTN offset, UINTN count)
{
    // The prefix, four digits of offset, a blank, two digits a byte and the terminator.
    std::array<char, sizeof(PREFIX) + 5 + 2 * BYTES_PER_LINE + 1> line{};
    UINTN at = 0;
    for (const char* c = PREFIX; *c != 0; ++c) {
        line[at++] = *c;
    }
    for (int shift = 12; shift >= 0; shift -= 4) {
        line[at++] = DIGITS[(offset >> shift) & 0xF];
    }
    line[at++] = ' ';
    for (UINTN i = 0; i < count; ++i) {
        line[at++] = DIGITS[bytes[offset + i] >> 4];
        line[at++] = DIGITS[bytes[offset + i] & 0xF];
    }
    DebugConsoleLine(std::string_view(line.data(), at));
}

} // namespace

EFI_STATUS ImageMain(EFI_HANDLE, EFI_SYSTEM_TABLE*)
{
    static UINT8 setup[SETUP_SIZE];
    UINTN size = sizeof(setup);
    UINT32 attributes = 0;
    if (EFI_ERROR(gRT->GetVariable(u"Setup", &SETUP_VARIABLE_GUID, &attributes, &size, setup))) {
        DebugConsoleLine("setup variable probe: no Setup variable");
        return EFI_SUCCESS;
    }
    for (UINTN offset = 0; offset < size; offset += BYTES_PER_LINE) {
        LogLine(setup, offset, size - offset < BYTES_PER_LINE ? size - offset : BYTES_PER_LINE);
    }
    DebugConsoleLine("setup variable probe: done");
    return EFI_SUCCESS;
}
