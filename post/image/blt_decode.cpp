// The pool-buffer front ends of the two decoders, as the logo code calls them.
#include <cstring>

#include "efi_globals.h"
#include "post/image/bmp_decoder.h"
#include "post/image/jpeg_decoder.h"

namespace {

// With *blt NULL a pool buffer of size bytes is allocated; a given buffer must hold size bytes.
EFI_STATUS ProvideBltBuffer(EFI_GRAPHICS_OUTPUT_BLT_PIXEL** blt, UINTN* bltSize, UINTN size, bool& allocated)
{
    allocated = false;
    if (*blt != nullptr) {
        if (*bltSize < size) {
            *bltSize = size;
            return EFI_BUFFER_TOO_SMALL;
        }
        return EFI_SUCCESS;
    }
    void* buffer = nullptr;
    if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, size, &buffer))) {
        return EFI_OUT_OF_RESOURCES;
    }
    *blt = static_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL*>(buffer);
    *bltSize = size;
    allocated = true;
    return EFI_SUCCESS;
}

} // namespace

EFI_STATUS DecodeBmpToBlt(const void* data, UINTN size, EFI_GRAPHICS_OUTPUT_BLT_PIXEL** blt, UINTN* bltSize,
                          UINTN* height, UINTN* width)
{
    if (data == nullptr || blt == nullptr || bltSize == nullptr || height == nullptr || width == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    const std::span<const UINT8> file(static_cast<const UINT8*>(data), size);
    const auto layout = ReadBmpLayout(file);
    if (!layout) {
        return EFI_UNSUPPORTED;
    }
    const UINTN needed = UINTN(layout->Width) * layout->Height * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL);
    bool allocated = false;
    const EFI_STATUS status = ProvideBltBuffer(blt, bltSize, needed, allocated);
    if (EFI_ERROR(status)) {
        return status;
    }
    *width = layout->Width;
    *height = layout->Height;
    DecodeBmpPixels(file, *layout, std::span(*blt, UINTN(layout->Width) * layout->Height));
    return EFI_SUCCESS;
}

EFI_STATUS DecodeJpegToBlt(const void* data, UINTN size, EFI_GRAPHICS_OUTPUT_BLT_PIXEL** blt, UINTN* bltSize,
                           UINTN* height, UINTN* imageWidth, UINTN* bufferWidth)
{
    if (data == nullptr || blt == nullptr || bltSize == nullptr || height == nullptr || imageWidth == nullptr ||
        bufferWidth == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    CJpegDecoder decoder(JPEG_CONFIGURATION::POST);
    if (!decoder.Parse(std::span(static_cast<const UINT8*>(data), size))) {
        return EFI_UNSUPPORTED;
    }
    const JPEG_FRAME frame = decoder.Frame();
    const UINTN paddedPixels = UINTN(frame.PaddedWidth) * frame.PaddedHeight;
    const UINTN needed = paddedPixels * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL);
    bool allocated = false;
    const EFI_STATUS status = ProvideBltBuffer(blt, bltSize, needed, allocated);
    if (EFI_ERROR(status)) {
        return status;
    }
    std::memset(*blt, 0, needed);
    const std::span<UINT8> image(reinterpret_cast<UINT8*>(*blt), needed);
    if (!decoder.DecodeScan(image, UINTN(frame.PaddedWidth) * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL),
                            JPEG_PIXEL_LAYOUT::BLT)) {
        if (allocated) {
            (void)gBS->FreePool(*blt); // nothing more to do on failure
            *blt = nullptr;
        }
        return EFI_UNSUPPORTED;
    }
    PackBltRows(std::span(*blt, paddedPixels), frame.Width, frame.PaddedWidth, frame.Height);
    if (allocated) {
        *bltSize = UINTN(frame.Width) * frame.Height * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL);
    }
    *height = frame.Height;
    *imageWidth = frame.Width;
    *bufferWidth = frame.Width;
    return EFI_SUCCESS;
}
