// Block I/O protocol: a disk or a partition as an array of blocks.
#pragma once

#include "uefi/base.h"

// Describes a block device through a media record and four calls that transfer, flush or reset.
// Callers read Media first, then pass its MediaId with each transfer.
inline constexpr EFI_GUID EFI_BLOCK_IO_PROTOCOL_GUID = {
    0x964E5B21, 0x6459, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

constexpr UINT64 EFI_BLOCK_IO_PROTOCOL_REVISION3 = 0x0002001F;

struct EFI_BLOCK_IO_MEDIA {
    // Changes with the medium, so a transfer with an old value fails instead of reaching another
    // disk.
    UINT32 MediaId;
    BOOLEAN RemovableMedia;
    BOOLEAN MediaPresent;
    BOOLEAN LogicalPartition;
    BOOLEAN ReadOnly;
    BOOLEAN WriteCaching;
    UINT32 BlockSize;
    UINT32 IoAlign;
    // Inclusive: 2047 with 512-byte blocks means 2048 blocks, or 1 MiB.
    EFI_LBA LastBlock;
    EFI_LBA LowestAlignedLba;
    UINT32 LogicalBlocksPerPhysicalBlock;
    UINT32 OptimalTransferLengthGranularity;
};

struct EFI_BLOCK_IO_PROTOCOL {
    UINT64 Revision;
    EFI_BLOCK_IO_MEDIA* Media;
    EFI_STATUS(EFIAPI* Reset)(EFI_BLOCK_IO_PROTOCOL* self, BOOLEAN extendedVerification);
    EFI_STATUS(EFIAPI* ReadBlocks)
    (EFI_BLOCK_IO_PROTOCOL* self, UINT32 mediaId, EFI_LBA lba, UINTN bufferSize, void* buffer);
    EFI_STATUS(EFIAPI* WriteBlocks)
    (EFI_BLOCK_IO_PROTOCOL* self, UINT32 mediaId, EFI_LBA lba, UINTN bufferSize, const void* buffer);
    EFI_STATUS(EFIAPI* FlushBlocks)(EFI_BLOCK_IO_PROTOCOL* self);
};
