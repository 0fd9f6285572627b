// The user's favourite setup questions. They are read from MyFav when the front end starts, with
// the board's default favourites added while MyFav is missing and no "Delete All" was saved; they
// are edited in memory and stored together with the settings, and only then (a visit left without
// saving changes neither MyFav nor CheckFavDelAll). MyFav is outside data: only its whole records
// are read, and a record whose question is gone stays stored but stands for nothing.
#pragma once

#include "engine/setup_data/records.h"
#include "gui/pages/dialogs/save_review.h"
#include "uefi.h"

// A favourite names its question by the control's scope counter and question id, and the form
// that holds it; a record whose question is found leads to that control.
[[nodiscard]] FAVOURITE_RECORD FavouriteOf(const CONTROL_RECORD& control, UINT16 formId);
const CONTROL_RECORD* FindFavouriteControl(const FAVOURITE_RECORD& record);

// Reads the stored favourites and adds the defaults when they are due; the front end calls it when
// it starts, and again on the next entry (nothing of an earlier visit carries over).
void LoadFavourites();
// Appends the control of the form; false when it is a favourite already or memory runs out.
bool AddFavourite(const CONTROL_RECORD& control, UINT16 formId);
// Removes the record; false when there is none like it.
bool RemoveFavourite(const FAVOURITE_RECORD& record);
// "Delete All": no favourite, and the defaults stay away once the settings are saved.
void DeleteAllFavourites();
// "Recover Default": the defaults that exist on this board, and nothing else.
void RecoverDefaultFavourites();
// Set by every change and by the load; the favourites tab rebuilds its rows when it is set.
extern bool gFavouritesChanged;

// Writes MyFav, and CheckFavDelAll when "Delete All" or an addition changed it: a part of the save.
// Failures are not failures of the save.
EFI_STATUS StoreFavourites();
// Forgets the favourites of this visit.
void ReleaseFavourites();
