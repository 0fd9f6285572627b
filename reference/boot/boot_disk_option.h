// The board owns BootOrder. It always holds an option for the boot disk's default loader,
// \EFI\BOOT\BOOTX64.EFI, first when the board adds it; the rest keeps the options that still
// exist, in the user's order, except the stock firmware's own applications, which are no boot
// targets on this board.
#pragma once

#include <optional>
#include <vector>

#include "uefi.h"

inline constexpr const CHAR16* DEFAULT_LOADER_PATH = u"\\EFI\\BOOT\\BOOTX64.EFI";
inline constexpr const CHAR16* BOOT_DISK_DESCRIPTION = u"Boot Disk";

// Makes sure a Boot#### for the boot disk's default loader exists and is in BootOrder. Gives the option's number;
// EFI_NOT_FOUND when no disk carries the loader.
[[nodiscard]] EFI_STATUS EnsureBootDiskOption(UINT16& number);

// BootOrder as stored now; empty when it is missing or damaged.
[[nodiscard]] std::vector<UINT16> ReadBootOrder();
