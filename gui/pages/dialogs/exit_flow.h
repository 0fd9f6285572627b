// The function keys of the graphical setup and the exit actions behind the confirm dialog: most keys
// ask first, and the dialog's Ok carries the action out. A save that storage refuses keeps the user
// in setup with every edit, and says so.
#pragma once

#include <cstdint>

#include "gui/pages/dialogs/confirm_dialog.h"
#include "uefi.h"

// Puts the graphical handlers into the framework's hot-key table; the front end calls it when it
// starts, and the handlers act only on the pages they belong to.
void RegisterSetupHotKeys();

// The hot-key handlers (arguments unused).
EFI_STATUS HotKeySaveAndExit(UINTN, UINTN, UINTN);
EFI_STATUS HotKeyLoadPreviousValues(UINTN, UINTN, UINTN);
EFI_STATUS HotKeyLoadOptimizedDefaults(UINTN, UINTN, UINTN);
EFI_STATUS HotKeyGeneralHelp(UINTN, UINTN, UINTN);
EFI_STATUS HotKeyEscape(UINTN, UINTN, UINTN);

// The questions of the exit form's items and of the function keys: each fills the dialog with its
// texts and action and shows it.
void ConfirmSaveAndExit();
void ConfirmExitWithoutSaving();
void ConfirmSaveSetupValues();
void ConfirmLoadPreviousValues();
void ConfirmLoadOptimizedDefaults();
void ConfirmSaveUserDefaults();
void ConfirmRestoreUserDefaults();
void ConfirmResetWithoutSaving();

// The question of an exit action by its code (the pages ask it, for example Esc at the top page asks
// "Quit without saving?" with action 2); a code without a question goes back to the return page.
void ConfirmExitAction(UINT32 action);

// What the dialog's Ok and Cancel do for an action other than the message box's.
void RunConfirmedAction(uint32_t action);
void RunCancelledAction(uint32_t action);

// Saves every engine variable; on failure the user is told (a refused save has shown its own reason)
// and EFI_ERROR comes back: the caller stays in setup and keeps the edits.
[[nodiscard]] EFI_STATUS SaveSettingsOrTell();
// Marks the main pages for a reload of their values after the working cache changed.
void RefreshMainPages();
