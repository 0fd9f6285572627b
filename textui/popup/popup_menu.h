// The text popup menu: a list of items in a centred window with a boxed title above it and an
// optional help text below it. Arrows move, an item's own hot key chooses it, Enter runs the
// chosen item's callback, and Esc leaves.
#pragma once

#include "uefi.h"
#include "vendor/post_services.h"

enum MENU_ITEM_KIND : UINT8 {
    MENU_ITEM_NORMAL = 0,
    MENU_ITEM_DISABLED = 1,   // shown grey, skipped by Up and Down
    MENU_ITEM_HIDDEN_KEY = 2, // not listed; its hot key triggers it
    MENU_ITEM_EXIT_KEY = 3,   // not listed; its hot key ends the menu
};
constexpr EFI_STRING_ID MENU_SEPARATOR_ID = 0;
constexpr EFI_STRING_ID MENU_HIDDEN_ITEM_ID = 1; // an item with this text id is never listed

// (user data, the menu, &index of the item in the caller's array).
using MENU_ITEM_CALLBACK = void(EFIAPI*)(void* userData, void* menu, UINT16* index);

struct MENU_ITEM {
    EFI_STRING_ID TextId; // MENU_SEPARATOR_ID draws a separator line
    UINT16 Reserved0;
    UINT16 HotKeyScanCode;
    CHAR16 HotKeyChar;
    UINT32 HotKeyShiftState;
    UINT32 Reserved1;
    MENU_ITEM_CALLBACK Callback;
    void* UserData;
    UINT8 Kind;
    UINT8 Reserved2[7];
};
static_assert(sizeof(MENU_ITEM) == 40);
static_assert(offsetof(MENU_ITEM, HotKeyScanCode) == 4);
static_assert(offsetof(MENU_ITEM, HotKeyShiftState) == 8);
static_assert(offsetof(MENU_ITEM, Callback) == 16);
static_assert(offsetof(MENU_ITEM, UserData) == 24);
static_assert(offsetof(MENU_ITEM, Kind) == 32);

// The popup-menu slot's text version. *selection is an index into items, in and out. A NULL
// handle means the engine's own package. EFI_ABORTED after Esc or an exit key.
EFI_STATUS EFIAPI ShowTextPopupMenu(EFI_HII_HANDLE handle, EFI_STRING_ID titleId, EFI_STRING_ID helpId,
                                    MENU_ITEM* items, UINT16 itemCount, UINT16* selection);
