// The one form of each key that the setup engine's exact key matching expects. The console
// drivers report a printable character together with the Shift that produced it, and Del as
// a character on some keyboards; the key-code layer turns every report into a single form.
#pragma once

#include "vendor/key_code.h"

// The vendor bytes of the key record on this board: the shift state exactly as the console
// reported it, before Shift was cleared for a printable character.
struct BOARD_KEY_VENDOR_DATA {
    UINT32 ReportedShiftState;
    UINT32 Reserved;
};
static_assert(sizeof(BOARD_KEY_VENDOR_DATA) == sizeof(VENDOR_KEY_RECORD::VendorData));

// ASCII DEL: some terminals and layouts send it for the Delete key.
inline constexpr CHAR16 DELETE_CHARACTER = 0x7F;

// True for a character that prints, as opposed to a control code.
[[nodiscard]] bool IsPrintableCharacter(CHAR16 character);

// Builds the key record that the key-code protocol delivers for one console report.
[[nodiscard]] VENDOR_KEY_RECORD TranslateConsoleKey(const EFI_KEY_DATA& reported);
