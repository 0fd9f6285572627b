// The operations behind the exit page and the function keys of setup: save every edited
// variable, throw the edits away, load a set of defaults. Saving is where the edited forms of
// BootOrder and DriverOrder, with their "Disabled" markers, become load-option attributes and
// stored orders again. None of them ends setup: the caller decides whether the front end quits.
#pragma once

#include "engine/variables/variable_cache.h"
#include "textui/boxes/message_box.h"
#include "uefi.h"

// Signalled when a save starts (after the no-submit check) and when it ends.
inline constexpr EFI_GUID SAVE_STARTED_GUID = {
    0xF7AE935C, 0xE0CF, 0x42C6, {0xA6, 0x34, 0xE9, 0x2D, 0x73, 0xAE, 0xB1, 0x07}};
inline constexpr EFI_GUID SAVE_ENDED_GUID = {
    0xD84BEFF0, 0x159A, 0x4B60, {0x9A, 0xB9, 0xAC, 0x5C, 0x47, 0x4B, 0xD3, 0xB1}};
// Signalled when the stored BootOrder or LegacyDevOrder changed.
inline constexpr EFI_GUID BOOT_ORDER_CHANGED_GUID = {
    0x1B6BC809, 0xC986, 0x4937, {0x93, 0x4F, 0x1E, 0xA5, 0x86, 0x22, 0xFE, 0x50}};
inline constexpr EFI_GUID DEFAULTS_LOADED_GUID = {
    0x855FBEB3, 0x0535, 0x4A69, {0x9B, 0x6C, 0x2A, 0x90, 0xE5, 0x73, 0x97, 0x07}};
inline constexpr EFI_GUID CHANGES_DISCARDED_GUID = {
    0xAD138458, 0xC1BF, 0x4D2A, {0xA8, 0x06, 0x6D, 0xFD, 0xA0, 0x04, 0x02, 0x4F}};

// Set by the exit pages when settings were saved without leaving setup: a later discard then
// keeps the reset that the save asked for.
extern UINT8 gSavedDuringSetup;

// The confirmation questions; the first is the one of DiscardChanges.
enum EXIT_ACTION_TEXT : UINT8 {
    EXIT_TEXT_LOAD_PREVIOUS = 0,
    EXIT_TEXT_SAVE_AND_EXIT,
    EXIT_TEXT_EXIT_WITHOUT_SAVING,
    EXIT_TEXT_RESET_WITHOUT_SAVING,
    EXIT_TEXT_SAVE_VALUES,
    EXIT_TEXT_LOAD_DEFAULTS,
    EXIT_TEXT_SAVE_USER_DEFAULTS,
    EXIT_TEXT_RESTORE_USER_DEFAULTS,
    EXIT_TEXT_COUNT,
};
extern const MESSAGE_RECORD gExitActionTexts[EXIT_TEXT_COUNT];

// Writes every engine variable from the working cache. A failing no-submit check refuses the
// save (EFI_ABORTED) before anything is written or signalled; otherwise every variable is
// written and the first failed write is returned, so that the caller keeps the user in setup
// with the edits. Empty entries and unchanged values that storage refuses are not failures.
[[nodiscard]] EFI_STATUS SaveAllVariables();

// Puts the stored values back into the working cache. With ask, the "Load Previous Values?"
// question comes first: EFI_ABORTED when it was not answered "Yes", the box's error when it
// could not be shown.
[[nodiscard]] EFI_STATUS DiscardChanges(UINT8 ask);

// Copies the defaults of every control that has them into the working cache, except the
// language, the passwords' and drives' variables and the other settings that defaults never
// touch. With a record, its question is asked first, as for DiscardChanges.
[[nodiscard]] EFI_STATUS LoadDefaultValues(const VARIABLE_CACHE_ENTRY* defaults, const MESSAGE_RECORD* record);

// The save of the edited LegacyDevOrder (the working cache's entry 8).
[[nodiscard]] EFI_STATUS SaveLegacyDevOrder(VARIABLE_CACHE_ENTRY* entry);
