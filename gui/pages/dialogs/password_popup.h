// The password popup: one popup with three masked fields (current, new, confirmation) for every
// password question. Its Ok checks the entries and stores the new password, asks before clearing
// it, or reports the error through the confirm dialog. Typed passwords never outlive the popup: every
// copy is wiped on Ok, Cancel and Esc.
#pragma once

#include <cstdint>

#include "engine/setup_data/records.h"
#include "gui/framework/page_tree/page_tree.h"
#include "uefi.h"

enum PASSWORD_RESULT : uint8_t {
    PASSWORD_STORED = 1,
    PASSWORD_CLEAR_ASKED = 2,
    PASSWORD_INVALID = 3,
    PASSWORD_WRONG_CURRENT = 4,
};

enum PASSWORD_FIELD : uint8_t {
    PASSWORD_FIELD_CURRENT = 0,
    PASSWORD_FIELD_NEW = 1,
    PASSWORD_FIELD_CONFIRM = 2,
    PASSWORD_FIELD_COUNT = 3,
};

extern GUI_NODE* gPasswordPopupPage;
// The question already has a password: the current-password row is shown.
extern bool gPasswordInstalled;

// Opens the popup for a password question (the page handler does, for a password row).
void ShowPasswordPopup(const CONTROL_RECORD* control);
// Prepares the popup for the question: an empty one shows only the new and confirmation fields.
void ApplyPasswordControl(GUI_NODE* page, const CONTROL_RECORD* control);
// Types a character into the field, or deletes the last one (Backspace); the field keeps at most
// the question's maximum number of characters.
void EditPasswordText(PASSWORD_FIELD field, CHAR16 character, uint32_t action);
// The field of a node tag of the popup; PASSWORD_FIELD_COUNT for another tag.
PASSWORD_FIELD PasswordFieldOfTag(uint32_t tag);
// The number of characters typed into a field.
uint32_t PasswordFieldLength(PASSWORD_FIELD field);
PASSWORD_RESULT ValidatePasswordEntry();
bool IsPasswordInstalled(const CONTROL_RECORD* control);
// Wipes and forgets what was typed into the three fields.
void ClearPasswordFields();
void PasswordPopupOk(GUI_NODE_DATA* data, void* argument);
void PasswordPopupCancel(GUI_NODE_DATA* data, void* argument);

// The confirm dialog's answers about the password: clear it, or open the popup again.
void ClearPasswordConfirmed();
void ReopenPasswordPopup();
void ReleasePasswordPopupPage();
