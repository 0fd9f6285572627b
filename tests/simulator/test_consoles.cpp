// The simulated consoles, display and pointer, and the scenario layer that drives them.
#include "tests/simulator/scenario.h"

#include "efi_globals.h"
#include "uefi/protocols/graphics_output.h"
#include "uefi/protocols/simple_pointer.h"
#include "uefi/protocols/simple_text_input_ex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Google Test builds a new fixture object for each TEST_F, so a test starts with its own simulated
// firmware and no keys, text or pixels from the test before. The tests use gST and gBS with no
// setup of their own, so fw has to exist first.
class Consoles : public ::testing::Test {
protected:
    CSimulatedFirmware fw;
};

TEST_F(Consoles, OutputKeepsAGridWithAttributesThatWrapsAndScrolls)
{
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
    ASSERT_EQ(out->SetAttribute(out, EfiTextAttribute(EFI_WHITE, EFI_BLUE)), EFI_SUCCESS);
    // Two cells are left in an 80-column row: a and b fill columns 78 and 79, and c wraps to
    // column 0 of row 1.
    ASSERT_EQ(out->SetCursorPosition(out, 78, 0), EFI_SUCCESS);
    ASSERT_EQ(out->OutputString(out, u"abc"), EFI_SUCCESS);
    EXPECT_EQ(fw.Console().Row(0).substr(78), u"ab");
    EXPECT_EQ(fw.Console().Row(1).substr(0, 1), u"c");
    EXPECT_EQ(fw.Console().CellAt(79, 0).attribute, EfiTextAttribute(EFI_WHITE, EFI_BLUE));

    // Row 24 is the bottom row here, so the line feed moves the whole grid up: "last" goes to row
    // 23, "next" lands on row 24, and the c wrapped onto row 1 reaches row 0.
    ASSERT_EQ(out->SetCursorPosition(out, 0, 24), EFI_SUCCESS);
    ASSERT_EQ(out->OutputString(out, u"last\r\nnext"), EFI_SUCCESS);
    EXPECT_EQ(fw.Console().Row(23).substr(0, 4), u"last");
    EXPECT_EQ(fw.Console().Row(24).substr(0, 4), u"next");
    EXPECT_EQ(fw.Console().Row(0).substr(0, 1), u"c"); // scrolled up by one

    // Columns run from 0 to 79, so 80 is the first one refused. Attribute 0x80 sets bit 7, above
    // the foreground bits 0-3 and the background bits 4-6.
    EXPECT_EQ(out->SetCursorPosition(out, 80, 0), EFI_UNSUPPORTED);
    EXPECT_EQ(out->SetAttribute(out, 0x80), EFI_UNSUPPORTED);
    UINTN columns = 0;
    UINTN rows = 0;
    EXPECT_EQ(out->QueryMode(out, 3, &columns, &rows), EFI_SUCCESS);
    EXPECT_EQ(columns, 128u);
    // Modes count from 0, which makes MaxMode itself the first invalid number.
    EXPECT_EQ(out->QueryMode(out, static_cast<UINTN>(out->Mode->MaxMode), &columns, &rows), EFI_UNSUPPORTED);
    ASSERT_EQ(out->SetMode(out, 3), EFI_SUCCESS);
    EXPECT_EQ(fw.Console().Rows().size(), 40u);
    EXPECT_NE(gST->ConsoleInHandle, gST->ConsoleOutHandle);
}

// A key notify function receives the key data and no context pointer, so OnF2 hands its results
// back through these globals. Nothing resets them: the exact count of 1 relies on a single test
// registering OnF2.
EFI_KEY_DATA gNotified{};
int gNotifyCount = 0;
EFI_TPL gNotifyTpl = 0;

EFI_STATUS EFIAPI OnF2(EFI_KEY_DATA* key)
{
    gNotified = *key;
    ++gNotifyCount;
    // The level has to be read inside the callback, since the test can't observe it after the
    // return.
    gNotifyTpl = CSimulatedFirmware::Current().Events().CurrentTpl();
    return EFI_SUCCESS;
}

TEST_F(Consoles, KeysComeOutInOrderWithTheirShiftState)
{
    fw.Console().Press(ScanKey(SCAN_F10));
    fw.Console().Press(CharKey(u'x', EFI_LEFT_CONTROL_PRESSED | EFI_LEFT_ALT_PRESSED));

    UINTN index = 9;
    ASSERT_EQ(gBS->WaitForEvent(1, &gST->ConIn->WaitForKey, &index), EFI_SUCCESS);
    EFI_INPUT_KEY key{};
    ASSERT_EQ(gST->ConIn->ReadKeyStroke(gST->ConIn, &key), EFI_SUCCESS);
    EXPECT_EQ(key.ScanCode, SCAN_F10);
    // The second key is read through the extended protocol to show that both input protocols drain
    // one queue in order.
    EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* ex = fw.Console().InputEx();
    EFI_KEY_DATA data{};
    ASSERT_EQ(ex->ReadKeyStrokeEx(ex, &data), EFI_SUCCESS);
    EXPECT_EQ(data.Key.UnicodeChar, u'x');
    EXPECT_EQ(data.KeyState.KeyShiftState, EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED | EFI_LEFT_ALT_PRESSED);
    const VIRTUAL_TIME before = fw.Now();
    EXPECT_EQ(gST->ConIn->ReadKeyStroke(gST->ConIn, &key), EFI_NOT_READY);
    EXPECT_GT(fw.Now(), before); // a poll costs virtual time
}

