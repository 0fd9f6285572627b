// The checks that leaving an edited page and saving run: an INCONSISTENT_IF that holds on the
// page, or a NO_SUBMIT_IF that holds anywhere, shows the form's own text in a message box and
// stops the leave or the save.
#pragma once

#include "engine/forms/form_tables.h"
#include "uefi.h"

// Engine strings of the two boxes' titles.
constexpr EFI_STRING_ID INCONSISTENCY_TITLE_STRING = 76; // "Inconsistency error"
constexpr EFI_STRING_ID SUBMIT_ERROR_TITLE_STRING = 77;  // "Submit error"

// True after showing the box of the page's first inconsistent check.
bool CheckInconsistentIf(CFormTables& tables, UINT16 page);
// True after showing the box of the first no-submit check of any page with forms.
bool CheckNoSubmitIf(CFormTables& tables);

// Whether a stored value of the page differs from what it held when setup started (the change
// review's values); without those, whether any value was changed at all.
bool PageHasEditedValue(const CFormTables& tables, UINT16 page);
// The check of leaving a page: true after showing the box of an inconsistent check of the page,
// when one of its values was edited.
bool CheckLeavingPage(CFormTables& tables, UINT16 page);
// The checks of a save: true after showing the box of the first inconsistent check of an edited
// page, or of the first no-submit check that holds.
bool CheckBeforeSave(CFormTables& tables);
