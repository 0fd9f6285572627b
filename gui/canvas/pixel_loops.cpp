#include "gui/canvas/pixel_loops.h"

#include <cstddef>
#include <cstring>
#include <emmintrin.h>

namespace {

constexpr int32_t PIXELS_PER_VECTOR = 4;
constexpr int ALL_LANES = 0xFFFF; // _mm_movemask_epi8 of a comparison true in every byte
constexpr uint32_t ALPHA_MASK = 0xFF000000;

// (x * y + 128) * 257 >> 16 on 16-bit lanes: x * y / 255 rounded, exact for 8-bit inputs.
inline __m128i MultiplyLanes(__m128i x, __m128i y)
{
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, y), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// Broadcasts the alpha lane of each pixel (lane 3 of 4) over its four 16-bit lanes.
inline __m128i AlphaLanes(__m128i pixels16)
{
    const __m128i lo = _mm_shufflelo_epi16(pixels16, _MM_SHUFFLE(3, 3, 3, 3));
    return _mm_shufflehi_epi16(lo, _MM_SHUFFLE(3, 3, 3, 3));
}

// Source over destination for two pixels held as 16-bit lanes.
inline __m128i OverLanes(__m128i dst16, __m128i src16)
{
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), AlphaLanes(src16));
    return _mm_add_epi16(src16, MultiplyLanes(dst16, inverse));
}

inline __m128i BlendFour(__m128i dst, __m128i src)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = OverLanes(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi8(src, zero));
    const __m128i hi = OverLanes(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi8(src, zero));
    return _mm_packus_epi16(lo, hi);
}

inline __m128i ScaleFour(__m128i src, __m128i alpha16)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = MultiplyLanes(_mm_unpacklo_epi8(src, zero), alpha16);
    const __m128i hi = MultiplyLanes(_mm_unpackhi_epi8(src, zero), alpha16);
    return _mm_packus_epi16(lo, hi);
}

inline __m128i Load(const uint32_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(uint32_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

} // namespace

void FillPixels(uint32_t* dst, int32_t dstStride, int32_t width, int32_t height, ARGB premultiplied)
{
    const __m128i colour = _mm_set1_epi32(static_cast<int>(premultiplied));
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* row = dst + static_cast<ptrdiff_t>(y) * dstStride;
        int32_t x = 0;
        for (; x + PIXELS_PER_VECTOR <= width; x += PIXELS_PER_VECTOR) {
            Store(row + x, colour);
        }
        for (; x < width; ++x) {
            row[x] = premultiplied;
        }
    }
}

void BlendColourOverPixels(uint32_t* dst, int32_t dstStride, int32_t width, int32_t height, ARGB premultiplied)
{
    if (AlphaOf(premultiplied) == CHANNEL_MAX) {
        FillPixels(dst, dstStride, width, height, premultiplied);
        return;
    }
    if (premultiplied == 0) {
        return;
    }
    const __m128i colour = _mm_set1_epi32(static_cast<int>(premultiplied));
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* row = dst + static_cast<ptrdiff_t>(y) * dstStride;
        int32_t x = 0;
        for (; x + PIXELS_PER_VECTOR <= width; x += PIXELS_PER_VECTOR) {
            Store(row + x, BlendFour(Load(row + x), colour));
        }
        for (; x < width; ++x) {
            row[x] = BlendPremultiplied(row[x], premultiplied);
        }
    }
}

void CopyPixels(uint32_t* dst, int32_t dstStride, const uint32_t* src, int32_t srcStride, int32_t width, int32_t height)
{
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
        const uint32_t* s = src + static_cast<ptrdiff_t>(y) * srcStride;
        int32_t x = 0;
        for (; x + PIXELS_PER_VECTOR <= width; x += PIXELS_PER_VECTOR) {
            Store(d + x, Load(s + x));
        }
        for (; x < width; ++x) {
            d[x] = s[x];
        }
    }
}

void BlendPixels(uint32_t* dst, int32_t dstStride, const uint32_t* src, int32_t srcStride, int32_t width,
                 int32_t height, uint32_t alpha)
{
    if (alpha == 0) {
        return;
    }
    const bool scaled = alpha < CHANNEL_MAX;
    const __m128i alpha16 = _mm_set1_epi16(static_cast<short>(alpha));
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(ALPHA_MASK));
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
        const uint32_t* s = src + static_cast<ptrdiff_t>(y) * srcStride;
        int32_t x = 0;
        for (; x + PIXELS_PER_VECTOR <= width; x += PIXELS_PER_VECTOR) {
            __m128i source = Load(s + x);
            // Cached layers are mostly clear margins and opaque fills: four clear pixels leave the
            // target as it is, and four opaque ones at full alpha replace it.
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(source, zero)) == ALL_LANES) {
                continue;
            }
            if (scaled) {
                source = ScaleFour(source, alpha16);
            } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(source, opaque), opaque)) == ALL_LANES) {
                Store(d + x, source);
                continue;
            }
            Store(d + x, BlendFour(Load(d + x), source));
        }
        for (; x < width; ++x) {
            const ARGB source = scaled ? ScalePremultiplied(s[x], alpha) : s[x];
            d[x] = BlendPremultiplied(d[x], source);
        }
    }
}

void BlendColourThroughMask(uint32_t* dst, int32_t dstStride, const uint8_t* mask, int32_t maskStride, int32_t width,
                            int32_t height, ARGB premultiplied)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(premultiplied)), zero);
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
        const uint8_t* m = mask + static_cast<ptrdiff_t>(y) * maskStride;
        int32_t x = 0;
        for (; x + PIXELS_PER_VECTOR <= width; x += PIXELS_PER_VECTOR) {
            uint32_t four;
            std::memcpy(&four, m + x, sizeof(four));
            if (four == 0) {
                continue;
            }
            // Coverage of pixels 0 and 1 in the low half, 2 and 3 in the high half, each over four lanes.
            const __m128i cover8 = _mm_cvtsi32_si128(static_cast<int>(four));
            const __m128i cover16 = _mm_unpacklo_epi8(cover8, zero);
            const __m128i cover32 = _mm_unpacklo_epi16(cover16, cover16);
            const __m128i coverLo = _mm_unpacklo_epi32(cover32, cover32);
            const __m128i coverHi = _mm_unpackhi_epi32(cover32, cover32);
            const __m128i target = Load(d + x);
            const __m128i lo = OverLanes(_mm_unpacklo_epi8(target, zero), MultiplyLanes(colour16, coverLo));
            const __m128i hi = OverLanes(_mm_unpackhi_epi8(target, zero), MultiplyLanes(colour16, coverHi));
            Store(d + x, _mm_packus_epi16(lo, hi));
        }
        for (; x < width; ++x) {
            if (m[x] != 0) {
                d[x] = BlendPremultiplied(d[x], ScalePremultiplied(premultiplied, m[x]));
            }
        }
    }
}
