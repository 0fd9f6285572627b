// The full-screen opaque black page: shown behind the boot-menu popup and while the front end
// starts, before any setup page exists. It has no children and is built anew for each run.
#pragma once

#include "gui/framework/page_tree/page_tree.h"

extern GUI_NODE gBlankPage;

// Gives the page its data record and its style; false when memory runs out.
bool PrepareBlankPage();
// Takes its widgets down and frees its record and properties.
void ReleaseBlankPage();
