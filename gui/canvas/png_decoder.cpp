// PNG through libpng. libpng reports an error by a long jump to the last setjmp; every guarded block
// below sets its own inside the guard's scope, so a jump never leaves the scope of a guard or skips a
// destructor.
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "gui/canvas/image_decoder.h"
#include "library_call_guard.h"

namespace {

struct PNG_SOURCE {
    std::span<const uint8_t> Bytes;
    size_t Offset;
};

void ReadFromSource(png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<PNG_SOURCE*>(png_get_io_ptr(png));
    if (count > source->Bytes.size() - source->Offset) {
        png_error(png, "truncated");
    }
    std::memcpy(out, source->Bytes.data() + source->Offset, count);
    source->Offset += count;
}

void IgnoreWarning(png_structp, png_const_charp) {}
void AbortOnError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Owns libpng's read and info records.
class CPngReader {
public:
    explicit CPngReader(PNG_SOURCE& source)
    {
        CLibraryCallGuard guard;
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, AbortOnError, IgnoreWarning);
        if (m_png == nullptr || setjmp(png_jmpbuf(m_png)) != 0) {
            return;
        }
        m_info = png_create_info_struct(m_png);
        png_set_read_fn(m_png, &source, ReadFromSource);
    }
    ~CPngReader()
    {
        CLibraryCallGuard guard;
        png_destroy_read_struct(&m_png, m_info != nullptr ? &m_info : nullptr, nullptr);
    }
    CPngReader(const CPngReader&) = delete;
    CPngReader& operator=(const CPngReader&) = delete;

    bool IsOpen() const { return m_png != nullptr && m_info != nullptr; }

    // Reads the header and asks libpng for 8-bit B, G, R, A rows.
    bool ReadHeader(int32_t& width, int32_t& height, int& passes)
    {
        CLibraryCallGuard guard;
        if (setjmp(png_jmpbuf(m_png)) != 0) {
            return false;
        }
        png_set_user_limits(m_png, CBitmap::MAX_SIDE, CBitmap::MAX_SIDE);
        png_read_info(m_png, m_info);
        png_set_expand(m_png);
        png_set_strip_16(m_png);
        png_set_gray_to_rgb(m_png);
        png_set_bgr(m_png);
        png_set_filler(m_png, 0xFF, PNG_FILLER_AFTER);
        passes = png_set_interlace_handling(m_png);
        png_read_update_info(m_png, m_info);
        width = static_cast<int32_t>(png_get_image_width(m_png, m_info));
        height = static_cast<int32_t>(png_get_image_height(m_png, m_info));
        return png_get_rowbytes(m_png, m_info) == static_cast<size_t>(width) * sizeof(uint32_t);
    }

    bool ReadRow(uint32_t* row)
    {
        CLibraryCallGuard guard;
        if (setjmp(png_jmpbuf(m_png)) != 0) {
            return false;
        }
        png_read_row(m_png, reinterpret_cast<png_bytep>(row), nullptr);
        return true;
    }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

} // namespace

std::unique_ptr<CBitmap> DecodePng(std::span<const uint8_t> bytes)
{
    PNG_SOURCE source{bytes, 0};
    CPngReader reader(source);
    int32_t width = 0;
    int32_t height = 0;
    int passes = 0;
    if (!reader.IsOpen() || !reader.ReadHeader(width, height, passes)) {
        return nullptr;
    }
    auto bitmap = CBitmap::Create(width, height);
    if (!bitmap) {
        return nullptr;
    }
    for (int pass = 0; pass < passes; ++pass) {
        for (int32_t y = 0; y < height; ++y) {
            if (!reader.ReadRow(bitmap->Row(y))) {
                return nullptr;
            }
        }
    }
    bool opaque = true;
    for (uint32_t& pixel : bitmap->AllPixels()) {
        opaque = opaque && AlphaOf(pixel) == CHANNEL_MAX;
        pixel = Premultiply(pixel);
    }
    bitmap->SetOpaque(opaque);
    return bitmap;
}
