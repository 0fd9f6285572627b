// The favourites page (F3, or the header's favourites button on the advanced pages): the top-level
// forms as tabs on the left, the chosen form's questions as a tree map in the middle (a question
// that leads to another form opens into that form's questions), and the favourites on the right.
// Enter on a question of the tree adds it, Delete on a favourite takes it away, F4 on a favourite
// goes to its question on the advanced pages. The page runs modally; Exit and Esc go back.
#pragma once

#include <cstdint>

#include "engine/setup_data/records.h"
#include "gui/framework/page_tree/page_tree.h"
#include "uefi.h"

// Node ids of the page that others look at.
constexpr UINT32 FAVOURITES_PAGE_ROOT_ID = 0x9800;
constexpr UINT32 FAVOURITES_TAB_LIST_ID = 0x9807;
constexpr UINT32 FAVOURITES_TREE_AREA_ID = 0x9809;
constexpr UINT32 FAVOURITES_SHORTCUT_LIST_ID = 0x980C;
constexpr UINT32 FAVOURITES_TAB_ID = 0x9808;
constexpr UINT32 FAVOURITES_TREE_ID = 0x980A;
constexpr UINT32 FAVOURITES_SHORTCUT_ID = 0x980D;
constexpr UINT32 FAVOURITES_ITEM_ID = 0x981F;
constexpr UINT32 FAVOURITES_BRANCH_ID = 0x981E;
constexpr UINT32 FAVOURITES_EXPAND_ID = 0x9812;
constexpr UINT32 FAVOURITES_RECOVER_ID = 0x981B;
constexpr UINT32 FAVOURITES_DELETE_ALL_ID = 0x981C;
constexpr UINT32 FAVOURITES_EXIT_ID = 0x981D;

// The events of a tree item and of a favourite's row: Enter or a click on the row's action (0),
// and the second action: a tree item's focus (its help is shown), F4 or a secondary click on a
// favourite (3).
constexpr uint32_t FAVOURITE_EVENT_PRIMARY = 0;
constexpr uint32_t FAVOURITE_EVENT_SECONDARY = 3;

// F3: the page, from the advanced pages only.
EFI_STATUS HotKeyFavourites(UINTN, UINTN, UINTN);
// The header's favourites button: activation (NULL argument) opens the page; the pointer's coming
// and going (a 16-bit 0 or 1) show and hide its hint.
void OnFavouritesButton(GUI_NODE_DATA* data, void* argument);
// Installs F3 and the header button; the front end calls them when it starts and ends.
void StartFavouritesPage(GUI_NODE* advancedRoot);
void EndFavouritesPage();

// The page while it runs, NULL otherwise.
GUI_NODE* FavouritesPage();
// The tree map of the form with that key, made when first asked for; false without such a tab.
bool ShowTreeMapTree(UINT16 formId);
// The rows' commands, as the page handler calls them.
void OnTreeMapTab(GUI_NODE_DATA* data, void* argument);
void OnTreeMapItem(GUI_NODE_DATA* data, void* argument);
void OnFavouriteRow(GUI_NODE_DATA* data, void* argument);
void OnToggleExpandAll(GUI_NODE_DATA* data, void* argument);
void OnRecoverDefaultFavourites(GUI_NODE_DATA* data, void* argument);
void OnDeleteAllFavourites(GUI_NODE_DATA* data, void* argument);
void OnFavouritesExit(GUI_NODE_DATA* data, void* argument);

// Shows the question on the advanced pages: its top form's tab, its form, its row focused.
bool JumpToQuestion(const CONTROL_RECORD& control);
