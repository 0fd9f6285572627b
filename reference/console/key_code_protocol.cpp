#include "reference/console/key_code_protocol.h"

#include "efi_globals.h"
#include "reference/console/key_translation.h"

namespace {

struct KEY_CODE_SERVICE {
    VENDOR_KEY_CODE_PROTOCOL Protocol;
    // The console's extended input on the same handle: the queue that every read drains.
    EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* ConsoleInput;
    // The handle the protocol was installed on; NULL until then.
    EFI_HANDLE Handle;
};

KEY_CODE_SERVICE gKeyCodeService;

// Keys typed on the on-screen keyboard, read before the console's: a small ring that drops keys
// when it is full rather than overwrite the oldest.
constexpr size_t TYPED_KEY_SLOTS = 16;
EFI_KEY_DATA gTypedKeys[TYPED_KEY_SLOTS];
size_t gTypedFirst = 0;
size_t gTypedCount = 0;

bool TakeTypedKey(EFI_KEY_DATA& key)
{
    if (gTypedCount == 0) {
        return false;
    }
    key = gTypedKeys[gTypedFirst];
    gTypedFirst = (gTypedFirst + 1) % TYPED_KEY_SLOTS;
    --gTypedCount;
    return true;
}

EFI_STATUS EFIAPI ResetKeyCode(VENDOR_KEY_CODE_PROTOCOL* self, BOOLEAN extendedVerification)
{
    if (self != &gKeyCodeService.Protocol) {
        return EFI_INVALID_PARAMETER;
    }
    EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* input = gKeyCodeService.ConsoleInput;
    return input->Reset(input, extendedVerification);
}

EFI_STATUS EFIAPI ReadKeyCode(VENDOR_KEY_CODE_PROTOCOL* self, VENDOR_KEY_RECORD* key)
{
    if (self != &gKeyCodeService.Protocol || key == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    EFI_KEY_DATA reported{};
    if (TakeTypedKey(reported)) {
        *key = TranslateConsoleKey(reported);
        return EFI_SUCCESS;
    }
    EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* input = gKeyCodeService.ConsoleInput;
    const EFI_STATUS status = input->ReadKeyStrokeEx(input, &reported);
    if (EFI_ERROR(status)) {
        return status;
    }
    *key = TranslateConsoleKey(reported);
    return EFI_SUCCESS;
}

} // namespace

bool QueueTypedKey(const EFI_KEY_DATA& key)
{
    if (gTypedCount == TYPED_KEY_SLOTS) {
        return false;
    }
    gTypedKeys[(gTypedFirst + gTypedCount) % TYPED_KEY_SLOTS] = key;
    ++gTypedCount;
    return true;
}

EFI_STATUS InstallKeyCodeProtocol()
{
    if (gKeyCodeService.Handle != nullptr) {
        return EFI_SUCCESS;
    }
    EFI_HANDLE consoleIn = gST->ConsoleInHandle;
    if (consoleIn == nullptr) {
        return EFI_NOT_READY;
    }
    void* input = nullptr;
    EFI_STATUS status = gBS->HandleProtocol(consoleIn, &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, &input);
    if (EFI_ERROR(status)) {
        return status;
    }

    gKeyCodeService.ConsoleInput = static_cast<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*>(input);
    gKeyCodeService.Protocol = {
        .Reset = ResetKeyCode,
        .ReadKey = ReadKeyCode,
        // The console's own event: signalled exactly while its queue holds a key.
        .WaitForKey = gKeyCodeService.ConsoleInput->WaitForKeyEx,
    };
    status = gBS->InstallProtocolInterface(&consoleIn, &VENDOR_KEY_CODE_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                           &gKeyCodeService.Protocol);
    if (EFI_ERROR(status)) {
        gKeyCodeService.ConsoleInput = nullptr;
        return status;
    }
    gKeyCodeService.Handle = consoleIn;
    return EFI_SUCCESS;
}