TEST_F(Consoles, KeyNotifyRunsAtCallbackForTheRegisteredKeyOnly)
{
    EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* ex = fw.Console().InputEx();
    EFI_KEY_DATA f2{};
    // KeyState stays zero, which in a registration means that the shift state isn't compared.
    f2.Key.ScanCode = SCAN_F2;
    void* handle = nullptr;
    ASSERT_EQ(ex->RegisterKeyNotify(ex, &f2, OnF2, &handle), EFI_SUCCESS);
    fw.Console().Press(ScanKey(SCAN_F1));
    fw.Console().Press(ScanKey(SCAN_F2));
    // No wait stands between the presses and this check, so the notify must have run by the time
    // Press returns.
    EXPECT_EQ(gNotifyCount, 1);
    EXPECT_EQ(gNotified.Key.ScanCode, SCAN_F2);
    EXPECT_EQ(gNotifyTpl, TPL_CALLBACK);
    EXPECT_EQ(fw.Console().PendingKeys(), 2u); // a notify does not take the key away
    ASSERT_EQ(ex->UnregisterKeyNotify(ex, handle), EFI_SUCCESS);
    fw.Console().Press(ScanKey(SCAN_F2));
    EXPECT_EQ(gNotifyCount, 1);
}

TEST_F(Consoles, DisplayListsItsModesAndBlitsWithinBounds)
{
    EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = nullptr;
    ASSERT_EQ(gBS->LocateProtocol(&EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, nullptr, reinterpret_cast<void**>(&gop)),
              EFI_SUCCESS);
    int mode600 = -1;
    int mode768 = -1;
    for (UINT32 m = 0; m < gop->Mode->MaxMode; ++m) {
        UINTN size = 0;
        // QueryMode allocates info and the caller owns it, hence the FreePool on each pass.
        EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* info = nullptr;
        ASSERT_EQ(gop->QueryMode(gop, m, &size, &info), EFI_SUCCESS);
        // The conditional picks the variable to assign: height 600 stores m in mode600, any other
        // height at this width in mode768.
        if (info->HorizontalResolution == 1024) {
            (info->VerticalResolution == 600 ? mode600 : mode768) = static_cast<int>(m);
        }
        (void)gBS->FreePool(info);
    }
    ASSERT_GE(mode600, 0);
    // As mode600 is at least 0, this also fails if mode768 was never found and is still -1.
    EXPECT_LT(mode600, mode768);
    ASSERT_EQ(gop->SetMode(gop, static_cast<UINT32>(mode768)), EFI_SUCCESS);
    EXPECT_EQ(gop->Mode->Info->HorizontalResolution, 1024u);

    // The fields are ordered blue, green, red, reserved, so the third one gives 0xFF0000 from
    // Pixel.
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL red = {0, 0, 0xFF, 0};
    // The fill covers columns 10 to 13 and rows 20 to 21, so (13, 21) is its last pixel and (14,
    // 21) lies just outside.
    ASSERT_EQ(gop->Blt(gop, &red, EfiBltVideoFill, 0, 0, 10, 20, 4, 2, 0), EFI_SUCCESS);
    EXPECT_EQ(fw.Graphics().Pixel(13, 21), 0xFF0000u);
    EXPECT_EQ(fw.Graphics().Pixel(14, 21), 0u);
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL back[8] = {};
    // Here the source is the screen and the destination the buffer. A delta of 0 means tightly
    // packed rows, so back[7] is row 1, column 3: 1 * 4 + 3.
    ASSERT_EQ(gop->Blt(gop, back, EfiBltVideoToBltBuffer, 10, 20, 0, 0, 4, 2, 0), EFI_SUCCESS);
    EXPECT_EQ(back[7].Red, 0xFF);
    // 1020 + 5 = 1025 passes the 1024-pixel width by one.
    EXPECT_EQ(gop->Blt(gop, &red, EfiBltVideoFill, 0, 0, 1020, 0, 5, 1, 0), EFI_INVALID_PARAMETER);
    // Only accepted writes to the screen count as pixels sent: the fill, not the read or the refusal.
    EXPECT_EQ(fw.Graphics().PixelsSent(), 8u);
    fw.Graphics().ResetPixelsSent();
    EXPECT_EQ(fw.Graphics().PixelsSent(), 0u);

    const std::string path = ::testing::TempDir() + "sim_screen.png";
    ASSERT_TRUE(fw.Graphics().SavePng(path));
    std::ifstream png(path, std::ios::binary);
    char signature[4] = {};
    png.read(signature, 4);
    // A PNG file starts with a non-text byte, so the letters are compared from the second byte on.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    std::filesystem::remove(path);
}

