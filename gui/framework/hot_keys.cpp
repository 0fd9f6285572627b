#include "gui/framework/hot_keys.h"

#include "engine/input/input_actions.h"

namespace {

constexpr UINT16 SCAN_HOT_F1 = 0x0B;
constexpr UINT16 SCAN_HOT_F2 = 0x0C;
constexpr UINT16 SCAN_HOT_F3 = 0x0D;
constexpr UINT16 SCAN_HOT_F5 = 0x0F;
constexpr UINT16 SCAN_HOT_F6 = 0x10;
constexpr UINT16 SCAN_HOT_F7 = 0x11;
constexpr UINT16 SCAN_HOT_F8 = 0x12;
constexpr UINT16 SCAN_HOT_F10 = 0x14;
constexpr UINT16 SCAN_HOT_F11 = 0x15;
constexpr UINT16 SCAN_HOT_F12 = 0x16;
constexpr UINT16 SCAN_HOT_ESC = 0x17;
// Rows whose flag is set; nothing acts on it.
constexpr UINT64 FLAGGED = 1;

HOT_KEY_ENTRY gHotKeyTable[HOT_KEY_ROWS] = {
    {{SCAN_HOT_F3, 0}, 0, nullptr, 0},       {{SCAN_HOT_F7, 0}, 0, nullptr, 0},
    {{SCAN_HOT_F8, 0}, 0, nullptr, 0},       {{SCAN_HOT_F12, 0}, 0, nullptr, 0},
    {{SCAN_HOT_F6, 0}, 0, nullptr, 0},       {{SCAN_HOT_F10, 0}, 0, nullptr, 0},
    {{SCAN_HOT_F2, 0}, 0, nullptr, FLAGGED}, {{SCAN_HOT_F5, 0}, 0, nullptr, FLAGGED},
    {{SCAN_HOT_F1, 0}, 0, nullptr, FLAGGED}, {{SCAN_HOT_ESC, 0}, 0, nullptr, 0},
    {{SCAN_HOT_F11, 0}, 0, nullptr, 0},
};

} // namespace

void SetHotKeyHandler(HOT_KEY_ROW row, HOT_KEY_HANDLER handler)
{
    if (row < HOT_KEY_ROWS && row != HOT_KEY_NO_OPERATION) {
        gHotKeyTable[row].Handler = handler;
    }
}

const HOT_KEY_ENTRY& GetHotKeyEntry(HOT_KEY_ROW row)
{
    return gHotKeyTable[row < HOT_KEY_ROWS ? row : HOT_KEY_NO_OPERATION];
}

bool HotKeyMatch(VENDOR_KEY_RECORD key)
{
    for (const HOT_KEY_ENTRY& row : gHotKeyTable) {
        const EFI_INPUT_KEY& pressed = key.Key.Key;
        if (pressed.ScanCode != row.Key.ScanCode || pressed.UnicodeChar != row.Key.UnicodeChar ||
            !KeyStatesMatch(key.Key.KeyState.KeyShiftState, row.ShiftState)) {
            continue;
        }
        if (row.Handler != nullptr) {
            (void)row.Handler(0, 0, 0);
        }
    }
    return false;
}
