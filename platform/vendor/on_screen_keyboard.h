// The platform's on-screen keyboard. The keyboard driver owns the interface; the graphical front
// end hands it a graphics output and a pointer of its own, so that the keyboard draws into the
// front end's window and sees the pointer only while it is over the keyboard. A flat table of
// 8-byte slots numbered from 0; the visible flag is a byte in slot 12, not a call.
#pragma once

#include "uefi.h"
#include "uefi/protocols/graphics_output.h"
#include "vendor/pointer.h"

inline constexpr EFI_GUID ON_SCREEN_KEYBOARD_PROTOCOL_GUID = {
    0x96FD60F3, 0x0BC8, 0x4A11, {0x84, 0xF1, 0x2E, 0xB1, 0xCB, 0x5B, 0xA5, 0xA3}};

// The key sets of SetMode; 0 releases the keyboard.
enum ON_SCREEN_KEYBOARD_MODE : UINT32 {
    ON_SCREEN_KEYBOARD_RELEASED = 0,
    ON_SCREEN_KEYBOARD_NUMERIC = 1,
    ON_SCREEN_KEYBOARD_FULL = 3,
};

struct ON_SCREEN_KEYBOARD_PROTOCOL;
using ON_SCREEN_KEYBOARD_CALL = EFI_STATUS(EFIAPI*)(ON_SCREEN_KEYBOARD_PROTOCOL* self);

struct ON_SCREEN_KEYBOARD_PROTOCOL {
    ON_SCREEN_KEYBOARD_CALL Start;                                                                       // 0
    ON_SCREEN_KEYBOARD_CALL Reserved1;                                                                   // 1
    ON_SCREEN_KEYBOARD_CALL Reserved2;                                                                   // 2
    ON_SCREEN_KEYBOARD_CALL Show;                                                                        // 3
    ON_SCREEN_KEYBOARD_CALL Hide;                                                                        // 4
    ON_SCREEN_KEYBOARD_CALL Reserved5;                                                                   // 5
    ON_SCREEN_KEYBOARD_CALL Reserved6;                                                                   // 6
    EFI_STATUS(EFIAPI* SetMode)(ON_SCREEN_KEYBOARD_PROTOCOL* self, UINT32 mode);                         // 7
    EFI_STATUS(EFIAPI* GetSize)(ON_SCREEN_KEYBOARD_PROTOCOL* self, UINT32* width, UINT32* height);       // 8
    EFI_STATUS(EFIAPI* SetPosition)(ON_SCREEN_KEYBOARD_PROTOCOL* self, UINT32 zero, INT32 y, INT32 x);   // 9
    EFI_STATUS(EFIAPI* GetPosition)(ON_SCREEN_KEYBOARD_PROTOCOL* self, UINT32 zero, INT32* y, INT32* x); // 10
    // The pointer the keyboard reads, given before each pointer state that lies over it; NULL otherwise.
    EFI_STATUS(EFIAPI* SetPointer)(ON_SCREEN_KEYBOARD_PROTOCOL* self, VENDOR_POINTER_PROTOCOL* pointer); // 11
    BOOLEAN Visible;                                                                                     // 12
    UINT8 VisiblePadding[7];
    ON_SCREEN_KEYBOARD_CALL Stop; // 13
    EFI_STATUS(EFIAPI* SetGraphicsOutput)
    (ON_SCREEN_KEYBOARD_PROTOCOL* self, EFI_GRAPHICS_OUTPUT_PROTOCOL* output,
     BOOLEAN draw);                     // 14
    ON_SCREEN_KEYBOARD_CALL Reserved15; // 15
    // Draws the whole keyboard into a width x height buffer of 32-bit pixels.
    EFI_STATUS(EFIAPI* Draw)(ON_SCREEN_KEYBOARD_PROTOCOL* self, UINT32* pixels); // 16
};
static_assert(offsetof(ON_SCREEN_KEYBOARD_PROTOCOL, SetMode) == 7 * 8);
static_assert(offsetof(ON_SCREEN_KEYBOARD_PROTOCOL, SetPointer) == 11 * 8);
static_assert(offsetof(ON_SCREEN_KEYBOARD_PROTOCOL, Visible) == 12 * 8);
static_assert(offsetof(ON_SCREEN_KEYBOARD_PROTOCOL, Stop) == 13 * 8);
static_assert(offsetof(ON_SCREEN_KEYBOARD_PROTOCOL, Draw) == 16 * 8);