TEST_F(Consoles, ClickReportsAMoveThenAPressAndARelease)
{
    EFI_SIMPLE_POINTER_PROTOCOL* pointer = fw.Pointer().Protocol();
    fw.Pointer().SetPosition(100, 100);
    // The move is the difference from the set position: 130 - 100 = 30 and 90 - 100 = -10. Each
    // GetState then takes one queued report, and the fourth call finds none.
    fw.Pointer().Click(130, 90);
    EFI_SIMPLE_POINTER_STATE state{};
    ASSERT_EQ(pointer->GetState(pointer, &state), EFI_SUCCESS);
    EXPECT_EQ(state.RelativeMovementX, 30);
    EXPECT_EQ(state.RelativeMovementY, -10);
    EXPECT_EQ(state.LeftButton, FALSE);
    ASSERT_EQ(pointer->GetState(pointer, &state), EFI_SUCCESS);
    EXPECT_EQ(state.LeftButton, TRUE);
    ASSERT_EQ(pointer->GetState(pointer, &state), EFI_SUCCESS);
    EXPECT_EQ(state.LeftButton, FALSE);
    EXPECT_EQ(pointer->GetState(pointer, &state), EFI_NOT_READY);
}

// A small driver loop in the product's manner: draw, wait for a key or the clock, act.
void MenuDriver()
{
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
    EFI_EVENT tick = nullptr;
    (void)gBS->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &tick);
    (void)gBS->SetTimer(tick, TimerPeriodic, TICKS_PER_SECOND);
    (void)out->ClearScreen(out);
    (void)out->OutputString(out, u"Main  Advanced  Exit");
    int seconds = 0;
    for (;;) {
        // The order matters: WaitForEvent returns the position in this array, so 0 is a key and 1
        // is the tick.
        EFI_EVENT events[] = {gST->ConIn->WaitForKey, tick};
        UINTN index = 0;
        (void)gBS->WaitForEvent(2, events, &index);
        if (index == 1) {
            std::u16string text = u"\r\nup " + std::u16string(1, static_cast<char16_t>(u'0' + ++seconds)) + u" s";
            (void)out->OutputString(out, text.c_str());
            continue;
        }
        EFI_INPUT_KEY key{};
        // Without a key, the loop goes back to waiting rather than act on the zeroed struct.
        if (gST->ConIn->ReadKeyStroke(gST->ConIn, &key) != EFI_SUCCESS) {
            continue;
        }
        if (key.ScanCode == SCAN_F10) {
            (void)out->OutputString(out, u"\r\nSave & reset? [y/n]");
        } else if (key.UnicodeChar == u'y') {
            // The loop has no other exit, so a scenario running this driver finishes only through
            // the reset. No record of the prompt is kept: y resets with or without F10 before it.
            gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
        }
    }
}

TEST(Scenario, ReadsLikeAUser)
{
    CSimulatedFirmware fw;
    CScenario s(fw);
    s.Start(MenuDriver);
    s.ExpectText(u"Advanced");
    // Checking that the prompt is absent first shows that F10 brought it up.
    s.ExpectNoText(u"Save & reset");
    s.Press(SCAN_F10);
    s.ExpectText(u"Save & reset");
    s.Press(u'y');
    ASSERT_TRUE(s.Finished());
    ASSERT_TRUE(s.ResetRequested().has_value());
    EXPECT_EQ(s.ResetRequested()->type, EfiResetCold);
}

TEST(Scenario, TimeRunsOnlyAsTheTestLetsIt)
{
    CSimulatedFirmware fw;
    // Declared after fw, s is destroyed before it, which matters when the driver is still waiting
    // at the end of the test.
    CScenario s(fw);
    s.Start(MenuDriver);
    EXPECT_LT(fw.Now(), TICKS_PER_SECOND);
    EXPECT_TRUE(s.RunUntil([&] { return s.ShowsText(u"up 3 s"); }, 10 * TICKS_PER_SECOND));
    // Equality shows that RunUntil stopped on the third one-second tick, not at its ten-second
    // limit.
    EXPECT_EQ(fw.Now(), 3 * TICKS_PER_SECOND);
    // Half a second from 3 s ends at 3.5 s, before the fourth tick, so the false result is a
    // timeout.
    EXPECT_FALSE(s.RunUntil([&] { return s.ShowsText(u"never"); }, TICKS_PER_SECOND / 2));
    EXPECT_FALSE(s.Finished()); // the driver is still waiting when the scenario ends
}

} // namespace
