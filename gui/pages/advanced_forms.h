// The form pages of the advanced mode: one tab for each top-level form, and one page of setting
// rows for each form, built from the engine's parsed pages when first needed and kept until the
// front end ends. The help panel shows the help of the focused row.
#pragma once

#include "gui/framework/engine_pages/engine_pages.h"
#include "uefi.h"

// The form shown when setup starts.
constexpr UINT16 START_FORM_KEY = 10004;

// The favourites mode (gFavouritesMode, gFavouritesDepth) is ended by any other tab. How the next
// form is reached: 0 forward, 1 back (the depth then shrinks).
extern UINT8 gNavigatingBack;

// Appends one tab per top-level form to the root's tab strip.
void BuildAdvancedTabStrip();
// Builds the pages of engine page numbers first <= p < end that have none yet.
void TranslateFormsToRows(UINT32 first, UINT32 end);
GUI_NODE* FindAdvancedPageNode(UINT16 pageNumber);
GUI_NODE* FindAdvancedPageByKey(UINT16 formId);
// The page of the engine page number, built when it has none yet; NULL when it cannot be.
GUI_NODE* FindOrBuildAdvancedPage(UINT16 pageNumber);
void HideAdvancedFormPages();
void ShowAdvancedForm(UINT16 pageNumber);
// The way back from a form (its title row, Esc): the parent's form, or in favourites mode at depth
// 1 the favourites tab's form.
void ShowParentAdvancedForm(UINT16 parentPage);
// A tab's handler: shows its form, which slides in when the user changed the form.
void OnTabSelected(GUI_NODE_DATA* tab, void* argument);
// Ends a running slide of the form pages at once, the pages at their places: before a page is
// made again, whose widgets then go.
void FinishPageAnimations();
// Focuses the tab of the form (which shows it); false when no tab has that form.
bool SelectMenuTab(UINT16 formId);
// Gives the focus to the first row of the form shown.
void FocusCurrentFormPage();
// While the advanced root is shown with the focus on a setting of the current form, that setting
// becomes the return focus: a dialog or page opened from here gives the focus back to it, even when
// the pointer put it there, which tells no page of the change.
void KeepFocusedSettingForReturn();
// The help of the row that gained the focus goes to the help panel.
void OnSettingRowEvent(GUI_NODE_DATA* row, UINT64 flag);
// The style table of the form pages, which rows built elsewhere for them take too.
const STYLE_PROPERTY* FormPageStyles();
// Lets go of the tabs and form pages; their widgets must be gone.
void EndAdvancedForms();
// After the forms were parsed again while setup runs: the pages stand for the forms of now, and
// the tabs follow the top-level forms that came or left.
void ApplyFormsetChanges();
