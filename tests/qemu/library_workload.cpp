#include "tests/qemu/library_workload.h"

#include "library_call_guard.h"

#include <cstdlib>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include <png.h>
#include <zlib.h>

#include <agg_basics.h>
#include <agg_conv_curve.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>

extern "C" {
extern const FT_Module_Class tt_driver_class;
extern const FT_Module_Class sfnt_module_class;
extern const FT_Module_Class ft_smooth_renderer_class;
}

namespace {

constexpr UINT32 FNV_OFFSET = 2166136261u;
constexpr UINT32 FNV_PRIME = 16777619u;
constexpr FT_UInt GLYPH_PIXELS = 48;
constexpr char32_t GLYPH_CODES[] = {U'g', U'Q', U'&', U'\u0416', U'\u00e9'}; // Cyrillic Zhe, e acute
constexpr size_t ADLER_BYTES = 3 * 1024 * 1024;
constexpr size_t ADLER_BLOCK = 64 * 1024;
constexpr size_t DEFLATE_BYTES = 256 * 1024;
constexpr int SHAPE_SIZE = 256;
constexpr int RGBA_BYTES = 4;
constexpr UINT32 LCG_MULTIPLIER = 1664525u;
constexpr UINT32 LCG_INCREMENT = 1013904223u;

UINT32 Fnv(UINT32 hash, const void* data, size_t size)
{
    const auto* bytes = static_cast<const UINT8*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * FNV_PRIME;
    }
    return hash;
}

// Compressible but not trivial: bytes of a linear congruential sequence, in runs.
void FillPattern(UINT8* data, size_t size)
{
    UINT32 state = 1;
    for (size_t i = 0; i < size; ++i) {
        if (i % 16 == 0) {
            state = state * LCG_MULTIPLIER + LCG_INCREMENT;
        }
        data[i] = static_cast<UINT8>((state >> 24) + (i % 7));
    }
}

// A heap buffer that frees itself.
struct CHeapBytes {
    explicit CHeapBytes(size_t size) : Data(static_cast<UINT8*>(std::malloc(size))), Size(size) {}
    ~CHeapBytes() { std::free(Data); }
    CHeapBytes(const CHeapBytes&) = delete;
    CHeapBytes& operator=(const CHeapBytes&) = delete;
    UINT8* Data;
    size_t Size;
};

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

bool RenderGlyphs(std::span<const UINT8> font, UINT32* checksum)
{
    static FT_MemoryRec_ memory = {nullptr, FreeTypeAlloc, FreeTypeFree, FreeTypeRealloc};
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool ok;
    {
        CLibraryCallGuard guard;
        ok = FT_New_Library(&memory, &library) == 0 && FT_Add_Module(library, &tt_driver_class) == 0 &&
             FT_Add_Module(library, &sfnt_module_class) == 0 &&
             FT_Add_Module(library, &ft_smooth_renderer_class) == 0 &&
             FT_New_Memory_Face(library, font.data(), static_cast<FT_Long>(font.size()), 0, &face) == 0 &&
             FT_Set_Pixel_Sizes(face, 0, GLYPH_PIXELS) == 0;
    }
    UINT32 hash = FNV_OFFSET;
    for (char32_t code : GLYPH_CODES) {
        if (!ok) {
            break;
        }
        CLibraryCallGuard guard;
        ok = FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) == 0;
        if (ok) {
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            const INT32 metrics[] = {static_cast<INT32>(bitmap.width), static_cast<INT32>(bitmap.rows),
                                     face->glyph->bitmap_left, face->glyph->bitmap_top,
                                     static_cast<INT32>(face->glyph->advance.x)};
            hash = Fnv(hash, metrics, sizeof metrics);
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                hash = Fnv(hash, bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch, bitmap.width);
            }
        }
    }
    CLibraryCallGuard guard;
    if (face != nullptr) {
        FT_Done_Face(face);
    }
    if (library != nullptr) {
        FT_Done_Library(library);
    }
    *checksum = hash;
    return ok;
}

