#include "reference/console/console_control.h"

#include "efi_globals.h"
#include "uefi/protocols/graphics_output.h"

namespace {

using OUTPUT_STRING = decltype(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL::OutputString);
using CLEAR_SCREEN = decltype(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL::ClearScreen);
using ENABLE_CURSOR = decltype(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL::EnableCursor);

// One text output whose drawing members the protocol stands in front of.
struct GUARDED_OUTPUT {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Output;
    OUTPUT_STRING OutputString;
    CLEAR_SCREEN ClearScreen;
    ENABLE_CURSOR EnableCursor;
    // The cursor visibility that the console's users asked for; applied again in text mode.
    BOOLEAN CursorWanted;
};

// The console output and standard error; they may be one and the same.
constexpr size_t GUARDED_OUTPUT_COUNT = 2;

struct CONSOLE_CONTROL_SERVICE {
    EFI_CONSOLE_CONTROL_PROTOCOL Protocol;
    EFI_CONSOLE_CONTROL_SCREEN_MODE Mode;
    GUARDED_OUTPUT Outputs[GUARDED_OUTPUT_COUNT];
    size_t OutputCount;
    EFI_HANDLE Handle;
};

CONSOLE_CONTROL_SERVICE gConsoleControl;

GUARDED_OUTPUT* FindGuardedOutput(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* output)
{
    for (size_t i = 0; i < gConsoleControl.OutputCount; ++i) {
        if (gConsoleControl.Outputs[i].Output == output) {
            return &gConsoleControl.Outputs[i];
        }
    }
    return nullptr;
}

bool InGraphicsMode()
{
    return gConsoleControl.Mode == EfiConsoleControlScreenGraphics;
}

EFI_STATUS EFIAPI GuardedOutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, const CHAR16* text)
{
    GUARDED_OUTPUT* guarded = FindGuardedOutput(self);
    if (guarded == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (InGraphicsMode()) {
        return EFI_SUCCESS;
    }
    return guarded->OutputString(self, text);
}

EFI_STATUS EFIAPI GuardedClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self)
{
    GUARDED_OUTPUT* guarded = FindGuardedOutput(self);
    if (guarded == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (InGraphicsMode()) {
        return EFI_SUCCESS;
    }
    return guarded->ClearScreen(self);
}

EFI_STATUS EFIAPI GuardedEnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, BOOLEAN visible)
{
    GUARDED_OUTPUT* guarded = FindGuardedOutput(self);
    if (guarded == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    guarded->CursorWanted = visible;
    if (InGraphicsMode()) {
        return EFI_SUCCESS;
    }
    return guarded->EnableCursor(self, visible);
}

void GuardOutput(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* output)
{
    if (output == nullptr || FindGuardedOutput(output) != nullptr ||
        gConsoleControl.OutputCount == GUARDED_OUTPUT_COUNT) {
        return;
    }
    GUARDED_OUTPUT& guarded = gConsoleControl.Outputs[gConsoleControl.OutputCount++];
    guarded = {
        .Output = output,
        .OutputString = output->OutputString,
        .ClearScreen = output->ClearScreen,
        .EnableCursor = output->EnableCursor,
        .CursorWanted = output->Mode != nullptr ? output->Mode->CursorVisible : FALSE,
    };
    // The members are patched in place: drivers that found the console before us call
    // through the same table.
    output->OutputString = GuardedOutputString;
    output->ClearScreen = GuardedClearScreen;
    output->EnableCursor = GuardedEnableCursor;
}

void ShowCursors(bool inTextMode)
{
    for (size_t i = 0; i < gConsoleControl.OutputCount; ++i) {
        GUARDED_OUTPUT& guarded = gConsoleControl.Outputs[i];
        const BOOLEAN visible = inTextMode ? guarded.CursorWanted : FALSE;
        (void)guarded.EnableCursor(guarded.Output, visible); // a console without a cursor keeps none
    }
}

EFI_STATUS EFIAPI GetConsoleMode(EFI_CONSOLE_CONTROL_PROTOCOL* self, EFI_CONSOLE_CONTROL_SCREEN_MODE* mode,
                                 BOOLEAN* graphicsExists, BOOLEAN* inputLocked)
{
    if (self != &gConsoleControl.Protocol || mode == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *mode = gConsoleControl.Mode;
    if (graphicsExists != nullptr) {
        void* graphics = nullptr;
        *graphicsExists =
            EFI_ERROR(gBS->LocateProtocol(&EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, nullptr, &graphics)) ? FALSE : TRUE;
    }
    if (inputLocked != nullptr) {
        *inputLocked = FALSE;
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetConsoleMode(EFI_CONSOLE_CONTROL_PROTOCOL* self, EFI_CONSOLE_CONTROL_SCREEN_MODE mode)
{
    if (self != &gConsoleControl.Protocol || mode >= EfiConsoleControlScreenMaxValue) {
        return EFI_INVALID_PARAMETER;
    }
    if (mode == gConsoleControl.Mode) {
        return EFI_SUCCESS;
    }
    const bool toText = mode == EfiConsoleControlScreenText;
    // Hide the cursor while the text console still draws; show it once it draws again.
    if (!toText) {
        ShowCursors(false);
    }
    gConsoleControl.Mode = mode;
    if (toText) {
        ShowCursors(true);
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LockConsoleInput(EFI_CONSOLE_CONTROL_PROTOCOL* self, CHAR16* password)
{
    (void)password;
    return self == &gConsoleControl.Protocol ? EFI_UNSUPPORTED : EFI_INVALID_PARAMETER;
}

} // namespace

EFI_STATUS InstallConsoleControl()
{
    if (gConsoleControl.Handle != nullptr) {
        return EFI_SUCCESS;
    }
    gConsoleControl.Protocol = {
        .GetMode = GetConsoleMode,
        .SetMode = SetConsoleMode,
        .LockStdIn = LockConsoleInput,
    };
    gConsoleControl.Mode = EfiConsoleControlScreenText;
    EFI_HANDLE handle = nullptr;
    const EFI_STATUS status = gBS->InstallProtocolInterface(&handle, &EFI_CONSOLE_CONTROL_PROTOCOL_GUID,
                                                            EFI_NATIVE_INTERFACE, &gConsoleControl.Protocol);
    if (EFI_ERROR(status)) {
        return status;
    }
    GuardOutput(gST->ConOut);
    GuardOutput(gST->StdErr);
    gConsoleControl.Handle = handle;
    return EFI_SUCCESS;
}
