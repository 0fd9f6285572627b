#include "reference/console/key_translation.h"

#include <cstring>

namespace {

constexpr UINT32 SHIFT_KEYS = EFI_LEFT_SHIFT_PRESSED | EFI_RIGHT_SHIFT_PRESSED;
constexpr CHAR16 FIRST_PRINTABLE = 0x20;
// C1 control codes: never printable, although above ASCII.
constexpr CHAR16 FIRST_C1_CONTROL = 0x80;
constexpr CHAR16 LAST_C1_CONTROL = 0x9F;

} // namespace

bool IsPrintableCharacter(CHAR16 character)
{
    if (character < FIRST_PRINTABLE || character == DELETE_CHARACTER) {
        return false;
    }
    return character < FIRST_C1_CONTROL || character > LAST_C1_CONTROL;
}

VENDOR_KEY_RECORD TranslateConsoleKey(const EFI_KEY_DATA& reported)
{
    VENDOR_KEY_RECORD record{};
    record.Key = reported;

    // The Shift is already in the character ('+' rather than '='); left in the state it
    // would stop the character from matching its row in the key tables.
    if (IsPrintableCharacter(reported.Key.UnicodeChar)) {
        record.Key.KeyState.KeyShiftState &= ~SHIFT_KEYS;
    }

    // Delete is a key, not a character: the hot keys and the editors look for its scan code.
    if (reported.Key.UnicodeChar == DELETE_CHARACTER || reported.Key.ScanCode == SCAN_DELETE) {
        record.Key.Key.ScanCode = SCAN_DELETE;
        record.Key.Key.UnicodeChar = 0;
    }

    const BOARD_KEY_VENDOR_DATA vendor = {.ReportedShiftState = reported.KeyState.KeyShiftState, .Reserved = 0};
    std::memcpy(record.VendorData, &vendor, sizeof(vendor));
    return record;
}
