// The hot-key table: which keys reach which page action.
#include <gtest/gtest.h>

#include "gui/framework/hot_keys.h"

namespace {

int gSaves = 0;
int gEscapes = 0;

EFI_STATUS OnSave(UINTN, UINTN, UINTN)
{
    ++gSaves;
    return EFI_SUCCESS;
}
EFI_STATUS OnEscape(UINTN, UINTN, UINTN)
{
    ++gEscapes;
    return EFI_SUCCESS;
}

VENDOR_KEY_RECORD Key(UINT16 scan, CHAR16 character, UINT32 shift)
{
    VENDOR_KEY_RECORD record{};
    record.Key.Key = {scan, character};
    record.Key.KeyState.KeyShiftState = shift;
    return record;
}

} // namespace

TEST(HotKeys, FunctionKeysWithoutShiftReachTheirActionsAndNothingConsumesThem)
{
    SetHotKeyHandler(HOT_KEY_SAVE_AND_EXIT, OnSave);
    SetHotKeyHandler(HOT_KEY_ESCAPE, OnEscape);
    constexpr UINT32 LEFT_SHIFT = EFI_SHIFT_STATE_VALID | EFI_LEFT_SHIFT_PRESSED;
    struct CASE {
        VENDOR_KEY_RECORD Key;
        int Saves;
        int Escapes;
    };
    const CASE cases[] = {
        {Key(0x14, 0, 0), 1, 0},                     // F10
        {Key(0x14, 0, EFI_SHIFT_STATE_VALID), 1, 0}, // the valid bit alone is no modifier
        {Key(0x14, 0, LEFT_SHIFT), 0, 0},            // Shift+F10 is another key
        {Key(0x17, 0, 0), 0, 1},                     // Esc
        {Key(0x15, 0, 0), 0, 0},                     // F11 matches and does nothing
        {Key(0, 0x0D, 0), 0, 0},                     // Enter is no hot key
    };
    for (const CASE& c : cases) {
        gSaves = 0;
        gEscapes = 0;
        EXPECT_FALSE(HotKeyMatch(c.Key));
        EXPECT_EQ(gSaves, c.Saves);
        EXPECT_EQ(gEscapes, c.Escapes);
    }
    EXPECT_EQ(GetHotKeyEntry(HOT_KEY_GENERAL_HELP).Key.ScanCode, 0x0B);
    EXPECT_EQ(GetHotKeyEntry(HOT_KEY_GENERAL_HELP).Flag, 1U);
    SetHotKeyHandler(HOT_KEY_SAVE_AND_EXIT, nullptr);
    SetHotKeyHandler(HOT_KEY_ESCAPE, nullptr);
}
