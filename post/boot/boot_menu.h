// The boot menu: the entries that the boot-menu popup and the boot pages list (one per boot
// option, one per device of a legacy group), and booting the chosen entry with the others as
// fallbacks.
#pragma once

#include "uefi.h"

struct BOOT_MENU_ENTRY {
    const CHAR16* Name; // points into the option records
    UINT32 Index;
};

extern BOOT_MENU_ENTRY* gBootMenuList;
extern UINT32 gBootMenuCount;
extern UINT16 gBootMenuSelection;

enum BOOT_MENU_ORDER : UINT8 {
    MENU_IN_OPTION_ORDER = 0,
    MENU_IN_BOOT_ORDER = 1,
};

UINT16 CountBootMenuEntries();
// The entry's name, or NULL past the last entry; not owned by the caller.
const CHAR16* GetBootMenuEntryName(UINT32 index, UINT32 unused, UINT8 order);
// 1 when the entry is disabled; 0 past the last entry.
UINT8 IsBootMenuEntryDisabled(UINT32 index, UINT32 unused, UINT8 order, UINT8 checkOrder);

// EFI_NOT_FOUND without options, EFI_OUT_OF_RESOURCES past the last entry.
EFI_STATUS LaunchBootMenuEntry(UINT32 index, UINT32 unused);

EFI_STATUS LoadBootMenuList();
// The default of HOOK_BOOT_MENU_SELECTION: boots the chosen entry, then every other enabled one.
EFI_STATUS BootSelectedMenuEntry();
