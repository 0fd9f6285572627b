// The advanced mode's pages inside a front-end run: built once when the front end starts, shown
// as the first page, and let go when the run ends.
#pragma once

#include "gui/framework/page_tree/page_tree.h"
#include "uefi.h"

class CRootWidget;

// Makes these pages the graphical front end's: the driver's start calls it once.
void InstallAdvancedPages();
// The confirm dialog that leaving setup from the top page asks (the exit action's code); until one
// is given, Esc on a tab's form stays in setup.
using EXIT_CONFIRMATION = void (*)(UINT32 action);
void SetAdvancedExitConfirmation(EXIT_CONFIRMATION confirm);
// Builds the advanced root page with its tab strip and the form pages built ahead of time.
// removeLogo drops the small header image, as the board's item control asks.
[[nodiscard]] EFI_STATUS BuildAdvancedPages(bool removeLogo);
// The root page on the screen, its texts read from the driver's strings in the current language.
void ShowAdvancedRoot();
// Shows the root with the form of the start key (the first tab when no tab has it).
EFI_STATUS ShowAdvancedStartForm();
// Takes the advanced pages' widgets down and frees their trees.
void EndAdvancedPages();
// Gives every text node below the node the string of its text id (an empty text when the string
// cannot be read); nodes without widgets are skipped.
void FillTemplateTexts(GUI_NODE* node);
// The widget classes of the pages: the library's, with the pages' own value field for the setting
// rows' lists, numbers, texts, dates and times.
void RegisterAdvancedWidgetClasses();
