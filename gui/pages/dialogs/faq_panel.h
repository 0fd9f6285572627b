// The FAQ note of the advanced mode's bottom bar: a small panel that points the user at the FAQ
// page. It stands over the advanced root while the pointer is on the "Search on FAQ" button, and
// after the button is activated, until another page is shown; the root keeps the input throughout.
#pragma once

#include "gui/framework/page_tree/page_tree.h"

extern GUI_NODE* gAdvancedFaqPanel;

// The button's command: activation (no argument) shows the note; the pointer's entering and leaving
// the button (a 16-bit 0 or 1) bring it to the front and send it back.
void OnAdvancedFaqButton(GUI_NODE_DATA* data, void* event);
// Frees the panel when the front end ends.
void ReleaseAdvancedFaqPanel();
