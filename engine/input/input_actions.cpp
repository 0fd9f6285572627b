#include "engine/input/input_actions.h"

#include "engine/hooks/hooks.h"

namespace {

constexpr UINT32 SHIFT_PAIR_MASKS[] = {
    EFI_RIGHT_SHIFT_PRESSED | EFI_LEFT_SHIFT_PRESSED,
    EFI_RIGHT_CONTROL_PRESSED | EFI_LEFT_CONTROL_PRESSED,
    EFI_RIGHT_ALT_PRESSED | EFI_LEFT_ALT_PRESSED,
    EFI_RIGHT_LOGO_PRESSED | EFI_LEFT_LOGO_PRESSED,
};

constexpr UINT32 EITHER_SHIFT = EFI_SHIFT_STATE_VALID | EFI_RIGHT_SHIFT_PRESSED | EFI_LEFT_SHIFT_PRESSED;

constexpr KEY_TABLE_ROW Row(CONTROL_ACTION action, CHAR16 character, UINT16 scanCode, UINT32 shiftState = 0)
{
    return {UINT8(action), 0, character, scanCode, 0, shiftState};
}

} // namespace

const KEY_TABLE_ROW gDefaultKeyTable[DEFAULT_KEY_TABLE_ROWS] = {
    Row(ACTION_ENTER, u'\r', SCAN_NULL),
    Row(ACTION_TAB, u'\t', SCAN_NULL),
    Row(ACTION_SHIFT_TAB, u'\t', SCAN_NULL, EITHER_SHIFT),
    Row(ACTION_BACKSPACE, u'\b', SCAN_NULL),
    Row(ACTION_MINUS, u'-', SCAN_NULL),
    Row(ACTION_SPACE, u' ', SCAN_NULL),
    Row(ACTION_PLUS, u'+', SCAN_NULL),
    Row(ACTION_LEFT, 0, SCAN_LEFT),
    Row(ACTION_RIGHT, 0, SCAN_RIGHT),
    Row(ACTION_UP, 0, SCAN_UP),
    Row(ACTION_DOWN, 0, SCAN_DOWN),
    Row(ACTION_ESC, 0, SCAN_ESC),
    Row(ACTION_PAGE_UP, 0, SCAN_PAGE_UP),
    Row(ACTION_PAGE_DOWN, 0, SCAN_PAGE_DOWN),
    Row(ACTION_SCROLL_TEXT_UP, u'k', SCAN_NULL),
    Row(ACTION_SCROLL_TEXT_DOWN, u'm', SCAN_NULL),
    Row(ACTION_HOME, 0, SCAN_HOME),
    Row(ACTION_END, 0, SCAN_END),
};

bool KeyStatesMatch(UINT32 actual, UINT32 wanted)
{
    actual &= ~EFI_SHIFT_STATE_VALID;
    wanted &= ~EFI_SHIFT_STATE_VALID;
    if (actual == wanted) {
        return true;
    }
    for (const UINT32 pair : SHIFT_PAIR_MASKS) {
        if ((wanted & pair) == pair) {
            if ((actual & pair) == 0) {
                return false;
            }
            actual &= ~pair;
            wanted &= ~pair;
        }
    }
    return actual == wanted;
}

UINT32 TranslateKeyToAction(VENDOR_KEY_RECORD key)
{
    const EFI_KEY_DATA& data = key.Key;
    for (const KEY_TABLE_ROW& row : gDefaultKeyTable) {
        if (KeyStatesMatch(data.KeyState.KeyShiftState, row.ShiftState) && data.Key.UnicodeChar == row.UnicodeChar &&
            data.Key.ScanCode == row.ScanCode) {
            return row.Action;
        }
    }
    const CHAR16 c = data.Key.UnicodeChar;
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) {
        return ACTION_LETTER;
    }
    if (c >= u'0' && c <= u'9') {
        return ACTION_DIGIT;
    }
    return ACTION_NONE;
}

UINT32 TranslatePointerToAction(const POINTER_EVENT_RECORD* event)
{
    if (event == nullptr) {
        return ACTION_NONE;
    }
    switch (event->Kind) {
    case POINTER_EVENT_ESCAPE:
        return ACTION_ESC;
    case POINTER_EVENT_KIND_2:
        return ACTION_POINTER_20;
    case POINTER_EVENT_SELECT:
        return ACTION_ENTER;
    case POINTER_EVENT_KIND_6:
        return ACTION_POINTER_21;
    case POINTER_EVENT_KIND_9:
        return ACTION_POINTER_22;
    default:
        return ACTION_NONE;
    }
}

UINT32 MapKeyToAction(VENDOR_KEY_RECORD key)
{
    return MapKeyToActionIn(gHookTable, key);
}

UINT32 MapMouseToAction(const POINTER_EVENT_RECORD* event)
{
    return MapMouseToActionIn(gHookTable, event);
}
