#include "post/image/bmp_decoder.h"

#include "byte_reader.h"

namespace {

constexpr UINT16 BMP_SIGNATURE = 0x4D42; // "BM"
constexpr size_t BMP_FILE_HEADER_SIZE = 14;
constexpr size_t BMP_PIXEL_OFFSET_AT = 10;
constexpr size_t BMP_INFO_SIZE_AT = 14;
constexpr size_t BMP_WIDTH_AT = 18;
constexpr size_t BMP_HEIGHT_AT = 22;
constexpr size_t BMP_BITS_AT = 28;
constexpr size_t BMP_COMPRESSION_AT = 30;
constexpr size_t BMP_COLOURS_USED_AT = 46;
constexpr size_t BMP_MIN_INFO_SIZE = 40;
constexpr size_t BMP_PALETTE_ENTRY_SIZE = 4;
constexpr UINT32 BMP_NO_COMPRESSION = 0;
constexpr size_t ROW_ALIGNMENT = 4;
constexpr size_t BITS_PER_BYTE = 8;

bool IsPalettedDepth(UINT16 bits)
{
    return bits == 1 || bits == 4 || bits == 8;
}
bool IsSupportedDepth(UINT16 bits)
{
    return IsPalettedDepth(bits) || bits == 24 || bits == 32;
}

size_t PaletteEntries(std::span<const UINT8> file, UINT16 bits, size_t paletteOffset, size_t pixelOffset)
{
    if (!IsPalettedDepth(bits) || pixelOffset < paletteOffset) {
        return 0;
    }
    size_t entries = size_t(1) << bits;
    UINT32 used = 0;
    if (ReadU32At(file, BMP_COLOURS_USED_AT, used) && used != 0 && used < entries) {
        entries = used;
    }
    const size_t room = (pixelOffset - paletteOffset) / BMP_PALETTE_ENTRY_SIZE;
    return entries < room ? entries : room;
}

EFI_GRAPHICS_OUTPUT_BLT_PIXEL PaletteColour(std::span<const UINT8> file, const BMP_LAYOUT& layout, size_t index)
{
    // An index past the palette is damage in the file: it shows as black.
    if (index >= layout.PaletteEntries) {
        return {};
    }
    const UINT8* entry = file.data() + layout.PaletteOffset + index * BMP_PALETTE_ENTRY_SIZE;
    return {entry[0], entry[1], entry[2], 0};
}

size_t PaletteIndexAt(std::span<const UINT8> row, UINT16 bits, size_t column)
{
    const size_t bit = column * bits;
    const UINT8 byte = row[bit / BITS_PER_BYTE];
    const size_t shift = BITS_PER_BYTE - bits - bit % BITS_PER_BYTE;
    return (byte >> shift) & ((1u << bits) - 1);
}

} // namespace

std::optional<BMP_LAYOUT> ReadBmpLayout(std::span<const UINT8> file)
{
    UINT16 signature = 0;
    UINT32 pixelOffset = 0;
    UINT32 infoSize = 0;
    UINT32 width = 0;
    UINT32 height = 0;
    UINT16 bits = 0;
    UINT32 compression = 0;
    if (!ReadU16At(file, 0, signature) || signature != BMP_SIGNATURE ||
        !ReadU32At(file, BMP_PIXEL_OFFSET_AT, pixelOffset) || !ReadU32At(file, BMP_INFO_SIZE_AT, infoSize) ||
        !ReadU32At(file, BMP_WIDTH_AT, width) || !ReadU32At(file, BMP_HEIGHT_AT, height) ||
        !ReadU16At(file, BMP_BITS_AT, bits) || !ReadU32At(file, BMP_COMPRESSION_AT, compression)) {
        return std::nullopt;
    }
    if (compression != BMP_NO_COMPRESSION || !IsSupportedDepth(bits) || infoSize < BMP_MIN_INFO_SIZE || width == 0 ||
        height == 0 || UINT64(width) * height >= IMAGE_MAX_PIXELS) {
        return std::nullopt;
    }
    BMP_LAYOUT layout{};
    layout.Width = width;
    layout.Height = height;
    layout.BitsPerPixel = bits;
    layout.PixelOffset = pixelOffset;
    layout.RowSize =
        (UINT64(width) * bits + BITS_PER_BYTE * ROW_ALIGNMENT - 1) / (BITS_PER_BYTE * ROW_ALIGNMENT) * ROW_ALIGNMENT;
    // The palette follows the info header, whatever size the header claims to have.
    layout.PaletteOffset = BMP_FILE_HEADER_SIZE + size_t(infoSize);
    layout.PaletteEntries = PaletteEntries(file, bits, layout.PaletteOffset, pixelOffset);
    if (IsPalettedDepth(bits) && layout.PaletteEntries == 0) {
        return std::nullopt;
    }
    const UINT64 pixelBytes = UINT64(layout.RowSize) * height;
    if (pixelOffset > file.size() || pixelBytes > file.size() - pixelOffset) {
        return std::nullopt;
    }
    return layout;
}

void DecodeBmpPixels(std::span<const UINT8> file, const BMP_LAYOUT& layout,
                     std::span<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> pixels)
{
    const size_t width = layout.Width;
    for (size_t fileRow = 0; fileRow < layout.Height; ++fileRow) {
        const auto row = file.subspan(layout.PixelOffset + fileRow * layout.RowSize, layout.RowSize);
        // Rows are stored bottom-up.
        EFI_GRAPHICS_OUTPUT_BLT_PIXEL* out = pixels.data() + (layout.Height - 1 - fileRow) * width;
        for (size_t column = 0; column < width; ++column) {
            if (IsPalettedDepth(layout.BitsPerPixel)) {
                out[column] = PaletteColour(file, layout, PaletteIndexAt(row, layout.BitsPerPixel, column));
            } else {
                const size_t at = column * (layout.BitsPerPixel / BITS_PER_BYTE);
                out[column] = {row[at], row[at + 1], row[at + 2], 0};
            }
        }
    }
}
