#include "post/image/jpeg_decoder.h"

#include <cstring>

#include "byte_reader.h"
#include "post/image/bmp_decoder.h"

namespace {

constexpr UINT8 MARKER_PREFIX = 0xFF;
constexpr UINT8 MARKER_STUFFED = 0x00;
constexpr UINT8 MARKER_SOI = 0xD8;
constexpr UINT8 MARKER_EOI = 0xD9;
constexpr UINT8 MARKER_SOF0 = 0xC0;
constexpr UINT8 MARKER_DHT = 0xC4;
constexpr UINT8 MARKER_DQT = 0xDB;
constexpr UINT8 MARKER_DRI = 0xDD;
constexpr UINT8 MARKER_SOS = 0xDA;
constexpr UINT8 MARKER_APP0 = 0xE0;
constexpr UINT8 MARKER_APP15 = 0xEF;
constexpr UINT8 MARKER_RST0 = 0xD0;
constexpr UINT8 MARKER_RST7 = 0xD7;
constexpr UINT8 MARKER_RESERVED_FIRST = 0xF0;

// Offsets inside a segment, counted from its length field.
constexpr size_t SOF_PRECISION_AT = 2;
constexpr size_t SOF_HEIGHT_AT = 3;
constexpr size_t SOF_WIDTH_AT = 5;
constexpr size_t SOF_COMPONENTS_AT = 7;
constexpr size_t SOF_SAMPLING_AT[3] = {9, 12, 15};
constexpr size_t SOF_MIN_LENGTH = 17;
constexpr size_t SOS_COMPONENTS_AT = 2;
constexpr size_t SOS_LENGTH = 12;
constexpr size_t DRI_INTERVAL_AT = 2;
constexpr size_t SEGMENT_HEADER_SIZE = 2; // the length field counts itself
// The entropy data starts right after a three-component scan header.
constexpr size_t SOS_ENTROPY_OFFSET = 14;

constexpr UINT8 SAMPLE_PRECISION = 8;
constexpr UINT8 COMPONENT_COUNT = 3;
constexpr UINT8 SAMPLING_1X1 = 0x11;
constexpr UINT8 SAMPLING_2X2 = 0x22;
constexpr UINT32 MCU_ALIGNMENT = 16;
constexpr size_t BLOCK_SIDE = 8;
constexpr size_t LAST_COEFFICIENT = 63;
constexpr INT32 LEVEL_SHIFT = 128;
constexpr INT32 COEFFICIENT_MIN = -32768;
constexpr INT32 COEFFICIENT_MAX = 32767;
constexpr UINT32 BITS_PER_BYTE = 8;

constexpr UINT8 JFIF_IDENTIFIER[5] = {'J', 'F', 'I', 'F', 0};

// Huffman table slots by their class/id byte.
constexpr UINT8 HUFFMAN_DC_LUMA = 0x00;
constexpr UINT8 HUFFMAN_DC_CHROMA = 0x01;
constexpr UINT8 HUFFMAN_AC_LUMA = 0x10;
constexpr UINT8 HUFFMAN_AC_CHROMA = 0x11;
constexpr size_t SLOT_DC_LUMA = 0;
constexpr size_t SLOT_DC_CHROMA = 1;
constexpr size_t SLOT_AC_LUMA = 2;
constexpr size_t SLOT_AC_CHROMA = 3;

constexpr UINT8 ZIGZAG_TO_NATURAL[JPEG_BLOCK_SIZE] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                                      12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                                      35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                                      58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// 14-bit fixed-point factors of the transform and of the colour conversion.
constexpr INT64 FIX_COS_4 = 11585;
constexpr INT64 FIX_A = 8867;
constexpr INT64 FIX_B = 21407;
constexpr INT64 FIX_R = 8352;
constexpr INT64 FIX_T = 9852;
constexpr INT64 FIX_U = 14745;
constexpr INT64 FIX_D = 41990;
constexpr int FIX_SHIFT = 14;
constexpr INT64 FIX_HALF = INT64(1) << (FIX_SHIFT - 1);
constexpr INT64 FIX_ONE = 16384;
constexpr INT64 FIX_CR_TO_R = 23400;
constexpr INT64 FIX_CB_TO_G = 5638;
constexpr INT64 FIX_CR_TO_G = 11700;
constexpr INT64 FIX_CB_TO_B = 28190;
constexpr INT64 FIX_CB_TO_B_FINE = 5638;
constexpr int FIX_CB_TO_B_FINE_SHIFT = 3;

UINT16 ReadBigEndian16(std::span<const UINT8> data, size_t at)
{
    return UINT16((data[at] << 8) | data[at + 1]);
}

INT32 ClampCoefficient(INT64 value)
{
    return INT32(value < COEFFICIENT_MIN ? COEFFICIENT_MIN : value > COEFFICIENT_MAX ? COEFFICIENT_MAX : value);
}

UINT8 ClampChannel(INT64 value)
{
    // The channel is judged by its low 16 bits as a signed value.
    const UINT16 low = UINT16(UINT64(value));
    if ((low & 0x8000) != 0) {
        return 0;
    }
    return low > 255 ? 255 : UINT8(low);
}

UINT32 RoundUpToMcu(UINT32 value)
{
    return (value + MCU_ALIGNMENT - 1) / MCU_ALIGNMENT * MCU_ALIGNMENT;
}

} // namespace

