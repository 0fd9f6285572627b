// The board's console protocols over the firmware's consoles: the key-code protocol on the
// console's queue, console control in front of the text output, and the reordered display.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "efi_globals.h"
#include "reference/console/console_control.h"
#include "reference/console/display_modes.h"
#include "reference/console/key_code_protocol.h"
#include "tests/simulator/simulated_firmware.h"
#include "uefi/protocols/device_path.h"
#include "uefi/protocols/graphics_output.h"
#include "vendor/key_code.h"

namespace {

// The console's extended input: one queue of reports.
struct FAKE_INPUT {
    EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL Protocol;
    // Reports not yet read, oldest first. Both the console's own reader and the key-code protocol
    // draw from it, so a key taken by one is gone for the other.
    std::deque<EFI_KEY_DATA> Queue;
};
FAKE_INPUT gInput;

EFI_STATUS EFIAPI FakeReadKey(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*, EFI_KEY_DATA* key)
{
    // An empty queue is not a failure but the normal "no key yet" answer.
    if (gInput.Queue.empty()) {
        return EFI_NOT_READY;
    }
    *key = gInput.Queue.front();
    gInput.Queue.pop_front();
    return EFI_SUCCESS;
}

// A text output that records what reached the screen.
struct FAKE_OUTPUT {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL Protocol;
    SIMPLE_TEXT_OUTPUT_MODE Mode;
    // The text since the last clear that really got through to this output.
    std::u16string Screen;
    // Counts clears separately, because clearing a screen that is already empty would leave no
    // trace in Screen.
    int Clears;
};
FAKE_OUTPUT gOutput;

EFI_STATUS EFIAPI FakeOutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const CHAR16* text)
{
    gOutput.Screen += text;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*)
{
    ++gOutput.Clears;
    gOutput.Screen.clear();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeEnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, BOOLEAN visible)
{
    // Changes the reported mode directly, so tests can read the cursor's real state from it,
    // whatever was asked of a layer in front.
    gOutput.Mode.CursorVisible = visible;
    return EFI_SUCCESS;
}

// A display that lists 1024 x 600 before 1024 x 768.
const DISPLAY_MODE_SIZE DISPLAY_MODES[] = {{800, 600}, {1024, 600}, {1024, 768}, {1280, 1024}};
// Mode.Info points at the Info beside it, so the reported size changes as soon as Info is updated.
// ModesSet records the display's own mode numbers, which differ from the presented ones once the
// modes are reordered.
struct FAKE_DISPLAY {
    EFI_GRAPHICS_OUTPUT_PROTOCOL Protocol;
    EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE Mode;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION Info;
    std::vector<UINT32> ModesSet;
};
FAKE_DISPLAY gDisplay;

EFI_STATUS EFIAPI FakeQueryMode(EFI_GRAPHICS_OUTPUT_PROTOCOL*, UINT32 mode, UINTN* size,
                                EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** info)
{
    // The mode number indexes DISPLAY_MODES, so it must be checked before use.
    if (mode >= std::size(DISPLAY_MODES)) {
        return EFI_INVALID_PARAMETER;
    }
    void* buffer = nullptr;
    // A fresh pool buffer for each call, as the caller owns the result and releases it with
    // FreePool.
    EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, sizeof(**info), &buffer), EFI_SUCCESS);
    *info = static_cast<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION*>(buffer);
    **info = {.HorizontalResolution = DISPLAY_MODES[mode].Width, .VerticalResolution = DISPLAY_MODES[mode].Height};
    *size = sizeof(**info);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeSetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* self, UINT32 mode)
{
    // Accepts only the display's own protocol pointer: a layer in front that passed on its own
    // pointer would fail here.
    if (self != &gDisplay.Protocol || mode >= std::size(DISPLAY_MODES)) {
        return EFI_UNSUPPORTED;
    }
    // Logged before translation of any kind, so a test sees exactly which number reached the
    // display.
    gDisplay.ModesSet.push_back(mode);
    gDisplay.Mode.Mode = mode;
    gDisplay.Info.HorizontalResolution = DISPLAY_MODES[mode].Width;
    gDisplay.Info.VerticalResolution = DISPLAY_MODES[mode].Height;
    return EFI_SUCCESS;
}

