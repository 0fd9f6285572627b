// Deleting boot and driver options from setup's delete pages. The option leaves the list and
// the working order at once; its load-option variable is deleted only when the settings are
// saved, and discarding the edits brings the option back.
#pragma once

#include "uefi.h"

// Engine variables that hold the option counts shown by the boot pages.
constexpr UINT32 VARIABLE_BOOT_OPTION_COUNT = 11;
constexpr UINT32 VARIABLE_BOOT_MENU_COUNT = 12;
constexpr UINT32 VARIABLE_DRIVER_OPTION_COUNT = 22;

// A legacy group option and a number without an option are left alone.
void DeleteBootOption(UINT16 number);
void DeleteDriverOption(UINT16 number);

// Part of the save: deletes the variables of the options deleted since the last save or discard.
// The first failed delete is returned; the others are still deleted.
[[nodiscard]] EFI_STATUS StoreOptionDeletions();
// Part of the discard: the deleted options return to their lists at their former places.
void RestoreDeletedOptions();
