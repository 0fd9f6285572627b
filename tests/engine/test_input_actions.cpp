#include "engine/input/input_actions.h"

#include <gtest/gtest.h>

namespace {

VENDOR_KEY_RECORD Key(CHAR16 character, UINT16 scanCode, UINT32 shiftState = 0)
{
    VENDOR_KEY_RECORD key{};
    key.Key.Key.UnicodeChar = character;
    key.Key.Key.ScanCode = scanCode;
    key.Key.KeyState.KeyShiftState = shiftState;
    return key;
}

struct KEY_CASE {
    CHAR16 character;
    UINT16 scanCode;
    UINT32 shiftState;
    UINT32 action;
};

TEST(InputActions, KeysMapByTheDefaultTable)
{
    constexpr UINT32 VALID = EFI_SHIFT_STATE_VALID;
    const KEY_CASE cases[] = {
        {u'\r', SCAN_NULL, 0, ACTION_ENTER},
        {u'\r', SCAN_NULL, VALID, ACTION_ENTER},
        {u'\r', SCAN_NULL, VALID | EFI_LEFT_CONTROL_PRESSED, ACTION_NONE}, // Ctrl+M is not Enter
        {u'\t', SCAN_NULL, 0, ACTION_TAB},
        {u'\t', SCAN_NULL, VALID | EFI_RIGHT_SHIFT_PRESSED, ACTION_SHIFT_TAB},
        {u'\t', SCAN_NULL, VALID | EFI_LEFT_SHIFT_PRESSED, ACTION_SHIFT_TAB},
        {u'+', SCAN_NULL, 0, ACTION_PLUS},
        {u'+', SCAN_NULL, VALID | EFI_LEFT_SHIFT_PRESSED, ACTION_NONE}, // matching is exact
        {u'-', SCAN_NULL, 0, ACTION_MINUS},
        {u' ', SCAN_NULL, 0, ACTION_SPACE},
        {u'\b', SCAN_NULL, 0, ACTION_BACKSPACE},
        {0, SCAN_ESC, 0, ACTION_ESC},
        {0, SCAN_UP, 0, ACTION_UP},
        {0, SCAN_PAGE_DOWN, 0, ACTION_PAGE_DOWN},
        {0, SCAN_END, 0, ACTION_END},
        {u'k', SCAN_NULL, 0, ACTION_SCROLL_TEXT_UP},
        {u'm', SCAN_NULL, 0, ACTION_SCROLL_TEXT_DOWN},
        {u'K', SCAN_NULL, 0, ACTION_LETTER},
        {u'z', SCAN_NULL, 0, ACTION_LETTER},
        {u'7', SCAN_NULL, 0, ACTION_DIGIT},
        {0, SCAN_F1, 0, ACTION_NONE},
        {u'!', SCAN_NULL, 0, ACTION_NONE},
        {u'x', SCAN_UP, 0, ACTION_LETTER}, // a character with a scan code matches no row
    };
    for (const KEY_CASE& c : cases) {
        EXPECT_EQ(TranslateKeyToAction(Key(c.character, c.scanCode, c.shiftState)), c.action)
            << "char " << int(c.character) << " scan " << c.scanCode << " shift " << std::hex << c.shiftState;
    }
}

struct STATE_CASE {
    UINT32 actual;
    UINT32 wanted;
    bool match;
};

TEST(InputActions, ShiftStatesMatchEitherSideOfAWantedPair)
{
    const STATE_CASE cases[] = {
        {0x80000002, 0x80000003, true},  {0x80000001, 0x80000003, true},
        {0x80000000, 0x80000003, false}, {0x00000000, 0x80000000, true},
        {0x80000002, 0x00000000, false}, {0x80000008, 0x8000000C, true},  // left Ctrl for "either Ctrl"
        {0x80000028, 0x8000003C, true},                                   // left Ctrl and left Alt for both pairs
        {0x80000008, 0x8000003C, false},                                  // Alt missing
        {0x80000002, 0x80000002, true},  {0x80000001, 0x80000002, false}, // one side wanted: the other does not do
    };
    for (const STATE_CASE& c : cases) {
        EXPECT_EQ(KeyStatesMatch(c.actual, c.wanted), c.match) << std::hex << c.actual << " " << c.wanted;
    }
}

TEST(InputActions, PointerEventsMapByKind)
{
    const std::pair<UINT32, UINT32> cases[] = {
        {1, ACTION_ESC},        {2, ACTION_POINTER_20}, {3, ACTION_NONE},  {4, ACTION_ENTER},
        {6, ACTION_POINTER_21}, {9, ACTION_POINTER_22}, {10, ACTION_NONE},
    };
    for (const auto& [kind, action] : cases) {
        const POINTER_EVENT_RECORD event = {5, 6, kind};
        EXPECT_EQ(TranslatePointerToAction(&event), action) << kind;
    }
    EXPECT_EQ(TranslatePointerToAction(nullptr), UINT32(ACTION_NONE));
}

} // namespace
