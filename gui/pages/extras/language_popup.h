// The language popup of the header's language button, on the advanced pages and on the dashboard:
// one row per language of the engine's list, the current one focused. A chosen language is stored
// at once (it is the platform's language from then on) and every page shows its texts in it.
#pragma once

#include <cstddef>

#include "gui/framework/page_tree/page_tree.h"
#include "uefi.h"

constexpr UINT32 LANGUAGE_POPUP_ROOT_ID = 0xC800;
constexpr UINT32 LANGUAGE_POPUP_ROW_ID = 0xC803;

// Gives the language button of a page (by node id) the popup; the front end calls it once the page
// is built.
void AttachLanguageButton(GUI_NODE* page, UINT32 buttonId);
// The button's command: Enter or a click opens the popup under the button; hover reports (a
// non-NULL argument) change nothing.
void OnLanguageButton(GUI_NODE_DATA* data, void* argument);
// The popup while it is shown, NULL otherwise.
GUI_NODE* LanguagePopup();
// Chooses the language of the engine's list at that position: stored, then every page follows.
void ChooseLanguage(size_t position);
void ReleaseLanguagePopup();