bool DecodePng(std::span<const UINT8> file, UINT32* checksum)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    bool ok;
    {
        CLibraryCallGuard guard;
        ok = png_image_begin_read_from_memory(&image, file.data(), file.size()) != 0;
    }
    if (!ok) {
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    CHeapBytes pixels(PNG_IMAGE_SIZE(image));
    if (pixels.Data == nullptr) {
        CLibraryCallGuard guard;
        png_image_free(&image);
        return false;
    }
    {
        CLibraryCallGuard guard;
        ok = png_image_finish_read(&image, nullptr, pixels.Data, 0, nullptr) != 0;
    }
    const UINT32 size[] = {image.width, image.height};
    *checksum = Fnv(Fnv(FNV_OFFSET, size, sizeof size), pixels.Data, pixels.Size);
    return ok;
}

bool AdlerOverPattern(UINT32* checksum)
{
    CHeapBytes data(ADLER_BYTES);
    if (data.Data == nullptr) {
        return false;
    }
    FillPattern(data.Data, data.Size);
    uLong adler = 0;
    {
        CLibraryCallGuard guard;
        adler = adler32(0, nullptr, 0);
    }
    for (size_t at = 0; at < data.Size; at += ADLER_BLOCK) {
        CLibraryCallGuard guard;
        adler = adler32(adler, data.Data + at, static_cast<uInt>(ADLER_BLOCK));
    }
    *checksum = static_cast<UINT32>(adler);
    return true;
}

bool DeflateRoundTrip(UINT32* checksum)
{
    CHeapBytes original(DEFLATE_BYTES);
    CHeapBytes compressed(compressBound(DEFLATE_BYTES));
    CHeapBytes restored(DEFLATE_BYTES);
    if (original.Data == nullptr || compressed.Data == nullptr || restored.Data == nullptr) {
        return false;
    }
    FillPattern(original.Data, original.Size);
    uLongf compressedSize = compressed.Size;
    uLongf restoredSize = restored.Size;
    int result;
    {
        CLibraryCallGuard guard;
        result = compress2(compressed.Data, &compressedSize, original.Data, original.Size, Z_BEST_COMPRESSION);
    }
    if (result != Z_OK) {
        return false;
    }
    {
        CLibraryCallGuard guard;
        result = uncompress(restored.Data, &restoredSize, compressed.Data, compressedSize);
    }
    if (result != Z_OK || restoredSize != original.Size ||
        std::memcmp(restored.Data, original.Data, original.Size) != 0) {
        return false;
    }
    *checksum = Fnv(FNV_OFFSET, compressed.Data, compressedSize);
    return true;
}

bool FillShape(UINT32* checksum)
{
    CHeapBytes pixels(SHAPE_SIZE * SHAPE_SIZE * RGBA_BYTES);
    if (pixels.Data == nullptr) {
        return false;
    }
    std::memset(pixels.Data, 0, pixels.Size);
    {
        CLibraryCallGuard guard;
        agg::rendering_buffer buffer(pixels.Data, SHAPE_SIZE, SHAPE_SIZE, SHAPE_SIZE * RGBA_BYTES);
        agg::pixfmt_rgba32 format(buffer);
        agg::renderer_base<agg::pixfmt_rgba32> base(format);
        agg::rasterizer_scanline_aa<> rasterizer;
        agg::scanline_u8 scanline;

        agg::path_storage path;
        path.move_to(128.5, 12.25);
        path.line_to(160.0, 100.0);
        path.line_to(246.0, 100.0);
        path.line_to(176.0, 152.0);
        path.curve4(210.0, 250.0, 128.0, 190.0, 128.0, 190.0);
        path.curve4(40.0, 240.0, 80.0, 152.0, 10.0, 100.0);
        path.line_to(96.0, 100.0);
        path.close_polygon();
        agg::conv_curve<agg::path_storage> curve(path);
        rasterizer.add_path(curve);
        agg::render_scanlines_aa_solid(rasterizer, scanline, base, agg::rgba8(200, 40, 90, 230));
    }
    *checksum = Fnv(FNV_OFFSET, pixels.Data, pixels.Size);
    return true;
}

} // namespace

bool RunLibraryWorkload(const LIBRARY_INPUTS& inputs, LIBRARY_CHECKSUMS* checksums)
{
    return RenderGlyphs(inputs.Font, &checksums->Glyphs) && DecodePng(inputs.Png, &checksums->Png) &&
           AdlerOverPattern(&checksums->Adler) && DeflateRoundTrip(&checksums->Deflate) && FillShape(&checksums->Shape);
}
