// The popups that other drivers reach through the POST services while the graphical front end runs:
// the popup list, a titled list of entries from which the user picks one, and the progress popup,
// which paints one frame per call and never waits for input.
#pragma once

#include <cstdint>

#include "gui/framework/page_tree/page_tree.h"
#include "gui/widgets/widget_services.h"
#include "textui/popup/popup_menu.h"
#include "uefi.h"
#include "vendor/post_services.h"

// An entry with this text cannot be chosen; entries in these states are not offered.
constexpr EFI_STRING_ID POPUP_ENTRY_UNCHOSEN_TEXT = 1;
constexpr UINT8 POPUP_ENTRY_NOT_OFFERED = 2;
constexpr UINT8 POPUP_ENTRY_HIDDEN = 3;

// EFI_SUCCESS with the chosen entry's position in the caller's array; EFI_ABORTED when the user
// chose nothing (Esc, Ok, Cancel, or nothing could be offered); EFI_INVALID_PARAMETER without items
// or selection; EFI_OUT_OF_RESOURCES. The strings come from the caller's package, or from the
// driver's own without one.
EFI_STATUS EFIAPI ShowPopupList(EFI_HII_HANDLE handle, EFI_STRING_ID title, EFI_STRING_ID help, MENU_ITEM* items,
                                UINT16 count, UINT16* selection);

// The list page's button commands: both end the list without a choice.
void PopupListOk(GUI_NODE_DATA* data, void* argument);
void PopupListCancel(GUI_NODE_DATA* data, void* argument);

// The progress popup: kind 1 opens it, 2 updates it (EFI_UNSUPPORTED without a handle pointer),
// 3 closes it; other kinds do nothing. EFI_NOT_READY without a console. Each call paints one frame.
EFI_STATUS EFIAPI ProgressDisplayHook(UINT8 kind, const CHAR16* title, const CHAR16* message, const CHAR16* legend,
                                      UINT64 value, void** handle, ZUL_END_KEY* key);
EFI_STATUS ShowProgressPopup(UINT8 kind, const CHAR16* title, const CHAR16* message, UINT64 value, void** handle);
// The percentage line of a value as the popup shows it; dots counts the dots after 99%.
void FormatProgressLine(UINT64 value, uint32_t dots, CHAR16* line, UINTN size);

// Frees both pages when the front end ends.
void ReleasePopupPages();
