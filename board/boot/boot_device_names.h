// Before setup shows its boot pages, the boot options that start from a hard-disk partition
// are relabelled with where the disk is connected and what it is: "(SATA6G_2: <name>)",
// "(M.2: <name>)", "(<name>)", or " (Drive not present)" when no file system answers the
// option's path. Only the shown description changes; the stored options keep theirs.
#pragma once

#include <span>

#include "uefi.h"
#include "uefi/protocols/device_path.h"

// Setup entry, after the setup password.
EFI_STATUS LabelDiskBootOptions();

// The new description (pool, the caller's), or NULL to keep the old one.
CHAR16* BuildBootOptionDiskName(std::span<const UINT8> devicePath, const CHAR16* description);
// The board's connector of a disk: 0-3 SATA6G_1-4 and beyond, 4 the M.2 slot, 255 none.
UINT32 GetDiskPortNumber(EFI_HANDLE diskHandle);
// The disk's name from its driver, trailing blanks removed, at most 100 characters; returns
// its length (0: none). nameBuffer holds 101 characters.
UINTN GetDiskDeviceName(EFI_HANDLE diskHandle, CHAR16* nameBuffer);
// The whole disk that a partition lies on (the handle itself when it is not a partition).
EFI_HANDLE FindWholeDiskHandle(EFI_HANDLE handle);

inline constexpr UINTN DISK_NAME_CHARS = 100;
