// Where the user lands after leaving setup without saving: the front page with five panels (enter
// setup, continue, shell, boot priority, boot menu) whose order the user drags and "FPLayoutOrder"
// keeps; the boot priority page, which puts BootOrder into a new order; and the boot option page,
// which boots one boot-menu entry once. Built when the front end starts.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gui/framework/page_tree/page_tree.h"
#include "uefi.h"

extern GUI_NODE* gFrontPage;
extern GUI_NODE* gBootPriorityPage;
extern GUI_NODE* gBootOptionPage;

inline constexpr UINT16 FRONT_PAGE_FIRST_PANEL = 5;
inline constexpr UINT32 FRONT_PAGE_CONTINUE_ID = 0x106;
inline constexpr UINT16 FRONT_PAGE_PANELS = 5;

// The panel order that a stored "FPLayoutOrder" gives: only ten bytes naming each panel row (5-9)
// once count; anything else gives the template's order.
std::vector<UINT16> PanelOrderFromBytes(std::span<const UINT8> bytes);
// The icon class of a boot option by the first node of its path: 1 floppy, 3 CD or DVD, 5 USB,
// 2 for a hard disk, anything else and an option that does not exist.
UINT32 GetBootOptionIconClass(UINT16 number);

void StartFrontPages();
void EndFrontPages();
// The front page, as the page to return to.
void ShowFrontPage();
void ShowBootPriorityPage();
void ShowBootOptionPage();
// Esc on a boot page asks before it leaves, as the page's back arrow does. False when no boot page
// is shown.
bool EscapeFromBootPage();
// The boot priority page's Ok: the dragged order, merged into the stored one, becomes BootOrder and
// the working copy; nothing is written without a drag.
void StoreBootPriorityOrder();
// Save & Exit: the panel order, once the page was built.
void SaveFrontPageLayoutOrder();
