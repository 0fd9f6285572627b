/*
 * Makes the test pictures, compresses them with libjpeg in the requested variant, and decodes
 * files with the same library as a yardstick. Everything stays in memory, as tightly packed RGB
 * rows or a complete JPEG file.
 */
#include "tests/post/jpeg_reference.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

// A smooth picture with an edge, so that both the transform and the colours are exercised.
BYTES MakePicture(unsigned width, unsigned height)
{
    BYTES rgb(size_t(width) * height * 3);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            // The ramp stops short of 255: at width 100 the last column gives 99 * 255 / 100 =
            // 252.
            p[0] = uint8_t(x * 255 / width);
            p[1] = uint8_t(y * 255 / height);
            p[2] = x > width / 2 ? 200 : 40;
        }
    }
    return rgb;
}

BYTES Encode(const BYTES& rgb, unsigned width, unsigned height, const ENCODING& how)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    // The standard handler exits the process on a fatal library error, so no call below checks for
    // failure.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    if (how.Grey) {
        jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    } else {
        // The defaults leave both chroma components at 1 x 1, so the luma factors alone set the
        // ratio: 1 x 1 for 4:4:4, 2 x 1 for 4:2:2, 2 x 2 for 4:2:0.
        cinfo.comp_info[0].h_samp_factor = how.Sampling == SAMPLING::S444 ? 1 : 2;
        cinfo.comp_info[0].v_samp_factor = how.Sampling == SAMPLING::S420 ? 2 : 1;
    }
    cinfo.restart_interval = how.RestartInterval;
    cinfo.write_JFIF_header = how.Jfif ? TRUE : FALSE;
    if (how.Progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    if (!how.Jfif) {
        static const uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0};
        // Extra markers are accepted only between jpeg_start_compress and the first scanline.
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof(exif));
    }
    while (cinfo.next_scanline < height) {
        JSAMPROW row = const_cast<uint8_t*>(&rgb[size_t(cinfo.next_scanline) * width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // out and outSize are final only after jpeg_finish_compress. The library allocated the buffer
    // but does not release it on destroy, hence the free below.
    BYTES file(out, out + outSize);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return file;
}

// The reference decode: accurate transform and plain (replicating) upsampling.
BYTES ReferenceDecode(const BYTES& file, unsigned& width, unsigned& height)
{
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    // jpeg_read_header fills in default decoding settings, so these overrides must follow it and
    // precede jpeg_start_decompress.
    cinfo.out_color_space = JCS_RGB;
    cinfo.dct_method = JDCT_FLOAT;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    width = cinfo.output_width;
    height = cinfo.output_height;
    BYTES rgb(size_t(width) * height * 3);
    while (cinfo.output_scanline < height) {
        JSAMPROW row = &rgb[size_t(cinfo.output_scanline) * width * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return rgb;
}
