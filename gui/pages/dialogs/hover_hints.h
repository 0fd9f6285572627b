// The hints of the advanced mode's header buttons: while the pointer is on a button, a one-line
// tooltip under the pointer says what the button does. The "Hot Keys" button's command lives here
// too: its activation shows the general help.
#pragma once

#include <cstdint>

#include "gui/framework/page_tree/page_tree.h"
#include "uefi.h"

// The pointer entered (event 0) or left (1) a button: the hint of text id, width design pixels
// wide, shows under the pointer or goes. A hint that would leave the screen is not shown, unless
// keepOnScreen moves it in from the right edge.
void ShowHoverHint(uint16_t event, EFI_STRING_ID text, int32_t width, bool keepOnScreen);

// The "Hot Keys" button's command: activation (no argument) opens the general help; the pointer's
// entering and leaving (a 16-bit 0 or 1) show and hide its hint.
void OnHotKeysButton(GUI_NODE_DATA* data, void* event);

// The hint of the language button.
inline constexpr EFI_STRING_ID LANGUAGE_HINT_TEXT = 525;
inline constexpr int32_t HINT_WIDTH = 115;
