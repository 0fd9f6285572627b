// Starting one boot target. Every road ends in LaunchBootOption: it tells other drivers that a
// boot is near, then loads and starts an EFI image, with fallbacks for short hard-drive paths,
// controllers that must be connected first and removable media without a file in the path.
// When the image returns, the POST screen state is put back so that the boot flow goes on.
#pragma once

#include <span>
#include <vector>

#include "uefi.h"

// The platform's own boot of the first BootOrder option, for the fast flow: the launch hands
// it over instead of loading the option.
inline constexpr EFI_GUID PLATFORM_FAST_BOOT_PROTOCOL_GUID = {
    0x30CB7768, 0xECDE, 0x445A, {0xBA, 0xAC, 0x66, 0x54, 0x45, 0x09, 0x55, 0x22}};
struct PLATFORM_FAST_BOOT_PROTOCOL {
    EFI_STATUS(EFIAPI* Boot)();
};

// EFI_NOT_FOUND when no option has the number. BootCurrent holds the number for the length
// of the launch. The legacy devices get their BBS priorities first: those of the legacy
// options of orderTail (the rest of BootOrder from this option on), or of the option alone.
EFI_STATUS BootOptionByNumber(UINT16 number, std::span<const UINT16> orderTail = {});

// path is a whole file-path list; with report, failures are reported as status codes.
EFI_STATUS LaunchBootOption(std::span<const UINT8> path, std::span<const UINT8> optionalData, bool report);

// The handle's full path for a short path that starts with a hard-drive node, or empty.
std::vector<UINT8> ExpandHardDrivePath(std::span<const UINT8> shortPath);

// The file on each file system in turn, until one starts.
EFI_STATUS LaunchDevicePath(const CHAR16* filePath);
// The firmware-volume file on each volume with a device path, until one starts.
EFI_STATUS LaunchFvFile(const EFI_GUID& file);
