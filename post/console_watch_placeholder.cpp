// Placeholder until console arrival is built: the screen buffers are not allocated, and the
// console notifications are registered (one per console protocol and one more for graphics
// output) with a notify function that does nothing yet. The POST flow replaces this file.
#include "efi_globals.h"
#include "post/console_watch.h"
#include "uefi/protocols/graphics_output.h"
#include "uefi/protocols/simple_pointer.h"
#include "uefi/protocols/simple_text_input_ex.h"

namespace {

constexpr EFI_GUID CONSOLE_CONTROL_PROTOCOL_GUID = {
    0xF42F7782, 0x012E, 0x4C12, {0x99, 0x56, 0x49, 0xF9, 0x43, 0x04, 0xF7, 0x21}};
constexpr EFI_GUID VENDOR_POINTER_PROTOCOL_GUID = {
    0xC7A7030C, 0xC3D8, 0x45EE, {0xBE, 0xD9, 0x5D, 0x9E, 0x76, 0x76, 0x29, 0x53}};

const EFI_GUID* const WATCHED[] = {
    &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID,    &CONSOLE_CONTROL_PROTOCOL_GUID, &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID,
    &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, &VENDOR_POINTER_PROTOCOL_GUID,  &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID,
};
constexpr size_t WATCH_COUNT = sizeof(WATCHED) / sizeof(WATCHED[0]);

// Plain handles: a global owner would close them after the firmware is gone.
EFI_EVENT gWatchEvents[WATCH_COUNT];
void* gRegistrations[WATCH_COUNT];

void EFIAPI OnConsoleArrived(EFI_EVENT, void*) {}

} // namespace

EFI_STATUS AllocScreenBuffers()
{
    return EFI_SUCCESS;
}

EFI_STATUS WatchConsoles()
{
    EFI_STATUS status = EFI_SUCCESS;
    for (size_t i = 0; i < WATCH_COUNT; ++i) {
        status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnConsoleArrived, nullptr, &gWatchEvents[i]);
        if (EFI_ERROR(status)) {
            return status;
        }
        status = gBS->RegisterProtocolNotify(WATCHED[i], gWatchEvents[i], &gRegistrations[i]);
        if (EFI_ERROR(status)) {
            return status;
        }
        (void)gBS->SignalEvent(gWatchEvents[i]); // finds consoles that are already there
    }
    return status;
}

void UnwatchConsoles()
{
    for (EFI_EVENT& event : gWatchEvents) {
        if (event != nullptr) {
            (void)gBS->CloseEvent(event); // its registration goes with it
            event = nullptr;
        }
    }
}
