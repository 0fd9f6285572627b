// Input actions: keys and pointer events become CONTROL_ACTION codes once, through the
// key-to-action and pointer-to-action hooks, and controls switch on the code.
#pragma once

#include "uefi.h"
#include "vendor/key_code.h"

enum CONTROL_ACTION : UINT32 {
    ACTION_NONE = 0,
    ACTION_LEFT = 1,
    ACTION_RIGHT = 2,
    ACTION_UP = 3,
    ACTION_DOWN = 4,
    ACTION_PAGE_UP = 5,
    ACTION_PAGE_DOWN = 6,
    ACTION_TAB = 7,
    ACTION_SHIFT_TAB = 8,
    ACTION_ENTER = 9,
    ACTION_PLUS = 10,
    ACTION_MINUS = 11,
    ACTION_BACKSPACE = 12,
    ACTION_ESC = 13,
    ACTION_LETTER = 14,
    ACTION_DIGIT = 15,
    ACTION_SCROLL_TEXT_UP = 16,
    ACTION_SCROLL_TEXT_DOWN = 17,
    ACTION_HOME = 18,
    ACTION_END = 19,
    ACTION_POINTER_20 = 20,
    ACTION_POINTER_21 = 21,
    ACTION_POINTER_22 = 22,
    ACTION_SPACE = 24,
};

// Pointer-event record: the pointer's text cell, then the event kind.
struct POINTER_EVENT_RECORD {
    UINT32 Column;
    UINT32 Row;
    UINT32 Kind;
};
static_assert(sizeof(POINTER_EVENT_RECORD) == 12);

constexpr UINT32 POINTER_EVENT_ESCAPE = 1;
constexpr UINT32 POINTER_EVENT_KIND_2 = 2;
constexpr UINT32 POINTER_EVENT_SELECT = 4;
constexpr UINT32 POINTER_EVENT_KIND_6 = 6;
constexpr UINT32 POINTER_EVENT_KIND_9 = 9;

// One row of the default key table (12 bytes, the stored layout).
struct KEY_TABLE_ROW {
    UINT8 Action;
    UINT8 Reserved;
    CHAR16 UnicodeChar;
    UINT16 ScanCode;
    UINT16 Reserved2;
    UINT32 ShiftState;
};
static_assert(sizeof(KEY_TABLE_ROW) == 12);

constexpr size_t DEFAULT_KEY_TABLE_ROWS = 18;
extern const KEY_TABLE_ROW gDefaultKeyTable[DEFAULT_KEY_TABLE_ROWS];

// Raise HOOK_KEY_TO_ACTION / HOOK_POINTER_TO_ACTION; the last handler's result counts.
UINT32 MapKeyToAction(VENDOR_KEY_RECORD key);
UINT32 MapMouseToAction(const POINTER_EVENT_RECORD* event);

// The default mappings.
UINT32 TranslateKeyToAction(VENDOR_KEY_RECORD key);
UINT32 TranslatePointerToAction(const POINTER_EVENT_RECORD* event);

// Shift states compared so that a left-and-right pair set in the wanted state means either key.
bool KeyStatesMatch(UINT32 actual, UINT32 wanted);
