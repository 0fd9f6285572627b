#include "post/logo/boot_graphics_table.h"

#include <cstring>

namespace {

constexpr UINT8 TABLE_SIGNATURE[4] = {'B', 'G', 'R', 'T'};
constexpr UINT8 TABLE_REVISION = 1;
constexpr UINT8 OEM_ID[6] = {'T', 'I', 'R', 'V', 'E', 'K'};
constexpr UINT8 OEM_TABLE_ID[8] = {'Z', ' ', 'U', ' ', 'L', ' ', 0, 0};
constexpr UINT32 OEM_REVISION = 0x01072009;
constexpr UINT8 CREATOR_ID[4] = {'Z', 'U', 'L', ' '};
constexpr UINT32 CREATOR_REVISION = 0x00010013;
constexpr UINT16 TABLE_VERSION = 1;
constexpr UINT8 IMAGE_TYPE_BITMAP = 0;

constexpr UINT8 BMP_SIGNATURE[2] = {'B', 'M'};
constexpr UINT32 BMP_INFO_SIZE = 40;
constexpr UINT16 BMP_PLANES = 1;
constexpr UINT16 BMP_BITS = 24;
constexpr size_t BMP_BYTES_PER_PIXEL = 3;
constexpr size_t ROW_ALIGNMENT = 4;
constexpr size_t BMP_MAX_IMAGE_SIZE = 0x7FFFFFFF - sizeof(BMP_CAPTURE_HEADER);

size_t RowSize(UINT32 width)
{
    return (size_t(width) * BMP_BYTES_PER_PIXEL + ROW_ALIGNMENT - 1) / ROW_ALIGNMENT * ROW_ALIGNMENT;
}

} // namespace

BOOT_GRAPHICS_TABLE BuildBootGraphicsTable(UINT64 imageAddress, UINT32 x, UINT32 y, UINT8 status)
{
    BOOT_GRAPHICS_TABLE table{};
    std::memcpy(table.Signature, TABLE_SIGNATURE, sizeof(table.Signature));
    table.Length = sizeof(BOOT_GRAPHICS_TABLE);
    table.Revision = TABLE_REVISION;
    std::memcpy(table.OemId, OEM_ID, sizeof(table.OemId));
    std::memcpy(table.OemTableId, OEM_TABLE_ID, sizeof(table.OemTableId));
    table.OemRevision = OEM_REVISION;
    std::memcpy(table.CreatorId, CREATOR_ID, sizeof(table.CreatorId));
    table.CreatorRevision = CREATOR_REVISION;
    table.Version = TABLE_VERSION;
    table.Status = status;
    table.ImageType = IMAGE_TYPE_BITMAP;
    table.ImageAddress = imageAddress;
    table.ImageOffsetX = x;
    table.ImageOffsetY = y;
    SealBootGraphicsTable(table);
    return table;
}

void SealBootGraphicsTable(BOOT_GRAPHICS_TABLE& table)
{
    table.Checksum = 0;
    UINT8 sum = 0;
    const auto* bytes = reinterpret_cast<const UINT8*>(&table);
    for (size_t i = 0; i < sizeof(table); ++i) {
        sum = UINT8(sum + bytes[i]);
    }
    table.Checksum = UINT8(0x100 - sum);
}

size_t BmpCaptureImageSize(UINT32 width, UINT32 height)
{
    const UINT64 size = UINT64(RowSize(width)) * height;
    return size > BMP_MAX_IMAGE_SIZE ? 0 : size_t(size);
}

size_t BmpCaptureBufferSize(UINT32 width, UINT32 height)
{
    const size_t file = BmpCaptureImageSize(width, height) + sizeof(BMP_CAPTURE_HEADER);
    return file > BMP_CAPTURE_MIN_BUFFER ? file : BMP_CAPTURE_MIN_BUFFER;
}

void WriteBmpCapture(std::span<const EFI_GRAPHICS_OUTPUT_BLT_PIXEL> pixels, UINT32 width, UINT32 height,
                     std::span<UINT8> bmp)
{
    const size_t imageSize = BmpCaptureImageSize(width, height);
    if (pixels.size() < size_t(width) * height || bmp.size() < imageSize + sizeof(BMP_CAPTURE_HEADER) ||
        (imageSize == 0 && width != 0 && height != 0)) {
        return;
    }
    BMP_CAPTURE_HEADER header{};
    std::memcpy(header.Signature, BMP_SIGNATURE, sizeof(header.Signature));
    header.FileSize = UINT32(imageSize + sizeof(header));
    header.PixelOffset = sizeof(header);
    header.InfoSize = BMP_INFO_SIZE;
    header.Width = width;
    header.Height = height;
    header.Planes = BMP_PLANES;
    header.BitsPerPixel = BMP_BITS;
    header.ImageSize = UINT32(imageSize);
    std::memcpy(bmp.data(), &header, sizeof(header));

    const size_t rowSize = RowSize(width);
    for (size_t fileRow = 0; fileRow < height; ++fileRow) {
        const EFI_GRAPHICS_OUTPUT_BLT_PIXEL* source = pixels.data() + (height - 1 - fileRow) * size_t(width);
        UINT8* out = bmp.data() + sizeof(header) + fileRow * rowSize;
        for (size_t column = 0; column < width; ++column) {
            out[column * BMP_BYTES_PER_PIXEL] = source[column].Blue;
            out[column * BMP_BYTES_PER_PIXEL + 1] = source[column].Green;
            out[column * BMP_BYTES_PER_PIXEL + 2] = source[column].Red;
        }
    }
}
