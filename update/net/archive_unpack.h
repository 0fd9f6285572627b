// The steps after the update archive has arrived: unpack its first entry into the capsule,
// checked by CRC-32, and copy the capsule to every USB stick under the entry's own name, but
// only when that name is a plain capsule file name.
#pragma once

#include <memory>
#include <span>

#include "uefi/base.h"
#include "update/net/zip_archive.h"

inline constexpr size_t UNPACKED_NAME_CHARS = ZIP_MAX_NAME_CHARS + 1;

struct UNPACKED_CAPSULE {
    std::unique_ptr<UINT8[]> Data; // null unless the whole entry was unpacked and checked
    UINT64 Size = 0;
    CHAR16 EntryName[UNPACKED_NAME_CHARS] = {}; // the entry's name, widened, cut to 127 characters
};

// EFI_SUCCESS with the capsule; EFI_CRC_ERROR when the data does not match its checksum;
// EFI_COMPROMISED_DATA when the archive or its stream is malformed; EFI_OUT_OF_RESOURCES.
// On any failure the capsule is left empty.
[[nodiscard]] EFI_STATUS UnzipCapsule(std::span<const UINT8> archive, UNPACKED_CAPSULE& capsule);

// Writes data as the named file in the root of every volume whose device path starts with
// ACPI, PCI and USB nodes, replacing any older file of that name whole. A name that is not a
// plain capsule name writes nothing and gives EFI_INVALID_PARAMETER.
[[nodiscard]] EFI_STATUS CopyFileToUsb(std::span<const UINT8> data, const CHAR16* entryName);