// Every product is rounded to nearest: truncating shifts would darken the image by about two
// levels over the two passes.
void InverseDct8(INT32* values, size_t stride)
{
    const INT64 x0 = values[0], x1 = values[stride], x2 = values[2 * stride], x3 = values[3 * stride];
    const INT64 x4 = values[4 * stride], x5 = values[5 * stride], x6 = values[6 * stride], x7 = values[7 * stride];

    const INT64 a0 = ((x0 * FIX_COS_4 + FIX_HALF) >> FIX_SHIFT);
    const INT64 a4 = ((x4 * FIX_COS_4 + FIX_HALF) >> FIX_SHIFT);
    const INT64 low = a0 + a4;
    const INT64 high = a0 - a4;

    const INT64 m = (((x2 + x6) * FIX_COS_4 + FIX_HALF) >> FIX_SHIFT);
    const INT64 o = (((x2 + m) * FIX_A + FIX_HALF) >> FIX_SHIFT);
    const INT64 b = (((x2 - m) * FIX_B + FIX_HALF) >> FIX_SHIFT);

    const INT64 g = (((x3 + x5) * FIX_COS_4 + FIX_HALF) >> FIX_SHIFT);
    const INT64 e = (((x1 + x3 + x5 + x7) * FIX_COS_4 + FIX_HALF) >> FIX_SHIFT);
    const INT64 f = (((x1 + x3 + e) * FIX_A + FIX_HALF) >> FIX_SHIFT);
    const INT64 e2 = (((x1 + x3 - e) * FIX_B + FIX_HALF) >> FIX_SHIFT);

    const INT64 r = (((x1 + g + f) * FIX_R + FIX_HALF) >> FIX_SHIFT);
    const INT64 t = (((x1 - g + e2) * FIX_T + FIX_HALF) >> FIX_SHIFT);
    const INT64 u = (((x1 - g - e2) * FIX_U + FIX_HALF) >> FIX_SHIFT);
    const INT64 d = (((x1 + g - f) * FIX_D + FIX_HALF) >> FIX_SHIFT);

    values[0] = INT32((low + o + r + 1) >> 1);
    values[7 * stride] = INT32((low + o - r + 1) >> 1);
    values[stride] = INT32((high + b + t + 1) >> 1);
    values[6 * stride] = INT32((high + b - t + 1) >> 1);
    values[2 * stride] = INT32((high - b + u + 1) >> 1);
    values[5 * stride] = INT32((high - b - u + 1) >> 1);
    values[3 * stride] = INT32((low - o + d + 1) >> 1);
    values[4 * stride] = INT32((low - o - d + 1) >> 1);
}

