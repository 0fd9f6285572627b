// Fonts of the 2D library: TrueType faces read from memory through FreeType, and the glyph cache that
// every measurement and text drawing goes through.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

struct FONT_METRICS {
    float Ascent = 0;  // above the baseline, positive
    float Descent = 0; // below the baseline, positive
    float LineGap = 0;
};

// One rendered glyph. Advance is 16.16 fixed point; the side-bearing deltas are 26.6 and let a caller
// adjust the spacing between two glyphs (((left delta - previous right delta + 32) >> 6) pixels).
struct GLYPH {
    int32_t Advance = 0;
    int32_t LeftDelta = 0;
    int32_t RightDelta = 0;
    int32_t Left = 0; // coverage's left edge relative to the pen
    int32_t Top = 0;  // coverage's top edge above the baseline
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Coverage; // Width x Height, 0-255
};

class CTypeface {
public:
    // Copies the font bytes; NULL when FreeType does not accept them.
    static std::unique_ptr<CTypeface> CreateFromMemory(std::span<const uint8_t> bytes, uint32_t faceIndex = 0);
    ~CTypeface();

    CTypeface(const CTypeface&) = delete;
    CTypeface& operator=(const CTypeface&) = delete;

    FONT_METRICS Metrics(float pixelSize) const;
    bool HasGlyph(char32_t codePoint) const;
    uint32_t Id() const { return m_id; }

private:
    friend class CGlyphCache;
    struct FACE;
    CTypeface(std::unique_ptr<FACE> face, uint32_t id);
    bool SelectSize(float pixelSize) const;

    std::unique_ptr<FACE> m_face;
    uint32_t m_id;
};

// The typeface that a paint without one uses (the start-up sets it to the embedded font).
void SetDefaultTypeface(const CTypeface* typeface);
const CTypeface* GetDefaultTypeface();

// The cached glyph of a code point at a pixel size, rendered on first use; NULL without a typeface.
// A missing glyph is the font's own missing-glyph shape. The pointer stays valid until the cache is emptied.
const GLYPH* GetGlyph(const CTypeface* typeface, float pixelSize, char32_t codePoint);
void EmptyGlyphCache();
size_t GlyphCacheSize();

// Reads one code point from UTF-16 at index and moves the index past it; a lone surrogate is returned as is.
char32_t NextCodePoint(std::u16string_view text, size_t& index);