// One PCI node of 6 bytes, for function 0 of device 2, followed by the 4-byte node that ends the
// path. The lengths are stored low byte first.
const UINT8 DISPLAY_PATH[] = {HARDWARE_DEVICE_PATH,           HW_PCI_DP, 6, 0, 0, 2, END_DEVICE_PATH_TYPE,
                              END_ENTIRE_DEVICE_PATH_SUBTYPE, 4,         0};

// The fakes are globals, so SetUp resets each of them before wiring it up again and putting it in
// place of the simulated firmware's consoles.
class Consoles : public testing::Test {
protected:
    void SetUp() override
    {
        // The simulated display already lists 1024 x 768 first, so only the fake below needs reordering.
        mFirmware.Graphics().SetModes({{1024, 768}, {1024, 600}});
        gInput = {};
        gInput.Protocol.ReadKeyStrokeEx = FakeReadKey;
        // A real event, so that the key-code protocol has something to share with the console's
        // input.
        ASSERT_EQ(gBS->CreateEvent(0, 0, nullptr, nullptr, &gInput.Protocol.WaitForKeyEx), EFI_SUCCESS);
        EFI_HANDLE input = nullptr;
        ASSERT_EQ(gBS->InstallProtocolInterface(&input, &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                &gInput.Protocol),
                  EFI_SUCCESS);
        // The key-code protocol is looked up on this handle, so it must be the one that carries
        // the fake input.
        gST->ConsoleInHandle = input;

        gOutput = {};
        gOutput.Protocol.OutputString = FakeOutputString;
        gOutput.Protocol.ClearScreen = FakeClearScreen;
        gOutput.Protocol.EnableCursor = FakeEnableCursor;
        gOutput.Protocol.Mode = &gOutput.Mode;
        gOutput.Mode.CursorVisible = TRUE;
        // Set before any test installs console control, which then has this output to stand in
        // front of.
        gST->ConOut = &gOutput.Protocol;
        gST->StdErr = &gOutput.Protocol;

        gDisplay = {};
        gDisplay.Protocol = {.QueryMode = FakeQueryMode, .SetMode = FakeSetMode, .Mode = &gDisplay.Mode};
        // The display starts in its own mode 1, and Info must agree with it: entry 1 of
        // DISPLAY_MODES is 1024 x 600.
        gDisplay.Mode = {.MaxMode = std::size(DISPLAY_MODES),
                         .Mode = 1,
                         .Info = &gDisplay.Info,
                         .SizeOfInfo = sizeof(gDisplay.Info)};
        gDisplay.Info = {.HorizontalResolution = 1024, .VerticalResolution = 600};
        // mDisplayHandle is null at first, so this call creates the handle; the next one adds the
        // graphics protocol to the same handle.
        ASSERT_EQ(gBS->InstallProtocolInterface(&mDisplayHandle, &EFI_DEVICE_PATH_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                const_cast<UINT8*>(DISPLAY_PATH)),
                  EFI_SUCCESS);
        ASSERT_EQ(gBS->InstallProtocolInterface(&mDisplayHandle, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID,
                                                EFI_NATIVE_INTERFACE, &gDisplay.Protocol),
                  EFI_SUCCESS);
    }

    VENDOR_KEY_CODE_PROTOCOL* KeyCode()
    {
        void* interface = nullptr;
        // Asks the console's input handle itself, so a protocol installed on some other handle
        // would not count.
        EXPECT_EQ(gBS->HandleProtocol(gST->ConsoleInHandle, &VENDOR_KEY_CODE_PROTOCOL_GUID, &interface), EFI_SUCCESS);
        return static_cast<VENDOR_KEY_CODE_PROTOCOL*>(interface);
    }

    EFI_CONSOLE_CONTROL_PROTOCOL* ConsoleControl()
    {
        void* interface = nullptr;
        EXPECT_EQ(gBS->LocateProtocol(&EFI_CONSOLE_CONTROL_PROTOCOL_GUID, nullptr, &interface), EFI_SUCCESS);
        return static_cast<EFI_CONSOLE_CONTROL_PROTOCOL*>(interface);
    }

