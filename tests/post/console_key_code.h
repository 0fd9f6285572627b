// The vendor key-code protocol as the board offers it, over the simulated console's own key queue:
// for tests of the POST hot keys, which read keys through it.
#pragma once

#include "tests/simulator/simulated_firmware.h"
#include "vendor/key_code.h"

inline EFI_STATUS EFIAPI ReadConsoleVendorKey(VENDOR_KEY_CODE_PROTOCOL*, VENDOR_KEY_RECORD* record)
{
    *record = {};
    EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* input = CSimulatedFirmware::Current().Console().InputEx();
    return input->ReadKeyStrokeEx(input, &record->Key);
}

inline EFI_STATUS EFIAPI ResetConsoleVendorKeys(VENDOR_KEY_CODE_PROTOCOL*, BOOLEAN)
{
    return EFI_SUCCESS;
}

inline VENDOR_KEY_CODE_PROTOCOL MakeConsoleKeyCode()
{
    return {ResetConsoleVendorKeys, ReadConsoleVendorKey, nullptr};
}
