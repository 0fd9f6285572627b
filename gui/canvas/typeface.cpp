#include "gui/canvas/typeface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include "library_call_guard.h"

// The three module records begin with their FT_Module_Class, which is all that FT_Add_Module reads.
extern "C" {
extern const FT_Module_Class tt_driver_class;
extern const FT_Module_Class sfnt_module_class;
extern const FT_Module_Class ft_smooth_renderer_class;
}

namespace {

constexpr float FIXED_26_6_ONE = 64.0F;
constexpr float MAX_PIXEL_SIZE = 512.0F;
// Past this many glyphs the cache starts again, which bounds its memory whatever the texts are.
constexpr size_t GLYPH_CACHE_LIMIT = 4096;
constexpr size_t BUCKET_COUNT = 1024;

const CTypeface* gDefaultTypeface = nullptr;
uint32_t gNextTypefaceId = 1;

void* FreeTypeAlloc(FT_Memory, long size)
{
    return std::malloc(static_cast<size_t>(size));
}
void FreeTypeFree(FT_Memory, void* block)
{
    std::free(block);
}
void* FreeTypeRealloc(FT_Memory, long, long newSize, void* block)
{
    return std::realloc(block, static_cast<size_t>(newSize));
}

FT_MemoryRec_ gFreeTypeMemory = {nullptr, FreeTypeAlloc, FreeTypeFree, FreeTypeRealloc};

// Only the TrueType driver, the sfnt tables and the smooth renderer are linked in.
FT_Library GetFreeTypeLibrary()
{
    static FT_Library library = [] {
        FT_Library created = nullptr;
        CLibraryCallGuard guard;
        if (FT_New_Library(&gFreeTypeMemory, &created) != 0) {
            return static_cast<FT_Library>(nullptr);
        }
        FT_Add_Module(created, &tt_driver_class);
        FT_Add_Module(created, &sfnt_module_class);
        FT_Add_Module(created, &ft_smooth_renderer_class);
        return created;
    }();
    return library;
}

int32_t SizeKey(float pixelSize)
{
    return static_cast<int32_t>(std::lround(pixelSize * FIXED_26_6_ONE));
}

} // namespace

struct CTypeface::FACE {
    std::vector<uint8_t> Bytes;
    FT_Face Face = nullptr;
    mutable int32_t SelectedSize = -1;
};

std::unique_ptr<CTypeface> CTypeface::CreateFromMemory(std::span<const uint8_t> bytes, uint32_t faceIndex)
{
    FT_Library library = GetFreeTypeLibrary();
    if (library == nullptr || bytes.empty()) {
        return nullptr;
    }
    auto face = std::unique_ptr<FACE>(new (std::nothrow) FACE);
    if (!face) {
        return nullptr;
    }
    face->Bytes.assign(bytes.begin(), bytes.end());
    FT_Error error;
    {
        CLibraryCallGuard guard;
        error = FT_New_Memory_Face(library, face->Bytes.data(), static_cast<FT_Long>(face->Bytes.size()),
                                   static_cast<FT_Long>(faceIndex), &face->Face);
    }
    if (error != 0 || (face->Face->face_flags & FT_FACE_FLAG_SCALABLE) == 0) {
        if (error == 0) {
            CLibraryCallGuard guard;
            FT_Done_Face(face->Face);
        }
        return nullptr;
    }
    return std::unique_ptr<CTypeface>(new (std::nothrow) CTypeface(std::move(face), gNextTypefaceId++));
}

CTypeface::CTypeface(std::unique_ptr<FACE> face, uint32_t id) : m_face(std::move(face)), m_id(id) {}

CTypeface::~CTypeface()
{
    if (gDefaultTypeface == this) {
        gDefaultTypeface = nullptr;
    }
    EmptyGlyphCache();
    CLibraryCallGuard guard;
    FT_Done_Face(m_face->Face);
}

bool CTypeface::SelectSize(float pixelSize) const
{
    const int32_t key = SizeKey(pixelSize);
    if (key == m_face->SelectedSize) {
        return true;
    }
    CLibraryCallGuard guard;
    if (FT_Set_Char_Size(m_face->Face, 0, key, 72, 72) != 0) {
        return false;
    }
    m_face->SelectedSize = key;
    return true;
}

FONT_METRICS CTypeface::Metrics(float pixelSize) const
{
    pixelSize = std::clamp(pixelSize, 1.0F, MAX_PIXEL_SIZE);
    const FT_Face face = m_face->Face;
    const float scale = pixelSize / static_cast<float>(face->units_per_EM);
    const float ascent = static_cast<float>(face->ascender) * scale;
    const float descent = -static_cast<float>(face->descender) * scale;
    const float gap = std::max(0.0F, static_cast<float>(face->height) * scale - ascent - descent);
    return {ascent, descent, gap};
}

bool CTypeface::HasGlyph(char32_t codePoint) const
{
    CLibraryCallGuard guard;
    return FT_Get_Char_Index(m_face->Face, codePoint) != 0;
}

void SetDefaultTypeface(const CTypeface* typeface)
{
    gDefaultTypeface = typeface;
}
const CTypeface* GetDefaultTypeface()
{
    return gDefaultTypeface;
}

