// The vendor key-code protocol, on the console-input handle: keys with their shift and
// toggle state, read from the same queue as the console's own input. Printable characters
// come without Shift in the shift state, and Del comes as scan code SCAN_DELETE with no
// character, so that the engine's exact key matching sees one form of each key.
#pragma once

#include "uefi.h"
#include "uefi/protocols/simple_text_input_ex.h"

inline constexpr EFI_GUID VENDOR_KEY_CODE_PROTOCOL_GUID = {
    0x0ADFB62D, 0xFF74, 0x484C, {0x89, 0x44, 0xF8, 0x5C, 0x4B, 0xEA, 0x87, 0xA8}};

// The 20-byte key record. Its first 12 bytes are an EFI_KEY_DATA; the last 8 are the console
// driver's own and are passed through unread by the engine.
struct VENDOR_KEY_RECORD {
    EFI_KEY_DATA Key;
    UINT8 VendorData[8];
};
static_assert(sizeof(EFI_KEY_DATA) == 12);
static_assert(sizeof(VENDOR_KEY_RECORD) == 20);
static_assert(offsetof(VENDOR_KEY_RECORD, Key.KeyState.KeyShiftState) == 4);
static_assert(offsetof(VENDOR_KEY_RECORD, Key.KeyState.KeyToggleState) == 8);

struct VENDOR_KEY_CODE_PROTOCOL {
    EFI_STATUS(EFIAPI* Reset)(VENDOR_KEY_CODE_PROTOCOL* self, BOOLEAN extendedVerification);
    // EFI_NOT_READY when no key is queued. A record whose toggle state has
    // EFI_KEY_STATE_EXPOSED and no scan code or character reports a shift change only.
    EFI_STATUS(EFIAPI* ReadKey)(VENDOR_KEY_CODE_PROTOCOL* self, VENDOR_KEY_RECORD* key);
    // Signalled while a key is queued.
    EFI_EVENT WaitForKey;
};
static_assert(offsetof(VENDOR_KEY_CODE_PROTOCOL, ReadKey) == sizeof(void*));