EFI_GRAPHICS_OUTPUT_BLT_PIXEL ConvertYCbCrPixel(INT32 y, INT32 cb, INT32 cr)
{
    const INT64 luma = INT64(y) * FIX_ONE;
    const INT64 red = (luma + INT64(cr) * FIX_CR_TO_R) >> FIX_SHIFT;
    const INT64 green = (luma - INT64(cb) * FIX_CB_TO_G - INT64(cr) * FIX_CR_TO_G) >> FIX_SHIFT;
    const INT64 blue =
        (luma + INT64(cb) * FIX_CB_TO_B + ((INT64(cb) * FIX_CB_TO_B_FINE) >> FIX_CB_TO_B_FINE_SHIFT)) >> FIX_SHIFT;
    return {ClampChannel(blue), ClampChannel(green), ClampChannel(red), 0};
}

bool CJpegDecoder::Parse(std::span<const UINT8> data)
{
    *this = CJpegDecoder(mConfiguration);
    mData = data;
    const bool walked = mConfiguration == JPEG_CONFIGURATION::POST ? ParseBySegments() : ParseByScanning();
    return walked && Finish();
}

bool CJpegDecoder::ReadSegmentLength(size_t marker, size_t& length) const
{
    if (mData.size() - marker < SEGMENT_HEADER_SIZE + SEGMENT_HEADER_SIZE) {
        return false;
    }
    length = ReadBigEndian16(mData, marker + SEGMENT_HEADER_SIZE);
    return length >= SEGMENT_HEADER_SIZE && length <= mData.size() - marker - SEGMENT_HEADER_SIZE;
}

bool CJpegDecoder::ParseBySegments()
{
    if (mData.size() < 2 || mData[0] != MARKER_PREFIX || mData[1] != MARKER_SOI) {
        return false;
    }
    size_t position = 2;
    while (true) {
        if (mData.size() - position < 2 || mData[position] != MARKER_PREFIX) {
            return false;
        }
        const UINT8 code = mData[position + 1];
        if (code == MARKER_EOI) {
            return true;
        }
        const bool skipped = (code >= MARKER_APP0 && code <= MARKER_APP15) ||
                             (code >= MARKER_RST0 && code <= MARKER_RST7) || code >= MARKER_RESERVED_FIRST;
        bool accepted = skipped;
        switch (code) {
        case MARKER_SOF0:
            accepted = ReadFrame(position);
            break;
        case MARKER_DHT:
            accepted = ReadHuffmanTables(position);
            break;
        case MARKER_DQT:
            accepted = ReadQuantTables(position);
            break;
        case MARKER_DRI:
            accepted = ReadRestartInterval(position);
            break;
        case MARKER_SOS: {
            size_t length = 0;
            if (!ReadSegmentLength(position, length) || length != SOS_LENGTH ||
                mData[position + SEGMENT_HEADER_SIZE + SOS_COMPONENTS_AT] != COMPONENT_COUNT) {
                return false;
            }
            mEntropyStart = position + SOS_ENTROPY_OFFSET;
            return true;
        }
        default:
            break;
        }
        size_t length = 0;
        if (!accepted || code == MARKER_STUFFED || code == MARKER_PREFIX || !ReadSegmentLength(position, length)) {
            return false;
        }
        position += SEGMENT_HEADER_SIZE + length;
    }
}

