// Function keys on every page: a key that no widget took reaches the page's command handler, which
// matches it against the hot-key table. The handlers are page actions of the setup pages, which
// install them; a row without one does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vendor/key_code.h"

using HOT_KEY_HANDLER = EFI_STATUS (*)(UINTN first, UINTN second, UINTN third);

enum HOT_KEY_ROW : size_t {
    HOT_KEY_FAVOURITES,
    HOT_KEY_TOGGLE_MODE,
    HOT_KEY_BOOT_MENU,
    HOT_KEY_SCREEN_CAPTURE,
    HOT_KEY_FAN_PAGE,
    HOT_KEY_SAVE_AND_EXIT,
    HOT_KEY_LOAD_PREVIOUS_VALUES,
    HOT_KEY_LOAD_OPTIMIZED_DEFAULTS,
    HOT_KEY_GENERAL_HELP,
    HOT_KEY_ESCAPE,
    HOT_KEY_NO_OPERATION,
    HOT_KEY_ROWS,
};

struct HOT_KEY_ENTRY {
    EFI_INPUT_KEY Key;
    UINT32 ShiftState;
    HOT_KEY_HANDLER Handler;
    UINT64 Flag;
};

// Fills the handler of a row (NULL takes it away).
void SetHotKeyHandler(HOT_KEY_ROW row, HOT_KEY_HANDLER handler);
const HOT_KEY_ENTRY& GetHotKeyEntry(HOT_KEY_ROW row);
// Runs the handler of every row that the key matches; always false, so the key goes on.
bool HotKeyMatch(VENDOR_KEY_RECORD key);
