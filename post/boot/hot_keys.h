// The Key#### hot keys of the boot options: read at POST so that the board's hot-key poll can
// boot the option a key names. A key whose option changed since the key was stored (its CRC no
// longer matches) is not loaded.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "post/boot/load_option.h"
#include "uefi.h"
#include "uefi/protocols/simple_text_input_ex.h"

struct HOT_KEY_OPTION {
    UINT16 ScanCode;   // OR of the scan codes of the option's keys
    CHAR16 Character;  // OR of their characters
    UINT32 ShiftState; // valid bit and the modifier pairs, either side of a pair allowed
    UINT16 BootOption;
    UINT32 OptionCrc; // of the Boot#### value when the key was loaded
};

extern std::vector<HOT_KEY_OPTION> gHotKeyOptions;

// Reads every Key#### value again and tells other drivers that key options are supported.
void LoadHotKeyOptions();
// The list from the Key#### values already read; keys without a matching option are dropped.
void SetHotKeyOptions(std::span<const KEY_OPTION> keys);
// The boot option of the first hot key that this key and its shift state press, or nothing.
std::optional<UINT16> FindHotKeyBootOption(const EFI_KEY_DATA& key);
