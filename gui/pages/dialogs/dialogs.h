// The dialogs' side of a front-end run: the pages that are built when the front end starts, the
// function keys, and the POST services that show their boxes, lists and progress in the graphical
// style while it runs. The front end's start and end call these two.
#pragma once

#include "uefi.h"

[[nodiscard]] EFI_STATUS StartDialogs();
// Puts the text services back and frees the pages; safe without a start.
void EndDialogs();
