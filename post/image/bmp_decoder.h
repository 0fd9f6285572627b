// Decoder of uncompressed Windows bitmaps (1, 4, 8, 24 and 32 bits per pixel) into
// graphics-output Blt pixels. The board's logo is outside input: every field is checked
// against the file before a pixel is read.
#pragma once

#include <optional>
#include <span>

#include "uefi.h"
#include "uefi/protocols/graphics_output.h"

// Images at or above this many pixels are refused.
constexpr UINT64 IMAGE_MAX_PIXELS = 0x40000000;

struct BMP_LAYOUT {
    UINT32 Width;
    UINT32 Height;
    UINT16 BitsPerPixel;
    size_t PixelOffset;
    size_t RowSize;
    size_t PaletteOffset;
    size_t PaletteEntries;
};

// The layout of a bitmap that this decoder can draw, or nothing.
std::optional<BMP_LAYOUT> ReadBmpLayout(std::span<const UINT8> file);

// Writes the image top row first into pixels, which holds Width x Height entries.
void DecodeBmpPixels(std::span<const UINT8> file, const BMP_LAYOUT& layout,
                     std::span<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> pixels);

// With *blt NULL a pool buffer of the needed size is allocated and reported; a given buffer
// smaller than needed gives EFI_BUFFER_TOO_SMALL and the needed size.
[[nodiscard]] EFI_STATUS DecodeBmpToBlt(const void* data, UINTN size, EFI_GRAPHICS_OUTPUT_BLT_PIXEL** blt,
                                        UINTN* bltSize, UINTN* height, UINTN* width);
