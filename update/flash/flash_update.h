// The flash step shared by every road into the firmware update (a file from a USB stick, a
// capsule handed over in the capsule HOBs, a downloaded capsule): the capsule's own flash
// driver is checked by the board's image verifier, loaded and started, validates the image,
// and writes it while the caller's view shows the progress.
#pragma once

#include <span>

#include "uefi.h"
#include "vendor/firmware_update.h"

// What the flash step shows while it works; set by the page that runs it. Any member may be NULL.
struct FLASH_PROGRESS_VIEW {
    // The write begins: the status line reads "Processing...", the progress bar appears.
    void (*ShowProcessing)() = nullptr;
    // done of total blocks are written; the view repaints with all input dropped.
    void (*ShowProgress)(UINT32 done, UINT32 total) = nullptr;
};
void SetFlashProgressView(const FLASH_PROGRESS_VIEW& view);

// The flash driver of the capsule last loaded: its image and the interface that it installed.
struct LOADED_FLASH_DRIVER {
    EFI_HANDLE Image = nullptr;
    FIRMWARE_UPDATE_PROTOCOL* Protocol = nullptr;
};
const LOADED_FLASH_DRIVER& LoadedFlashDriver();

// Finds the flash driver in the capsule (or bare ROM image), has the board's verifier check
// it, takes every resident flash driver's interface away, and loads and starts the new one.
// EFI_SECURITY_VIOLATION when no verifier is present or it refuses the image; EFI_NOT_FOUND
// when the buffer holds no flash driver; a load or start failure unloads the image.
[[nodiscard]] EFI_STATUS LoadFlashDriverFromCapsule(const void* buffer, UINTN size);
// Lets the driver check the image; EFI_UNSUPPORTED when it refuses.
[[nodiscard]] EFI_STATUS ValidateCapsuleImage(const void* buffer, FIRMWARE_UPDATE_PROTOCOL* firmwareUpdate);
// Writes the image. On failure message holds the reason (at most messageChars characters).
[[nodiscard]] EFI_STATUS FlashCapsuleImage(const void* buffer, CHAR16* message, UINTN messageChars);

// The road of a capsule handed over in the capsule HOBs: the first capsule that fits, after
// stripping the outer capsule named by FwUpdCapGuid (or its default). length is the capsule's
// own size, never the HOB's padded one.
[[nodiscard]] EFI_STATUS FindCapsuleInHobList(const void** capsule, UINTN* length);

// The platform boot mode read from the HOB list's first record, 0 when there is none.
constexpr UINT32 BOOT_MODE_FLASH_UPDATE = 0x12;
constexpr UINT32 BOOT_MODE_RECOVERY = 0x20;
UINT32 ReadPlatformBootMode();

// The progress callback handed to Flash.
void EFIAPI OnFlashProgress();

// The one-shot timer that resets the machine 5 s after a successful flash, whoever closes the
// final message box.
[[nodiscard]] EFI_STATUS ArmResetTimer();
void NotifyFlashTool();
