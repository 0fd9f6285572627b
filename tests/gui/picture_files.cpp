/*
 * Turns a bitmap into PNG bytes in memory with libpng, and moves such bytes to and from disk.
 * SavePicture encodes through EncodePng and writes the result below the current directory.
 * EncodePng lends libpng the address of its own output vector, and AppendBytes fetches it back on
 * each write, so encoding needs no file. ReadWholeFile works apart from the others.
 */
#include "tests/gui/picture_files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <png.h>

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

} // namespace

std::vector<uint8_t> EncodePng(const CBitmap& bitmap)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, so a failed encoding ends in an empty
    // vector.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.Width()), static_cast<png_uint_32>(bitmap.Height()), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(bitmap.Width()) * 4);
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            // PNG keeps straight colour while the bitmap holds premultiplied colour, so the alpha
            // is divided out first: 0x80808080 is white at half alpha and is stored with channels
            // of 0xFF.
            const ARGB c = Unpremultiply(bitmap.PixelAt(x, y));
            uint8_t* p = &row[static_cast<size_t>(x) * 4];
            p[0] = static_cast<uint8_t>(RedOf(c));
            p[1] = static_cast<uint8_t>(GreenOf(c));
            p[2] = static_cast<uint8_t>(BlueOf(c));
            p[3] = static_cast<uint8_t>(AlphaOf(c));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string SavePicture(const CBitmap& bitmap, const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::current_path() / "pictures";
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / (name + ".png");
    const std::vector<uint8_t> bytes = EncodePng(bitmap);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
