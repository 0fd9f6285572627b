// The "My Favorite" tab of the advanced mode: the favourites as setting rows of their own
// questions, changed there as on their forms. The rows are made again whenever the favourites
// changed since the tab last showed them; a question whose form or row is gone shows no row. The
// tab shows the page of FAVOURITES_FORM_KEY, to which the board's forms give no questions.
#pragma once

#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/framework/page_tree/page_tree.h"
#include "uefi.h"

// Gives the tab of the favourites' form its command; the front end calls it when it starts.
void AttachFavouritesTab(GUI_NODE* advancedRoot);
// The tab's command: the favourites' rows, then the form shown in favourites mode.
void ShowFavouritesControlPage(GUI_NODE_DATA* tab, void* argument);
// After the forms were parsed again: the rows stand for questions of other forms, so they are made
// again from the favourites; when the tab's page is not built yet, it makes them when next shown.
// True when the tab's page is the one shown.
bool RebuildFavouritesTabRows();
