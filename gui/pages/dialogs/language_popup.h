// The language popup of the advanced mode's header: the languages of the engine's list, each under
// its own name, in the popup list; the one chosen becomes setup's language at once.
#pragma once

#include "gui/framework/page_tree/page_tree.h"

// The language button's command: activation (no argument) opens the popup; the pointer's entering
// and leaving the button (a 16-bit 0 or 1) show and hide its hint.
void OnLanguageButton(GUI_NODE_DATA* data, void* event);
