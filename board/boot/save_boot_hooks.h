// Board handlers around entering setup, saving, loading defaults and booting: the CSM settings
// are made consistent at every save, the TPM settings come back from the TPM driver after
// defaults, saves are counted, the legacy BIOS region gets copies of the ACPI and SMBIOS entry
// structures before an EFI boot (and loses them before a legacy one), other drivers hear of
// the boot, and a vendor's operating-system loader may start first.
#pragma once

#include "uefi.h"

// Setup entry (after the password and the boot-option labels).
EFI_STATUS NotifyOsLoaderHintOnSetup();
// Front end started: remembers the CSM state at entry and watches the saves.
EFI_STATUS PrepareCsmSettingsWatch();
// Run at each save's announcement, before the variables are written.
void EFIAPI SyncCsmSettingsOnSave(EFI_EVENT event, void* context);
EFI_STATUS CountSaves();
EFI_STATUS RestoreTpmSettingsAfterDefaults();
EFI_STATUS ClearLegacyTableCopies();
EFI_STATUS PublishLegacyTableCopies();
EFI_STATUS NotifyBoardBeforeEfiBoot();
EFI_STATUS LaunchVendorOsLoader();
EFI_STATUS NotifyBoardAfterEfiBoot();

// Makes the legacy BIOS region writable (open) or puts its attributes back.
void OpenLegacyRegion(bool open);

// The loader's path for a directory name from the hint record; false for a name that would
// leave its directory (separators, "..") or is empty.
bool BuildVendorLoaderPath(const CHAR16* directory, CHAR16* path, UINTN pathChars);
