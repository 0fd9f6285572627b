// Calls into the drivers that own interactive questions: the value a driver is given and may
// change, the old value it sees in the browser data while it decides, and the CHANGING and
// CHANGED pair of an edit. A driver that does not handle CHANGING (EFI_UNSUPPORTED) accepts
// the user's value; any other error puts the old value back.
#pragma once

#include <vector>

#include "engine/forms/form_tables.h"
#include "uefi.h"
#include "uefi/protocols/hii.h"

enum CALLBACK_SELECTOR : UINTN {
    CALLBACK_SELECTOR_CHANGE = 1,
    CALLBACK_SELECTOR_RETRIEVE = 2,
    CALLBACK_SELECTOR_FORM_OPEN = 3,
    CALLBACK_SELECTOR_FORM_CLOSE = 4,
    CALLBACK_SELECTOR_DEFAULT_STANDARD = 0x1000,
    CALLBACK_SELECTOR_DEFAULT_MANUFACTURING = 0x1001,
};

// What the last driver call asked the browser to do; the front end carries it out.
extern EFI_BROWSER_ACTION_REQUEST gLastActionRequest;

// Calls the driver that published hiiHandle; its action request goes to *request.
[[nodiscard]] EFI_STATUS InvokeConfigAccessCallback(EFI_HII_HANDLE hiiHandle, EFI_QUESTION_ID question, UINT8 type,
                                                    void* value, EFI_BROWSER_ACTION action,
                                                    EFI_BROWSER_ACTION_REQUEST* request);

// The working value of a control before the user's edit, kept until the next callback.
void SnapshotControlValue(const CFormTables& tables, const CONTROL_RECORD* control);

// A password as the user typed it, for the next callback of that control: the driver is given
// the typed text, not the stored form. NULL text only drops the previous one.
void SnapshotPasswordValue(const CONTROL_RECORD* control, const CHAR16* text);

// Tells the driver of a REF control that it is about to be followed: CHANGING, with the REF's
// prompt string id as the value (type 8).
[[nodiscard]] EFI_STATUS CallRefCallback(const CONTROL_RECORD& control);

// One call (or the CHANGING and CHANGED pair) for a control of the tables.
[[nodiscard]] EFI_STATUS CallDriverCallback(CFormTables& tables, const CONTROL_RECORD& control, UINTN selector);