bool CJpegDecoder::ParseByScanning()
{
    for (size_t position = 0; position + 1 < mData.size(); ++position) {
        if (mData[position] != MARKER_PREFIX) {
            continue;
        }
        const UINT8 code = mData[position + 1];
        size_t length = 0;
        switch (code) {
        case MARKER_APP0:
            if (ReadSegmentLength(position, length) && length >= SEGMENT_HEADER_SIZE + sizeof(JFIF_IDENTIFIER) &&
                std::memcmp(mData.data() + position + 2 * SEGMENT_HEADER_SIZE, JFIF_IDENTIFIER,
                            sizeof(JFIF_IDENTIFIER)) == 0) {
                mHaveJfif = true;
            }
            break;
        case MARKER_SOF0:
            if (!ReadFrame(position)) {
                return false;
            }
            break;
        case MARKER_DHT:
            if (!ReadHuffmanTables(position)) {
                return false;
            }
            break;
        case MARKER_DQT:
            if (!ReadQuantTables(position)) {
                return false;
            }
            break;
        case MARKER_SOS:
            if (mData.size() - position < SOS_ENTROPY_OFFSET) {
                return false;
            }
            mEntropyStart = position + SOS_ENTROPY_OFFSET;
            break;
        case MARKER_EOI:
            return true;
        case MARKER_DRI:
            return false;
        default:
            break;
        }
    }
    return true;
}

bool CJpegDecoder::ReadFrame(size_t marker)
{
    size_t length = 0;
    if (mHaveFrame || !ReadSegmentLength(marker, length) || length < SOF_MIN_LENGTH) {
        return false;
    }
    const auto segment = mData.subspan(marker + SEGMENT_HEADER_SIZE, length);
    if (segment[SOF_PRECISION_AT] != SAMPLE_PRECISION || segment[SOF_COMPONENTS_AT] != COMPONENT_COUNT) {
        return false;
    }
    const UINT8 lumaSampling = segment[SOF_SAMPLING_AT[0]];
    if ((lumaSampling != SAMPLING_1X1 && lumaSampling != SAMPLING_2X2) || segment[SOF_SAMPLING_AT[1]] != SAMPLING_1X1 ||
        segment[SOF_SAMPLING_AT[2]] != SAMPLING_1X1) {
        return false;
    }
    mFrame.Height = ReadBigEndian16(segment, SOF_HEIGHT_AT);
    mFrame.Width = ReadBigEndian16(segment, SOF_WIDTH_AT);
    mFrame.PaddedWidth = RoundUpToMcu(mFrame.Width);
    mFrame.PaddedHeight = RoundUpToMcu(mFrame.Height);
    if (mFrame.Width == 0 || mFrame.Height == 0 ||
        UINT64(mFrame.PaddedWidth) * mFrame.PaddedHeight >= IMAGE_MAX_PIXELS) {
        return false;
    }
    mFrameSegment = marker + SEGMENT_HEADER_SIZE;
    mHaveFrame = true;
    return true;
}

bool CJpegDecoder::ReadQuantTables(size_t marker)
{
    size_t length = 0;
    if (!ReadSegmentLength(marker, length)) {
        return false;
    }
    CByteReader reader(mData.subspan(marker + 2 * SEGMENT_HEADER_SIZE, length - SEGMENT_HEADER_SIZE));
    while (!reader.AtEnd()) {
        UINT8 id = 0;
        if (!reader.ReadU8(id) || id >= JPEG_QUANT_TABLES || mQuantCount == JPEG_QUANT_TABLES ||
            !reader.ReadInto(mQuant[id], JPEG_BLOCK_SIZE)) {
            return false;
        }
        mQuantPresent[id] = true;
        ++mQuantCount;
    }
    return true;
}

