// The board's flash part: the ROM that a capsule's flash driver writes, as a protocol of the
// board. Its contents are kept in memory and, where the board's boot disk is present, in the file
// \FLASH.ROM on it, so that they outlive a reset.
#pragma once

#include "uefi.h"

inline constexpr EFI_GUID VEXA_FLASH_PART_PROTOCOL_GUID = {
    0x6A0E93B1, 0x4C2F, 0x4D7A, {0x8E, 0x15, 0x3B, 0x90, 0xC4, 0x6D, 0x21, 0xF7}};

constexpr UINT64 FLASH_PART_SIZE = 256 * 1024;
constexpr UINT32 FLASH_BLOCK_SIZE = 4096;

struct VEXA_FLASH_PART_PROTOCOL {
    UINT64 Size;
    UINT32 BlockSize;
    EFI_STATUS(EFIAPI* Read)(VEXA_FLASH_PART_PROTOCOL* self, UINT64 offset, void* buffer, UINTN size);
    // Writes whole blocks; EFI_DEVICE_ERROR when the part refuses.
    EFI_STATUS(EFIAPI* Write)(VEXA_FLASH_PART_PROTOCOL* self, UINT64 offset, const void* data, UINTN size);
};

// The volume label of the disk that keeps the part's contents.
inline constexpr const CHAR16* FLASH_PART_DISK_LABEL = u"VEXABOOT";

[[nodiscard]] EFI_STATUS InstallFlashPart();
// The part's contents, for tests and the debug log.
const UINT8* FlashPartContents();