    EFI_GRAPHICS_OUTPUT_PROTOCOL* DisplayOnHandle()
    {
        void* interface = nullptr;
        // Gives whatever is installed on the handle at the moment: the fake before
        // OrderDisplayModes, its replacement afterwards.
        EXPECT_EQ(gBS->HandleProtocol(mDisplayHandle, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, &interface), EFI_SUCCESS);
        return static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL*>(interface);
    }

    CSimulatedFirmware mFirmware;
    EFI_HANDLE mDisplayHandle = nullptr;
};

TEST_F(Consoles, EachKeyReachesOneReaderInTheOneForm)
{
    // A shifted character, a control character and a function key, one for each of the reads that
    // follow.
    gInput.Queue = {
        {{SCAN_NULL, u'+'}, {EFI_SHIFT_STATE_VALID | EFI_LEFT_SHIFT_PRESSED, 0}},
        {{SCAN_NULL, 0x7F}, {EFI_SHIFT_STATE_VALID, 0}},
        {{SCAN_F2, 0}, {EFI_SHIFT_STATE_VALID, 0}},
    };
    ASSERT_EQ(InstallKeyCodeProtocol(), EFI_SUCCESS);
    VENDOR_KEY_CODE_PROTOCOL* keys = KeyCode();
    // Both protocols wait on the same event, since they share one queue.
    EXPECT_EQ(keys->WaitForKey, gInput.Protocol.WaitForKeyEx);

    VENDOR_KEY_RECORD record{};
    ASSERT_EQ(keys->ReadKey(keys, &record), EFI_SUCCESS);
    EXPECT_EQ(record.Key.Key.UnicodeChar, u'+');
    // The key was queued with the left shift flag as well. For a printable character the shift is
    // already part of '+', so only the valid bit is left.
    EXPECT_EQ(record.Key.KeyState.KeyShiftState, EFI_SHIFT_STATE_VALID);

    // The console's own reader takes the next key; the key-code protocol never sees it.
    EFI_KEY_DATA direct{};
    ASSERT_EQ(gInput.Protocol.ReadKeyStrokeEx(&gInput.Protocol, &direct), EFI_SUCCESS);
    EXPECT_EQ(direct.Key.UnicodeChar, 0x7F);

    // F2 comes next, because the direct read above has removed 0x7F from the shared queue.
    ASSERT_EQ(keys->ReadKey(keys, &record), EFI_SUCCESS);
    EXPECT_EQ(record.Key.Key.ScanCode, SCAN_F2);
    // The queue is empty by now, and the fake's answer is passed on.
    EXPECT_EQ(keys->ReadKey(keys, &record), EFI_NOT_READY);
    EXPECT_EQ(keys->ReadKey(keys, nullptr), EFI_INVALID_PARAMETER);
    // Installed once, however often it is asked.
    EXPECT_EQ(InstallKeyCodeProtocol(), EFI_SUCCESS);
}

TEST_F(Consoles, TheKeyCodeProtocolWaitsForAConsoleInput)
{
    // Without a console input handle there is nothing to read keys from, and the call reports "not
    // ready".
    gST->ConsoleInHandle = nullptr;
    EXPECT_EQ(InstallKeyCodeProtocol(), EFI_NOT_READY);
}

