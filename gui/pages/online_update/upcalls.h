// What the online update's pages ask of the flash utility's page, which opens them and defines
// these.
#pragma once

#include <string>

#include "vendor/firmware_update.h"

// The chosen file's lines (model, version, date) for a capsule whose driver was loaded.
void ShowCapsuleFileInfo(const FIRMWARE_UPDATE_PROTOCOL* driver);
// The flash page shown again as it stands: its run-time lines, its lists and its progress bar.
void ShowFlashPageAgain();
// Sets a run-time text of a flash page node (the online button's among them).
void SetFlashPageNodeText(UINT32 tag, const std::u16string& text);
// The write, as on every road into the flash step: no handler may start another while it runs.
// On failure message (256 characters) holds the reason.
[[nodiscard]] EFI_STATUS WriteCapsuleAsFlashStep(const void* capsule, CHAR16* message);
// After a successful flash: the reset timer, the flash tool's notice, the console input reset,
// the final message, and the cold reset.
[[noreturn]] void ResetAfterFlash();
