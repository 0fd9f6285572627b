// What the key-code protocol delivers for each console report: one form of each key.
#include <gtest/gtest.h>

#include <cstring>

#include "reference/console/key_translation.h"

namespace {

constexpr UINT32 VALID = EFI_SHIFT_STATE_VALID;
constexpr UINT32 LEFT_SHIFT = EFI_LEFT_SHIFT_PRESSED;
constexpr UINT32 RIGHT_SHIFT = EFI_RIGHT_SHIFT_PRESSED;
constexpr UINT32 LEFT_CTRL = EFI_LEFT_CONTROL_PRESSED;
constexpr UINT32 LEFT_ALT = EFI_LEFT_ALT_PRESSED;

struct KEY_CASE {
    const char* what;
    UINT16 scan;
    CHAR16 character;
    UINT32 shift;
    UINT16 expectedScan;
    CHAR16 expectedCharacter;
    UINT32 expectedShift;
};

const KEY_CASE KEY_CASES[] = {
    {"'+' typed as Shift and '='", SCAN_NULL, u'+', VALID | LEFT_SHIFT, SCAN_NULL, u'+', VALID},
    {"capital letter with right Shift", SCAN_NULL, u'K', VALID | RIGHT_SHIFT, SCAN_NULL, u'K', VALID},
    {"space with Shift", SCAN_NULL, u' ', VALID | LEFT_SHIFT, SCAN_NULL, u' ', VALID},
    {"non-ASCII letter with Shift", SCAN_NULL, u'\u00C9', VALID | LEFT_SHIFT, SCAN_NULL, u'\u00C9', VALID},
    {"Ctrl and Alt stay with a printable", SCAN_NULL, u'x', VALID | LEFT_SHIFT | LEFT_CTRL | LEFT_ALT, SCAN_NULL, u'x',
     VALID | LEFT_CTRL | LEFT_ALT},
    {"Shift+Tab keeps Shift", SCAN_NULL, u'\t', VALID | LEFT_SHIFT, SCAN_NULL, u'\t', VALID | LEFT_SHIFT},
    {"Enter is unchanged", SCAN_NULL, u'\r', VALID, SCAN_NULL, u'\r', VALID},
    {"Ctrl+M keeps Ctrl", SCAN_NULL, u'\r', VALID | LEFT_CTRL, SCAN_NULL, u'\r', VALID | LEFT_CTRL},
    {"Del as a scan code", SCAN_DELETE, 0, VALID, SCAN_DELETE, 0, VALID},
    {"Del as the DEL character", SCAN_NULL, 0x7F, VALID, SCAN_DELETE, 0, VALID},
    {"Del with a character beside its scan code", SCAN_DELETE, u'.', VALID, SCAN_DELETE, 0, VALID},
    {"F2", SCAN_F2, 0, VALID, SCAN_F2, 0, VALID},
    {"Shift+F8 keeps Shift", SCAN_F8, 0, VALID | LEFT_SHIFT, SCAN_F8, 0, VALID | LEFT_SHIFT},
    {"F12", SCAN_F12, 0, 0, SCAN_F12, 0, 0},
    {"a report without shift information", SCAN_NULL, u'=', 0, SCAN_NULL, u'=', 0},
    {"a shift key alone", SCAN_NULL, 0, VALID | LEFT_SHIFT, SCAN_NULL, 0, VALID | LEFT_SHIFT},
};

TEST(KeyTranslation, DeliversOneFormOfEachKey)
{
    for (const KEY_CASE& c : KEY_CASES) {
        SCOPED_TRACE(c.what);
        const EFI_KEY_DATA reported = {{c.scan, c.character}, {c.shift, EFI_TOGGLE_STATE_VALID}};
        const VENDOR_KEY_RECORD record = TranslateConsoleKey(reported);
        EXPECT_EQ(record.Key.Key.ScanCode, c.expectedScan);
        EXPECT_EQ(record.Key.Key.UnicodeChar, c.expectedCharacter);
        EXPECT_EQ(record.Key.KeyState.KeyShiftState, c.expectedShift);
        EXPECT_EQ(record.Key.KeyState.KeyToggleState, EFI_TOGGLE_STATE_VALID);
    }
}

TEST(KeyTranslation, VendorBytesKeepTheReportedShiftState)
{
    const EFI_KEY_DATA reported = {{SCAN_NULL, u'+'}, {VALID | LEFT_SHIFT, 0}};
    const VENDOR_KEY_RECORD record = TranslateConsoleKey(reported);
    BOARD_KEY_VENDOR_DATA vendor{};
    std::memcpy(&vendor, record.VendorData, sizeof(vendor));
    EXPECT_EQ(vendor.ReportedShiftState, VALID | LEFT_SHIFT);
    EXPECT_EQ(vendor.Reserved, 0u);
}

TEST(KeyTranslation, ControlCodesAreNotPrintable)
{
    for (CHAR16 c : {CHAR16(0), CHAR16(0x08), CHAR16(0x1B), CHAR16(0x1F), CHAR16(0x7F), CHAR16(0x85)}) {
        EXPECT_FALSE(IsPrintableCharacter(c)) << int(c);
    }
    for (CHAR16 c : {CHAR16(u' '), CHAR16(u'~'), CHAR16(0xA0), CHAR16(0x4E2D)}) {
        EXPECT_TRUE(IsPrintableCharacter(c)) << int(c);
    }
}

} // namespace
