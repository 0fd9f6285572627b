// The advanced mode's pages inside a front-end run: built once when the front end starts, shown
// as the first page, and let go when the run ends.
#pragma once

#include "gui/framework/page_tree/page_tree.h"
#include "uefi.h"

class CRootWidget;

// Builds the advanced root page; the front end's start calls it before its first page.
// removeLogo drops the small header image, as the board's item control asks.
[[nodiscard]] EFI_STATUS BuildAdvancedPages(bool removeLogo);
// The root page on the screen, its texts read from the driver's strings in the current language.
void ShowAdvancedRoot();
// Takes the advanced pages' widgets down and frees their trees.
void EndAdvancedPages();
// Gives every text node below the node the string of its text id; nodes without widgets are skipped.
void FillTemplateTexts(GUI_NODE* node);
