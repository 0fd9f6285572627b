// The boot-graphics resource table that tells the operating system where the firmware's logo
// is on screen, and the 24-bit bitmap copy of that region that the table points at.
#pragma once

#include <span>

#include "uefi.h"
#include "uefi/protocols/graphics_output.h"

#pragma pack(push, 1)
struct BOOT_GRAPHICS_TABLE {
    UINT8 Signature[4];
    UINT32 Length;
    UINT8 Revision;
    UINT8 Checksum;
    UINT8 OemId[6];
    UINT8 OemTableId[8];
    UINT32 OemRevision;
    UINT8 CreatorId[4];
    UINT32 CreatorRevision;
    UINT16 Version;
    UINT8 Status;
    UINT8 ImageType;
    UINT64 ImageAddress;
    UINT32 ImageOffsetX;
    UINT32 ImageOffsetY;
};
#pragma pack(pop)
static_assert(sizeof(BOOT_GRAPHICS_TABLE) == 56);
static_assert(offsetof(BOOT_GRAPHICS_TABLE, Status) == 38);
static_assert(offsetof(BOOT_GRAPHICS_TABLE, ImageAddress) == 40);
static_assert(offsetof(BOOT_GRAPHICS_TABLE, ImageOffsetY) == 52);

// Bit 0 of the status: the image is on screen now.
constexpr UINT8 BOOT_GRAPHICS_DISPLAYED = 0x01;

BOOT_GRAPHICS_TABLE BuildBootGraphicsTable(UINT64 imageAddress, UINT32 x, UINT32 y, UINT8 status);
// Sets the checksum so that the bytes of the table add up to 0.
void SealBootGraphicsTable(BOOT_GRAPHICS_TABLE& table);

#pragma pack(push, 1)
struct BMP_CAPTURE_HEADER {
    UINT8 Signature[2];
    UINT32 FileSize;
    UINT32 Reserved;
    UINT32 PixelOffset;
    UINT32 InfoSize;
    UINT32 Width;
    UINT32 Height;
    UINT16 Planes;
    UINT16 BitsPerPixel;
    UINT32 Compression;
    UINT32 ImageSize;
    UINT8 Unused[16];
};
#pragma pack(pop)
static_assert(sizeof(BMP_CAPTURE_HEADER) == 54);
static_assert(offsetof(BMP_CAPTURE_HEADER, ImageSize) == 34);

// The capture buffer is at least this long, so the operating system may read it generously.
constexpr size_t BMP_CAPTURE_MIN_BUFFER = 0x400000;

// Bytes of pixel data of a width x height capture (rows padded to 4 bytes); 0 when too large.
size_t BmpCaptureImageSize(UINT32 width, UINT32 height);
// The buffer size for such a capture: at least BMP_CAPTURE_MIN_BUFFER.
size_t BmpCaptureBufferSize(UINT32 width, UINT32 height);
// Writes the header and the rows bottom-up into bmp (zeroed by the caller, BmpCaptureBufferSize
// bytes). pixels are width x height, top row first.
void WriteBmpCapture(std::span<const EFI_GRAPHICS_OUTPUT_BLT_PIXEL> pixels, UINT32 width, UINT32 height,
                     std::span<UINT8> bmp);
