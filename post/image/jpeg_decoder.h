// A small baseline JPEG decoder: three components, 8-bit precision, 4:4:4 or 4:2:0 sampling,
// two quantisation tables and four Huffman tables, integer arithmetic only.
//
// Two configurations share one algorithm. The POST configuration walks the segments by their
// lengths, honours restart markers and writes Blt pixels for the logo. The front-end
// configuration scans for markers, needs a JFIF header, refuses restart intervals and writes
// RGB bytes for the graphics library's row sampler. Every read is bounded by the data: a
// truncated or damaged file fails instead of reading past it.
#pragma once

#include <span>

#include "uefi.h"
#include "uefi/protocols/graphics_output.h"

enum class JPEG_CONFIGURATION : UINT8 {
    POST,
    FRONT_END,
};

enum class JPEG_PIXEL_LAYOUT : UINT8 {
    BLT,       // blue, green, red, 0
    RGB_BYTES, // red, green, blue
};

struct JPEG_FRAME {
    UINT16 Width;
    UINT16 Height;
    UINT32 PaddedWidth;  // rounded up to 16
    UINT32 PaddedHeight; // rounded up to 16
};

constexpr size_t JPEG_BLOCK_SIZE = 64;
constexpr size_t JPEG_QUANT_TABLES = 2;
constexpr size_t JPEG_HUFFMAN_TABLES = 4;
constexpr size_t JPEG_MAX_CODE_LENGTH = 16;
constexpr size_t JPEG_MAX_SYMBOLS = 256;

class CJpegDecoder {
public:
    explicit CJpegDecoder(JPEG_CONFIGURATION configuration) : mConfiguration(configuration) {}

    // Reads the segments and the tables; false when the file is not one this decoder takes.
    [[nodiscard]] bool Parse(std::span<const UINT8> data);
    const JPEG_FRAME& Frame() const { return mFrame; }

    // Decodes the scan into image, PaddedWidth x PaddedHeight pixels of the given layout
    // (4 or 3 bytes each), rows strideBytes apart. False on damaged entropy data or on
    // sampling factors this decoder does not support.
    [[nodiscard]] bool DecodeScan(std::span<UINT8> image, size_t strideBytes, JPEG_PIXEL_LAYOUT layout);

private:
    struct HUFFMAN_TABLE {
        UINT8 Counts[JPEG_MAX_CODE_LENGTH + 1];
        UINT8 Symbols[JPEG_MAX_SYMBOLS];
        UINT16 FirstCode[JPEG_MAX_CODE_LENGTH + 1];
        UINT16 FirstIndex[JPEG_MAX_CODE_LENGTH + 1];
        bool Present;
    };
    enum class MCU_MODE : UINT8 {
        SINGLE_BLOCK,
        FOUR_LUMA_BLOCKS
    };

    bool ParseBySegments();
    bool ParseByScanning();
    bool ReadFrame(size_t segment);
    bool ReadQuantTables(size_t segment);
    bool ReadHuffmanTables(size_t segment);
    bool ReadRestartInterval(size_t segment);
    bool ReadSegmentLength(size_t marker, size_t& length) const;
    bool Finish();

    void ResetBits();
    bool ReadBit(UINT32& bit);
    bool ReadBits(UINT32 count, UINT32& value);
    bool DecodeHuffmanValue(const HUFFMAN_TABLE& table, INT32& value, UINT8& symbol);
    bool DecodeBlock(const HUFFMAN_TABLE& dc, const HUFFMAN_TABLE& ac, INT32* block, INT32& predictor,
                     const UINT8* quant, bool levelShift);
    bool DecodeMcu(MCU_MODE mode);
    void WriteMcu(MCU_MODE mode, size_t originX, size_t originY, std::span<UINT8> image, size_t strideBytes,
                  JPEG_PIXEL_LAYOUT layout) const;
    bool SkipRestartMarker();

    JPEG_CONFIGURATION mConfiguration;
    std::span<const UINT8> mData;
    JPEG_FRAME mFrame{};
    size_t mFrameSegment = 0;
    bool mHaveFrame = false;
    bool mHaveJfif = false;
    size_t mQuantCount = 0;
    size_t mHuffmanCount = 0;
    UINT8 mQuant[JPEG_QUANT_TABLES][JPEG_BLOCK_SIZE]{};
    bool mQuantPresent[JPEG_QUANT_TABLES]{};
    HUFFMAN_TABLE mHuffman[JPEG_HUFFMAN_TABLES]{};
    size_t mEntropyStart = 0;
    UINT16 mRestartInterval = 0;

    size_t mReadPosition = 0;
    UINT8 mCurrentByte = 0;
    UINT32 mBitsUsed = 0;
    INT32 mPredictor[3]{};
    UINT32 mMcuCount = 0;

    INT32 mLuma[4][JPEG_BLOCK_SIZE]{};
    INT32 mCb[JPEG_BLOCK_SIZE]{};
    INT32 mCr[JPEG_BLOCK_SIZE]{};
};

// The 8-point inverse transform of one row or column, in 14-bit fixed point.
void InverseDct8(INT32* values, size_t stride);
// One pixel of the POST and front-end colour conversion.
EFI_GRAPHICS_OUTPUT_BLT_PIXEL ConvertYCbCrPixel(INT32 y, INT32 cb, INT32 cr);

// Packs rows of paddedWidth pixels to rows of width pixels, in place.
void PackBltRows(std::span<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> pixels, size_t width, size_t paddedWidth, size_t height);

// With *blt NULL a pool buffer is allocated and reported; a given buffer smaller than the
// padded image gives EFI_BUFFER_TOO_SMALL and the needed size. On success the pixels are
// packed to width x height, in place.
[[nodiscard]] EFI_STATUS DecodeJpegToBlt(const void* data, UINTN size, EFI_GRAPHICS_OUTPUT_BLT_PIXEL** blt,
                                         UINTN* bltSize, UINTN* height, UINTN* imageWidth, UINTN* bufferWidth);