bool CJpegDecoder::ReadHuffmanTables(size_t marker)
{
    size_t length = 0;
    if (!ReadSegmentLength(marker, length)) {
        return false;
    }
    CByteReader reader(mData.subspan(marker + 2 * SEGMENT_HEADER_SIZE, length - SEGMENT_HEADER_SIZE));
    while (!reader.AtEnd()) {
        UINT8 classAndId = 0;
        if (!reader.ReadU8(classAndId) || mHuffmanCount == JPEG_HUFFMAN_TABLES) {
            return false;
        }
        size_t slot = 0;
        switch (classAndId) {
        case HUFFMAN_DC_LUMA:
            slot = SLOT_DC_LUMA;
            break;
        case HUFFMAN_DC_CHROMA:
            slot = SLOT_DC_CHROMA;
            break;
        case HUFFMAN_AC_LUMA:
            slot = SLOT_AC_LUMA;
            break;
        case HUFFMAN_AC_CHROMA:
            slot = SLOT_AC_CHROMA;
            break;
        default:
            return false;
        }
        HUFFMAN_TABLE& table = mHuffman[slot];
        table = {};
        size_t symbols = 0;
        UINT32 code = 0;
        for (size_t bits = 1; bits <= JPEG_MAX_CODE_LENGTH; ++bits) {
            if (!reader.ReadU8(table.Counts[bits])) {
                return false;
            }
            table.FirstCode[bits] = UINT16(code);
            table.FirstIndex[bits] = UINT16(symbols);
            symbols += table.Counts[bits];
            code += table.Counts[bits];
            // A canonical code of this length cannot pass 2^length.
            if (code > (1u << bits) || symbols > JPEG_MAX_SYMBOLS) {
                return false;
            }
            code <<= 1;
        }
        if (!reader.ReadInto(table.Symbols, symbols)) {
            return false;
        }
        table.Present = true;
        ++mHuffmanCount;
    }
    return true;
}

bool CJpegDecoder::ReadRestartInterval(size_t marker)
{
    size_t length = 0;
    if (!ReadSegmentLength(marker, length) || length < DRI_INTERVAL_AT + sizeof(UINT16)) {
        return false;
    }
    mRestartInterval = ReadBigEndian16(mData, marker + SEGMENT_HEADER_SIZE + DRI_INTERVAL_AT);
    return true;
}

bool CJpegDecoder::Finish()
{
    if (!mHaveFrame || mEntropyStart == 0 || mQuantCount != JPEG_QUANT_TABLES || mHuffmanCount != JPEG_HUFFMAN_TABLES) {
        return false;
    }
    for (bool present : mQuantPresent) {
        if (!present) {
            return false;
        }
    }
    for (const HUFFMAN_TABLE& table : mHuffman) {
        if (!table.Present) {
            return false;
        }
    }
    return mConfiguration == JPEG_CONFIGURATION::POST || mHaveJfif;
}

void CJpegDecoder::ResetBits()
{
    mBitsUsed = BITS_PER_BYTE;
    mCurrentByte = 0;
}

bool CJpegDecoder::ReadBit(UINT32& bit)
{
    if (mBitsUsed == BITS_PER_BYTE) {
        if (mReadPosition >= mData.size()) {
            return false;
        }
        UINT8 byte = mData[mReadPosition];
        if (byte != MARKER_PREFIX) {
            mReadPosition += 1;
        } else if (mReadPosition + 1 < mData.size() && mData[mReadPosition + 1] == MARKER_STUFFED) {
            mReadPosition += 2;
        } else if (mReadPosition + 2 < mData.size()) {
            // A marker inside the entropy data is stepped over.
            byte = mData[mReadPosition + 2];
            mReadPosition += 3;
        } else {
            return false;
        }
        mCurrentByte = byte;
        mBitsUsed = 0;
    }
    bit = (mCurrentByte >> (BITS_PER_BYTE - 1 - mBitsUsed)) & 1;
    ++mBitsUsed;
    return true;
}

bool CJpegDecoder::ReadBits(UINT32 count, UINT32& value)
{
    value = 0;
    for (UINT32 i = 0; i < count; ++i) {
        UINT32 bit = 0;
        if (!ReadBit(bit)) {
            return false;
        }
        value = (value << 1) | bit;
    }
    return true;
}

