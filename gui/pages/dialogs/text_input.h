// The text input box: a titled field that edits a caller's text in a modal loop. Ok (or Enter in
// the field) puts the edited text into the caller's buffer; Cancel and Esc leave it as it was.
#pragma once

#include <cstdint>

#include "gui/framework/page_tree/page_tree.h"
#include "uefi.h"
#include "uefi/protocols/hii.h"

extern GUI_NODE* gTextInputPage;

// buffer holds at least maximum characters and a terminator. A NULL handle takes the title and
// prompt from the driver's own strings 503 and 504.
void ShowTextInputBox(EFI_HII_HANDLE handle, EFI_STRING_ID title, EFI_STRING_ID prompt, CHAR16* buffer, UINT16 maximum);
// Types into the field (the page handler sends the keys): a character, or Backspace.
void EditTextInput(CHAR16 character, uint32_t action);
// Ok and Enter: the edited text goes to the caller's buffer and the box ends.
void TextInputOk(GUI_NODE_DATA* data, void* argument);
// Cancel: the box ends and the caller's buffer stays as it was.
void CloseTextInput(GUI_NODE_DATA* data, void* argument);
void ReleaseTextInputPage();
