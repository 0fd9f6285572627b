// The boot menu popup of the simple mode: the enabled boot-menu entries as a list; choosing one boots
// it at once with the screen saved around the boot, and Cancel goes back. F8 opens it on the page that
// hosts it, when the board's item control allows.
#pragma once

#include <cstdint>

#include "gui/framework/page_tree/page_tree.h"
#include "uefi.h"

extern GUI_NODE* gBootMenuPage;
// The number of boot-menu entries when the popup was opened.
extern uint16_t gBootMenuPopupCount;

// The page on which F8 opens the popup (the simple-mode dashboard registers itself); NULL for none.
void SetBootMenuHostPage(GUI_NODE* page);
EFI_STATUS HotKeyBootMenu(UINTN, UINTN, UINTN);

// Opens the popup, or says that there is nothing to boot; returns 0.
uint32_t ShowBootMenuPopup(void* unused);
// -1 fills the list; n >= 0 boots the n-th line's entry; other values do nothing.
void BootMenuListEvent(GUI_NODE_DATA* data, void* event);
void CloseBootMenuPopup(GUI_NODE_DATA* data, void* argument);
// The entry index of the n-th listed line: disabled entries are not listed.
uint32_t BootMenuEntryOfLine(uint32_t line);
void ReleaseBootMenuPage();