bool CJpegDecoder::DecodeHuffmanValue(const HUFFMAN_TABLE& table, INT32& value, UINT8& symbol)
{
    UINT32 code = 0;
    for (size_t bits = 1; bits <= JPEG_MAX_CODE_LENGTH; ++bits) {
        UINT32 bit = 0;
        if (!ReadBit(bit)) {
            return false;
        }
        code = (code << 1) | bit;
        const UINT32 first = table.FirstCode[bits];
        if (code >= first && code - first < table.Counts[bits]) {
            symbol = table.Symbols[table.FirstIndex[bits] + (code - first)];
            const UINT32 extraBits = symbol & 0x0F;
            UINT32 extra = 0;
            if (!ReadBits(extraBits, extra)) {
                return false;
            }
            const bool negative = extraBits > 0 && (extra >> (extraBits - 1)) == 0;
            value = negative ? INT32(extra) - INT32((1u << extraBits) - 1) : INT32(extra);
            return true;
        }
    }
    return false;
}

bool CJpegDecoder::DecodeBlock(const HUFFMAN_TABLE& dc, const HUFFMAN_TABLE& ac, INT32* block, INT32& predictor,
                               const UINT8* quant, bool levelShift)
{
    INT32 coefficients[JPEG_BLOCK_SIZE] = {};
    UINT8 symbol = 0;
    if (!DecodeHuffmanValue(dc, coefficients[0], symbol)) {
        return false;
    }
    for (size_t k = 1; k <= LAST_COEFFICIENT;) {
        INT32 value = 0;
        if (!DecodeHuffmanValue(ac, value, symbol)) {
            return false;
        }
        if (symbol == 0) {
            break;
        }
        k += symbol >> 4;
        if (k > LAST_COEFFICIENT) {
            break;
        }
        coefficients[k++] = value;
    }
    predictor = ClampCoefficient(INT64(predictor) + coefficients[0]);
    coefficients[0] = predictor;
    for (size_t i = 0; i < JPEG_BLOCK_SIZE; ++i) {
        block[ZIGZAG_TO_NATURAL[i]] = ClampCoefficient(INT64(coefficients[i]) * quant[i]);
    }
    for (size_t row = 0; row < BLOCK_SIDE; ++row) {
        InverseDct8(block + row * BLOCK_SIDE, 1);
    }
    for (size_t column = 0; column < BLOCK_SIDE; ++column) {
        InverseDct8(block + column, BLOCK_SIDE);
    }
    if (levelShift) {
        for (size_t i = 0; i < JPEG_BLOCK_SIZE; ++i) {
            block[i] += LEVEL_SHIFT;
        }
    }
    return true;
}

bool CJpegDecoder::DecodeMcu(MCU_MODE mode)
{
    const size_t lumaBlocks = mode == MCU_MODE::FOUR_LUMA_BLOCKS ? 4 : 1;
    for (size_t i = 0; i < lumaBlocks; ++i) {
        if (!DecodeBlock(mHuffman[SLOT_DC_LUMA], mHuffman[SLOT_AC_LUMA], mLuma[i], mPredictor[0], mQuant[0], true)) {
            return false;
        }
    }
    return DecodeBlock(mHuffman[SLOT_DC_CHROMA], mHuffman[SLOT_AC_CHROMA], mCb, mPredictor[1], mQuant[1], false) &&
           DecodeBlock(mHuffman[SLOT_DC_CHROMA], mHuffman[SLOT_AC_CHROMA], mCr, mPredictor[2], mQuant[1], false);
}