class CGlyphCache {
public:
    const GLYPH* Find(const CTypeface& typeface, float pixelSize, char32_t codePoint);
    void Empty();
    size_t Size() const { return m_count; }

private:
    struct ENTRY {
        uint32_t TypefaceId;
        int32_t Size;
        char32_t CodePoint;
        GLYPH Glyph;
        std::unique_ptr<ENTRY> Next;
    };
    static size_t Bucket(uint32_t id, int32_t size, char32_t codePoint)
    {
        return (codePoint * 2654435761U ^ static_cast<uint32_t>(size) * 40503U ^ id) % BUCKET_COUNT;
    }
    static bool Render(const CTypeface& typeface, float pixelSize, char32_t codePoint, GLYPH& glyph);

    std::unique_ptr<ENTRY> m_buckets[BUCKET_COUNT];
    size_t m_count = 0;
};

namespace {
CGlyphCache gGlyphCache;
}

bool CGlyphCache::Render(const CTypeface& typeface, float pixelSize, char32_t codePoint, GLYPH& glyph)
{
    if (!typeface.SelectSize(pixelSize)) {
        return false;
    }
    CLibraryCallGuard guard;
    const FT_Face face = typeface.m_face->Face;
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        return false;
    }
    const FT_GlyphSlot slot = face->glyph;
    glyph.Advance = static_cast<int32_t>(slot->linearHoriAdvance);
    glyph.LeftDelta = static_cast<int32_t>(slot->lsb_delta);
    glyph.RightDelta = static_cast<int32_t>(slot->rsb_delta);
    glyph.Left = slot->bitmap_left;
    glyph.Top = slot->bitmap_top;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0) {
        return true;
    }
    glyph.Width = static_cast<int32_t>(bitmap.width);
    glyph.Height = static_cast<int32_t>(bitmap.rows);
    glyph.Coverage.resize(static_cast<size_t>(glyph.Width) * static_cast<size_t>(glyph.Height));
    for (int32_t y = 0; y < glyph.Height; ++y) {
        std::memcpy(glyph.Coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(glyph.Width),
                    bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch, static_cast<size_t>(glyph.Width));
    }
    return true;
}

const GLYPH* CGlyphCache::Find(const CTypeface& typeface, float pixelSize, char32_t codePoint)
{
    pixelSize = std::clamp(pixelSize, 1.0F, MAX_PIXEL_SIZE);
    const int32_t size = SizeKey(pixelSize);
    const size_t bucket = Bucket(typeface.Id(), size, codePoint);
    for (ENTRY* e = m_buckets[bucket].get(); e != nullptr; e = e->Next.get()) {
        if (e->TypefaceId == typeface.Id() && e->Size == size && e->CodePoint == codePoint) {
            return &e->Glyph;
        }
    }
    if (m_count >= GLYPH_CACHE_LIMIT) {
        Empty();
    }
    auto entry = std::unique_ptr<ENTRY>(new (std::nothrow) ENTRY{typeface.Id(), size, codePoint, {}, nullptr});
    if (!entry || !Render(typeface, pixelSize, codePoint, entry->Glyph)) {
        return nullptr;
    }
    entry->Next = std::move(m_buckets[bucket]);
    m_buckets[bucket] = std::move(entry);
    ++m_count;
    return &m_buckets[bucket]->Glyph;
}

void CGlyphCache::Empty()
{
    for (auto& bucket : m_buckets) {
        // Unlinked one at a time: a long chain must not recurse through the destructors.
        while (bucket) {
            bucket = std::move(bucket->Next);
        }
    }
    m_count = 0;
}

const GLYPH* GetGlyph(const CTypeface* typeface, float pixelSize, char32_t codePoint)
{
    if (typeface == nullptr) {
        typeface = gDefaultTypeface;
    }
    if (typeface == nullptr) {
        return nullptr;
    }
    return gGlyphCache.Find(*typeface, pixelSize, codePoint);
}

void EmptyGlyphCache()
{
    gGlyphCache.Empty();
}
size_t GlyphCacheSize()
{
    return gGlyphCache.Size();
}

char32_t NextCodePoint(std::u16string_view text, size_t& index)
{
    constexpr char16_t HIGH_FIRST = 0xD800;
    constexpr char16_t HIGH_LAST = 0xDBFF;
    constexpr char16_t LOW_FIRST = 0xDC00;
    constexpr char16_t LOW_LAST = 0xDFFF;
    constexpr char32_t SUPPLEMENTARY_BASE = 0x10000;
    constexpr int HIGH_SHIFT = 10;
    const char16_t unit = text[index++];
    if (unit >= HIGH_FIRST && unit <= HIGH_LAST && index < text.size() && text[index] >= LOW_FIRST &&
        text[index] <= LOW_LAST) {
        const char16_t low = text[index++];
        return SUPPLEMENTARY_BASE + ((static_cast<char32_t>(unit - HIGH_FIRST) << HIGH_SHIFT) | (low - LOW_FIRST));
    }
    return unit;
}