TEST_F(Consoles, GraphicsModeKeepsTextOffTheScreen)
{
    ASSERT_EQ(InstallConsoleControl(), EFI_SUCCESS);
    EFI_CONSOLE_CONTROL_PROTOCOL* control = ConsoleControl();
    // Starts with a value that is no screen mode, just as graphics starts as FALSE, so the checks
    // below show that GetMode filled both in. The fourth result may be left out by passing null.
    EFI_CONSOLE_CONTROL_SCREEN_MODE mode = EfiConsoleControlScreenMaxValue;
    BOOLEAN graphics = FALSE;
    ASSERT_EQ(control->GetMode(control, &mode, &graphics, nullptr), EFI_SUCCESS);
    EXPECT_EQ(mode, EfiConsoleControlScreenText);
    EXPECT_EQ(graphics, TRUE);

    // gST->ConOut is read anew for each call, so the text goes through whatever output is
    // installed there now.
    ASSERT_EQ(gST->ConOut->OutputString(gST->ConOut, u"text "), EFI_SUCCESS);
    ASSERT_EQ(control->SetMode(control, EfiConsoleControlScreenGraphics), EFI_SUCCESS);
    // Entering graphics mode hides the cursor on the real output, though nobody asked for that
    // through EnableCursor.
    EXPECT_EQ(gOutput.Mode.CursorVisible, FALSE);
    // In graphics mode the calls still report success, so callers need not know the mode, but none
    // of them reaches the output below.
    EXPECT_EQ(gST->ConOut->OutputString(gST->ConOut, u"hidden"), EFI_SUCCESS);
    EXPECT_EQ(gST->ConOut->ClearScreen(gST->ConOut), EFI_SUCCESS);
    // The request is not carried out now but remembered; it takes effect on the return to text
    // mode.
    EXPECT_EQ(gST->ConOut->EnableCursor(gST->ConOut, TRUE), EFI_SUCCESS);
    EXPECT_EQ(gOutput.Screen, u"text ");
    EXPECT_EQ(gOutput.Clears, 0);
    EXPECT_EQ(gOutput.Mode.CursorVisible, FALSE);

    // Back in text mode the cursor is as it was last asked for, and text is drawn again.
    ASSERT_EQ(control->SetMode(control, EfiConsoleControlScreenText), EFI_SUCCESS);
    EXPECT_EQ(gOutput.Mode.CursorVisible, TRUE);
    ASSERT_EQ(gST->ConOut->OutputString(gST->ConOut, u"again"), EFI_SUCCESS);
    // "hidden" was dropped and not held back for later, and the suppressed clear has left "text "
    // in place.
    EXPECT_EQ(gOutput.Screen, u"text again");

    // EfiConsoleControlScreenMaxValue only marks the end of the modes and cannot be set.
    EXPECT_EQ(control->SetMode(control, EfiConsoleControlScreenMaxValue), EFI_INVALID_PARAMETER);
    EXPECT_EQ(control->LockStdIn(control, nullptr), EFI_UNSUPPORTED);
}

TEST_F(Consoles, TheDisplayListsAndSets1024x768First)
{
    // The result counts displays that were changed. The simulated one already lists 1024 x 768
    // first and is left out, so only the fake counts.
    EXPECT_EQ(OrderDisplayModes(), 1u);
    EFI_GRAPHICS_OUTPUT_PROTOCOL* output = DisplayOnHandle();
    // The handle now carries another protocol, which translates mode numbers and calls the fake
    // behind it.
    ASSERT_NE(output, &gDisplay.Protocol);
    // The display was in its own mode 1, 1024 x 600: that is mode 2 as presented.
    EXPECT_EQ(output->Mode->Mode, 2u);

    UINTN size = 0;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* info = nullptr;
    // Presented mode 1 is the display's own mode 2, so the query must answer 1024 x 768 and not
    // 1024 x 600.
    ASSERT_EQ(output->QueryMode(output, 1, &size, &info), EFI_SUCCESS);
    EXPECT_EQ(info->HorizontalResolution, 1024u);
    EXPECT_EQ(info->VerticalResolution, 768u);
    ASSERT_EQ(gBS->FreePool(info), EFI_SUCCESS);

    ASSERT_EQ(output->SetMode(output, 1), EFI_SUCCESS);
    // The display receives its own number 2, while the caller keeps seeing the number it asked
    // for, 1.
    EXPECT_EQ(gDisplay.ModesSet, std::vector<UINT32>{2});
    EXPECT_EQ(output->Mode->Mode, 1u);
    // The size reported with the mode must follow the change as well, from 600 lines to 768.
    EXPECT_EQ(output->Mode->Info->VerticalResolution, 768u);

    // Modes that did not trade places keep their numbers; a second pass changes nothing.
    ASSERT_EQ(output->SetMode(output, 3), EFI_SUCCESS);
    EXPECT_EQ(gDisplay.ModesSet.back(), 3u);
    EXPECT_EQ(OrderDisplayModes(), 0u);
    // The replacement from the first pass is still there: a second one in front of it would swap
    // the two modes back.
    EXPECT_EQ(DisplayOnHandle(), output);
}

} // namespace
