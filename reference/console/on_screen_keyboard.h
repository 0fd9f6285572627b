// The board's on-screen keyboard: a grid of keys drawn through the graphics output it is given and
// pressed with the pointer it is given. A pressed key goes to the console's key-code queue, so the
// focused edit box reads it like any other key.
#pragma once

#include "uefi.h"

[[nodiscard]] EFI_STATUS InstallOnScreenKeyboard();
