// The Key#### hot keys of the boot options: read at POST so that the board's hot-key poll can
// boot the option a key names.
#pragma once

#include <vector>

#include "post/boot/load_option.h"
#include "uefi.h"

extern std::vector<KEY_OPTION> gHotKeyOptions;

// Reads every Key#### value again.
void LoadHotKeyOptions();
// The boot option of the first hot key whose single key is this one, or nothing.
std::optional<UINT16> FindHotKeyBootOption(const EFI_INPUT_KEY& key);
