// The dialogs' side of a front-end run: the pages that are built when the front end starts, the
// function keys, and the POST services that show their boxes, lists and progress in the graphical
// style while it runs. The front end's start and end call these two.
//
// What the page handler does for these pages: activation of a row runs the command of its layout
// record (TEMPLATE_NODE_DATA::Handler.Slot3, with the row's data and no argument); Esc on a popup
// root calls OnPopupEscape; characters and Backspace go to EditTextInput on the text input box and
// to EditPasswordText on the password fields (tags 31, 34, 37); digits go to TypeDateTimeDigit and
// + and - to StepDateTimeField on a date or time field; the tick of the date and time popup runs
// RefreshDateTimePage. Keys that no row took are matched against the hot keys.
#pragma once

#include "gui/framework/engine_pages/engine_pages.h"
#include "uefi.h"

[[nodiscard]] EFI_STATUS StartDialogs();
// Puts the text services back and frees the pages; safe without a start.
void EndDialogs();
// The page services with the dialogs' part filled in: a password row opens the password popup, and
// the popups' fields get the keys and ticks described above.
ENGINE_PAGE_SERVICES WithDialogServices(ENGINE_PAGE_SERVICES services);