void CJpegDecoder::WriteMcu(MCU_MODE mode, size_t originX, size_t originY, std::span<UINT8> image, size_t strideBytes,
                            JPEG_PIXEL_LAYOUT layout) const
{
    const size_t bytesPerPixel = layout == JPEG_PIXEL_LAYOUT::BLT ? sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL) : 3;
    const size_t lumaBlocks = mode == MCU_MODE::FOUR_LUMA_BLOCKS ? 4 : 1;
    for (size_t k = 0; k < lumaBlocks; ++k) {
        const size_t blockX = originX + (k % 2) * BLOCK_SIDE;
        const size_t blockY = originY + (k / 2) * BLOCK_SIDE;
        for (size_t r = 0; r < BLOCK_SIDE && blockY + r < mFrame.PaddedHeight; ++r) {
            for (size_t c = 0; c < BLOCK_SIDE && blockX + c < mFrame.PaddedWidth; ++c) {
                // 4:2:0 chroma is upsampled by taking the nearest sample.
                const size_t chroma = mode == MCU_MODE::FOUR_LUMA_BLOCKS
                                          ? (r / 2 + 4 * (k / 2)) * BLOCK_SIDE + (c / 2 + 4 * (k % 2))
                                          : r * BLOCK_SIDE + c;
                const EFI_GRAPHICS_OUTPUT_BLT_PIXEL pixel =
                    ConvertYCbCrPixel(mLuma[k][r * BLOCK_SIDE + c], mCb[chroma], mCr[chroma]);
                UINT8* out = image.data() + (blockY + r) * strideBytes + (blockX + c) * bytesPerPixel;
                if (layout == JPEG_PIXEL_LAYOUT::BLT) {
                    std::memcpy(out, &pixel, sizeof(pixel));
                } else {
                    out[0] = pixel.Red;
                    out[1] = pixel.Green;
                    out[2] = pixel.Blue;
                }
            }
        }
    }
}

bool CJpegDecoder::SkipRestartMarker()
{
    if (mReadPosition + 1 >= mData.size() || mData[mReadPosition] != MARKER_PREFIX ||
        mData[mReadPosition + 1] < MARKER_RST0 || mData[mReadPosition + 1] > MARKER_RST7) {
        return false;
    }
    mPredictor[0] = mPredictor[1] = mPredictor[2] = 0;
    ResetBits();
    mReadPosition += 2;
    return true;
}

bool CJpegDecoder::DecodeScan(std::span<UINT8> image, size_t strideBytes, JPEG_PIXEL_LAYOUT layout)
{
    const size_t bytesPerPixel = layout == JPEG_PIXEL_LAYOUT::BLT ? sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL) : 3;
    if (!mHaveFrame || strideBytes < size_t(mFrame.PaddedWidth) * bytesPerPixel ||
        image.size() < (size_t(mFrame.PaddedHeight) - 1) * strideBytes + size_t(mFrame.PaddedWidth) * bytesPerPixel) {
        return false;
    }
    mPredictor[0] = mPredictor[1] = mPredictor[2] = 0;
    mMcuCount = 0;
    mReadPosition = mEntropyStart;
    ResetBits();

    const auto segment = mData.subspan(mFrameSegment);
    const MCU_MODE mode =
        segment[SOF_SAMPLING_AT[0]] == SAMPLING_2X2 ? MCU_MODE::FOUR_LUMA_BLOCKS : MCU_MODE::SINGLE_BLOCK;
    const size_t mcuSide = mode == MCU_MODE::FOUR_LUMA_BLOCKS ? 2 * BLOCK_SIDE : BLOCK_SIDE;
    const size_t mcuRows = (mFrame.Height + mcuSide - 1) / mcuSide;
    const size_t mcuColumns = (mFrame.Width + mcuSide - 1) / mcuSide;
    for (size_t row = 0; row < mcuRows; ++row) {
        for (size_t column = 0; column < mcuColumns; ++column) {
            if (!DecodeMcu(mode)) {
                return false;
            }
            WriteMcu(mode, column * mcuSide, row * mcuSide, image, strideBytes, layout);
            ++mMcuCount;
            if (mConfiguration == JPEG_CONFIGURATION::POST && mRestartInterval != 0 &&
                mMcuCount % mRestartInterval == 0) {
                (void)SkipRestartMarker(); // a missing marker leaves the bit stream as it is
            }
        }
    }
    return true;
}

void PackBltRows(std::span<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> pixels, size_t width, size_t paddedWidth, size_t height)
{
    // Moving rows towards the start, first row first, never overwrites a row not yet moved.
    for (size_t row = 1; row < height && width != paddedWidth; ++row) {
        std::memmove(pixels.data() + row * width, pixels.data() + row * paddedWidth,
                     width * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL));
    }
}
