#include "post/logo/boot_logo.h"

#include <cstring>

#include "efi_globals.h"
#include "engine/library/pool.h"
#include "platform/vendor/boot_flow_image.h"
#include "post/console/post_screen.h"
#include "post/image/bmp_decoder.h"
#include "post/image/jpeg_decoder.h"
#include "post/logo/boot_graphics_table.h"
#include "post/logo/logo_placement.h"
#include "uefi/protocols/acpi_table.h"

LOGO_STATE gLogoState{};
UINT8 gScaleLogo = 1;
UINT8 gLogoRegionCount = 0;
LOGO_REGION gLogoRegion{};
UINT32 gLogoScreenWidth = 0;
UINT32 gLogoScreenHeight = 0;
void* gBootLogoTable = nullptr;
UINTN gBootLogoTableKey = 0;

namespace {

constexpr UINT8 JPEG_SIGNATURE_0 = 0xFF;
constexpr UINT8 JPEG_SIGNATURE_1 = 0xD8;

EFI_GRAPHICS_OUTPUT_BLT_PIXEL* gSavedScreen = nullptr;
UINT32 gSavedWidth = 0;
UINT32 gSavedHeight = 0;

EFI_ACPI_TABLE_PROTOCOL* LocateAcpiTables()
{
    void* interface = nullptr;
    return EFI_ERROR(gBS->LocateProtocol(&EFI_ACPI_TABLE_PROTOCOL_GUID, nullptr, &interface))
               ? nullptr
               : static_cast<EFI_ACPI_TABLE_PROTOCOL*>(interface);
}

struct DECODED_IMAGE {
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Pixels = nullptr;
    UINTN Width = 0;
    UINTN Height = 0;
};

EFI_STATUS DecodeImage(std::span<const UINT8> image, DECODED_IMAGE& decoded)
{
    UINTN size = 0;
    if (image.size() >= 2 && image[0] == 'B' && image[1] == 'M') {
        return DecodeBmpToBlt(image.data(), image.size(), &decoded.Pixels, &size, &decoded.Height, &decoded.Width);
    }
    if (image.size() >= 2 && image[0] == JPEG_SIGNATURE_0 && image[1] == JPEG_SIGNATURE_1) {
        UINTN bufferWidth = 0;
        return DecodeJpegToBlt(image.data(), image.size(), &decoded.Pixels, &size, &decoded.Height, &decoded.Width,
                               &bufferWidth);
    }
    return EFI_UNSUPPORTED;
}

// Bilinear scaling of width x height pixels into the target size, in 8.8 fixed point: each
// target pixel blends the four source pixels around its place in the source. The last source
// column and row stand in for their missing neighbours. Reserved bytes are left as they are.
void ScaleBitmap(const EFI_GRAPHICS_OUTPUT_BLT_PIXEL* source, UINTN width, UINTN height,
                 EFI_GRAPHICS_OUTPUT_BLT_PIXEL* target, UINTN targetWidth, UINTN targetHeight)
{
    constexpr UINT64 ONE = 256;
    constexpr unsigned FRACTION_BITS = 8;
    if (width == 0 || height == 0 || targetWidth == 0 || targetHeight == 0) {
        return;
    }
    const UINT64 stepAcross = UINT64(width) * ONE / targetWidth;
    const UINT64 stepDown = UINT64(height) * ONE / targetHeight;
    auto blend = [](INT64 p00, INT64 p10, INT64 p01, INT64 p11, INT64 fx, INT64 fy) {
        const INT64 top = p00 * INT64(ONE) + fx * (p10 - p00);
        const INT64 bottom = p01 * INT64(ONE) + fx * (p11 - p01);
        return UINT8((top * INT64(ONE) + (bottom - top) * fy) >> (2 * FRACTION_BITS));
    };
    for (UINTN y = 0; y < targetHeight; ++y) {
        const UINT64 sourceY = y * stepDown;
        const UINTN y0 = UINTN(sourceY >> FRACTION_BITS);
        const UINTN y1 = y0 + 1 < height ? y0 + 1 : y0;
        const INT64 fy = INT64(sourceY & (ONE - 1));
        for (UINTN x = 0; x < targetWidth; ++x) {
            const UINT64 sourceX = x * stepAcross;
            const UINTN x0 = UINTN(sourceX >> FRACTION_BITS);
            const UINTN x1 = x0 + 1 < width ? x0 + 1 : x0;
            const INT64 fx = INT64(sourceX & (ONE - 1));
            const EFI_GRAPHICS_OUTPUT_BLT_PIXEL& p00 = source[y0 * width + x0];
            const EFI_GRAPHICS_OUTPUT_BLT_PIXEL& p10 = source[y0 * width + x1];
            const EFI_GRAPHICS_OUTPUT_BLT_PIXEL& p01 = source[y1 * width + x0];
            const EFI_GRAPHICS_OUTPUT_BLT_PIXEL& p11 = source[y1 * width + x1];
            EFI_GRAPHICS_OUTPUT_BLT_PIXEL& out = target[y * targetWidth + x];
            out.Blue = blend(p00.Blue, p10.Blue, p01.Blue, p11.Blue, fx, fy);
            out.Green = blend(p00.Green, p10.Green, p01.Green, p11.Green, fx, fy);
            out.Red = blend(p00.Red, p10.Red, p01.Red, p11.Red, fx, fy);
        }
    }
}

void ReinstallTable(UINT8 status)
{
    EFI_ACPI_TABLE_PROTOCOL* acpi = LocateAcpiTables();
    if (acpi == nullptr || gBootLogoTable == nullptr) {
        return;
    }
    auto* table = static_cast<BOOT_GRAPHICS_TABLE*>(gBootLogoTable);
    (void)acpi->UninstallAcpiTable(acpi, gBootLogoTableKey);
    table->Status = status;
    SealBootGraphicsTable(*table);
    UINTN key = 0;
    if (!EFI_ERROR(acpi->InstallAcpiTable(acpi, table, sizeof(*table), &key))) {
        gBootLogoTableKey = key;
    }
}

} // namespace

EFI_STATUS GetGraphicsResolution(UINT32* width, UINT32* height)
{
    if (gGraphicsOutput == nullptr || gGraphicsOutput->Mode == nullptr || gGraphicsOutput->Mode->Info == nullptr) {
        return EFI_UNSUPPORTED;
    }
    *width = gGraphicsOutput->Mode->Info->HorizontalResolution;
    *height = gGraphicsOutput->Mode->Info->VerticalResolution;
    return EFI_SUCCESS;
}

EFI_STATUS SetClosestGraphicsMode(UINT32 width, UINT32 height)
{
    if (gGraphicsOutput == nullptr || gGraphicsOutput->Mode == nullptr) {
        return EFI_UNSUPPORTED;
    }
    UINT32 best = gGraphicsOutput->Mode->Mode;
    UINT64 bestDistance = ~UINT64(0);
    for (UINT32 mode = 0; mode < gGraphicsOutput->Mode->MaxMode; ++mode) {
        UINTN size = 0;
        EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* info = nullptr;
        if (EFI_ERROR(gGraphicsOutput->QueryMode(gGraphicsOutput, mode, &size, &info)) || info == nullptr) {
            continue;
        }
        const INT64 dx = INT64(info->HorizontalResolution) - width;
        const INT64 dy = INT64(info->VerticalResolution) - height;
        const UINT64 distance = UINT64(dx < 0 ? -dx : dx) + UINT64(dy < 0 ? -dy : dy);
        (void)FreeAndClear(&info);
        if (distance <= bestDistance) {
            best = mode;
            bestDistance = distance;
        }
    }
    return gGraphicsOutput->SetMode(gGraphicsOutput, best);
}

void RestoreLogoResolution()
{
    UINT32 width = 0;
    UINT32 height = 0;
    if (gLogoScreenWidth != 0 && gLogoScreenHeight != 0 && !EFI_ERROR(GetGraphicsResolution(&width, &height)) &&
        (width != gLogoScreenWidth || height != gLogoScreenHeight)) {
        (void)SetClosestGraphicsMode(gLogoScreenWidth, gLogoScreenHeight);
    }
}

void AccumulateImageRegion(UINT64 x, UINT64 y, UINT64 width, UINT64 height)
{
    const LOGO_REGION added{x, y, x + width, y + height};
    if (gLogoRegionCount == 1) {
        gLogoRegion = added;
    } else {
        gLogoRegion.Left = added.Left < gLogoRegion.Left ? added.Left : gLogoRegion.Left;
        gLogoRegion.Top = added.Top < gLogoRegion.Top ? added.Top : gLogoRegion.Top;
        gLogoRegion.Right = added.Right > gLogoRegion.Right ? added.Right : gLogoRegion.Right;
        gLogoRegion.Bottom = added.Bottom > gLogoRegion.Bottom ? added.Bottom : gLogoRegion.Bottom;
    }
    if (gLogoRegionCount < 0xFF) {
        ++gLogoRegionCount;
    }
}

void BltImageAt(const EFI_GRAPHICS_OUTPUT_BLT_PIXEL* pixels, UINT32 placement, INT64 width, INT64 height, INT64 x,
                INT64 y, UINT64 stride)
{
    UINT32 screenWidth = 0;
    UINT32 screenHeight = 0;
    (void)GetGraphicsResolution(&screenWidth, &screenHeight); // no graphics: a 0 x 0 screen
    const FIXED_PLACEMENT fixed{gLogoState.FixedPlacement != 0, gLogoState.FixedX, gLogoState.FixedY,
                                gLogoState.FixedWidth, gLogoState.FixedHeight};
    const LOGO_BLIT blit = PlaceImage(placement, width, height, x, y, screenWidth, screenHeight, fixed);
    if (blit.Empty() || gGraphicsOutput == nullptr) {
        return;
    }
    (void)gGraphicsOutput->Blt(gGraphicsOutput, const_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL*>(pixels), EfiBltBufferToVideo,
                               blit.SourceX, blit.SourceY, blit.DestinationX, blit.DestinationY, blit.Width,
                               blit.Height, stride * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL));
    if (gLogoRegionCount != 0) {
        AccumulateImageRegion(blit.DestinationX, blit.DestinationY, blit.Width, blit.Height);
    }
}

EFI_STATUS DrawLogoImage(std::span<const UINT8> image, UINT32 placement, INT64 x, INT64 y, bool allowModeChange,
                         UINTN* width, UINTN* height)
{
    *width = 0;
    *height = 0;
    LocateGraphicsOutput();
    UINT32 screenWidth = 0;
    UINT32 screenHeight = 0;
    if (EFI_ERROR(GetGraphicsResolution(&screenWidth, &screenHeight))) {
        return EFI_UNSUPPORTED;
    }
    DECODED_IMAGE decoded{};
    const EFI_STATUS status = DecodeImage(image, decoded);
    if (EFI_ERROR(status)) {
        return status;
    }
    *width = decoded.Width;
    *height = decoded.Height;
    const bool larger = decoded.Width > screenWidth || decoded.Height > screenHeight;
    if (allowModeChange && larger && gScaleLogo == 0) {
        (void)SetClosestGraphicsMode(UINT32(decoded.Width), UINT32(decoded.Height));
        (void)GetGraphicsResolution(&screenWidth, &screenHeight);
    }
    gLogoScreenWidth = screenWidth;
    gLogoScreenHeight = screenHeight;

    EFI_GRAPHICS_OUTPUT_BLT_PIXEL* pixels = decoded.Pixels;
    UINTN drawWidth = decoded.Width;
    UINTN drawHeight = decoded.Height;
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL* scaled = nullptr;
    if (gLogoRegionCount != 0 && gScaleLogo != 0) {
        const LOGO_SIZE size = ScaledLogoSize(decoded.Width, decoded.Height, screenWidth, screenHeight);
        scaled = size.Width == 0 ? nullptr
                                 : static_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL*>(
                                       AllocPool(size.Width * size.Height * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL)));
        if (scaled != nullptr) {
            ScaleBitmap(decoded.Pixels, decoded.Width, decoded.Height, scaled, size.Width, size.Height);
            pixels = scaled;
            drawWidth = size.Width;
            drawHeight = size.Height;
            if (placement == PLACE_TOP_CENTRE) {
                y = ScaledLogoTop(screenHeight, drawHeight);
            }
        }
    }
    // Unscaled, a logo larger than the screen is left out.
    if (scaled != nullptr || !(drawWidth > screenWidth || drawHeight > screenHeight)) {
        BltImageAt(pixels, placement, INT64(drawWidth), INT64(drawHeight), x, y, drawWidth);
    }
    (void)FreeAndClear(&scaled);
    (void)FreeAndClear(&decoded.Pixels);
    return EFI_SUCCESS;
}

UINT8* CaptureScreenBmp()
{
    if (gGraphicsOutput == nullptr || gLogoRegion.Right <= gLogoRegion.Left || gLogoRegion.Bottom <= gLogoRegion.Top) {
        return nullptr;
    }
    const UINT32 width = UINT32(gLogoRegion.Right - gLogoRegion.Left);
    const UINT32 height = UINT32(gLogoRegion.Bottom - gLogoRegion.Top);
    const UINTN pixelCount = UINTN(width) * height;
    auto* screen = static_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL*>(
        AllocZeroedPool(pixelCount * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL)));
    if (screen == nullptr) {
        return nullptr;
    }
    if (EFI_ERROR(gGraphicsOutput->Blt(gGraphicsOutput, screen, EfiBltVideoToBltBuffer, gLogoRegion.Left,
                                       gLogoRegion.Top, 0, 0, width, height, 0))) {
        (void)FreeAndClear(&screen);
        return nullptr;
    }
    const UINTN bufferSize = BmpCaptureBufferSize(width, height);
    auto* bmp = static_cast<UINT8*>(AllocZeroedPool(bufferSize));
    if (bmp != nullptr) {
        WriteBmpCapture({screen, pixelCount}, width, height, {bmp, bufferSize});
    }
    (void)FreeAndClear(&screen);
    return bmp;
}

void PublishBootLogoTable(UINT8* bmp, UINT64 x, UINT64 y)
{
    EFI_ACPI_TABLE_PROTOCOL* acpi = LocateAcpiTables();
    if (acpi == nullptr || bmp == nullptr) {
        return;
    }
    auto* table = static_cast<BOOT_GRAPHICS_TABLE*>(AllocPool(sizeof(BOOT_GRAPHICS_TABLE)));
    if (table == nullptr) {
        return;
    }
    *table = BuildBootGraphicsTable(reinterpret_cast<UINTN>(bmp), UINT32(x), UINT32(y), BOOT_GRAPHICS_DISPLAYED);
    UINTN key = 0;
    if (EFI_ERROR(acpi->InstallAcpiTable(acpi, table, sizeof(*table), &key))) {
        (void)FreeAndClear(&table);
        return;
    }
    // The firmware keeps its own copy; ours is kept to install again with another status.
    if (gBootLogoTable != nullptr) {
        (void)acpi->UninstallAcpiTable(acpi, gBootLogoTableKey);
        (void)FreeAndClear(&gBootLogoTable);
    }
    gBootLogoTable = table;
    gBootLogoTableKey = key;
}

void InvalidateBootLogoTable()
{
    auto* table = static_cast<BOOT_GRAPHICS_TABLE*>(gBootLogoTable);
    if (table != nullptr && (table->Status & BOOT_GRAPHICS_DISPLAYED) != 0) {
        ReinstallTable(UINT8(table->Status & ~BOOT_GRAPHICS_DISPLAYED));
    }
}

void RemoveBootLogoTable()
{
    EFI_ACPI_TABLE_PROTOCOL* acpi = LocateAcpiTables();
    if (acpi != nullptr && gBootLogoTable != nullptr) {
        (void)acpi->UninstallAcpiTable(acpi, gBootLogoTableKey);
        (void)FreeAndClear(&gBootLogoTable);
    }
}

void KeepBootLogoTableTheOnlyOne()
{
    constexpr UINT32 BGRT_SIGNATURE = 0x54524742; // "BGRT"
    EFI_ACPI_TABLE_PROTOCOL* acpi = LocateAcpiTables();
    void* interface = nullptr;
    if (acpi == nullptr || gBootLogoTable == nullptr ||
        EFI_ERROR(gBS->LocateProtocol(&EFI_ACPI_SDT_PROTOCOL_GUID, nullptr, &interface)) || interface == nullptr) {
        return;
    }
    auto* tables = static_cast<EFI_ACPI_SDT_PROTOCOL*>(interface);
    EFI_ACPI_SDT_HEADER* table = nullptr;
    UINT32 version = 0;
    UINTN key = 0;
    for (UINTN index = 0; !EFI_ERROR(tables->GetAcpiTable(index, &table, &version, &key));) {
        // An uninstalled table's place is taken by the next one.
        if (table == nullptr || table->Signature != BGRT_SIGNATURE || key == gBootLogoTableKey ||
            EFI_ERROR(acpi->UninstallAcpiTable(acpi, key))) {
            ++index;
        }
    }
}

void SaveGraphicsScreen()
{
    LocateGraphicsOutput();
    UINT32 width = 0;
    UINT32 height = 0;
    if (gQuietBoot == 0 || EFI_ERROR(GetGraphicsResolution(&width, &height))) {
        return;
    }
    (void)FreeAndClear(&gSavedScreen);
    gSavedScreen = static_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL*>(
        AllocPool(UINTN(width) * height * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL)));
    if (gSavedScreen != nullptr && EFI_ERROR(gGraphicsOutput->Blt(gGraphicsOutput, gSavedScreen, EfiBltVideoToBltBuffer,
                                                                  0, 0, 0, 0, width, height, 0))) {
        (void)FreeAndClear(&gSavedScreen);
    }
    gSavedWidth = width;
    gSavedHeight = height;
}

void RestoreGraphicsScreen()
{
    if (gSavedScreen == nullptr) {
        return;
    }
    if (gConsoleControl != nullptr) {
        (void)gConsoleControl->SetMode(gConsoleControl, EfiConsoleControlScreenGraphics);
    }
    UINT32 width = 0;
    UINT32 height = 0;
    if (!EFI_ERROR(GetGraphicsResolution(&width, &height))) {
        if (width != gSavedWidth || height != gSavedHeight) {
            (void)SetClosestGraphicsMode(gSavedWidth, gSavedHeight);
            (void)GetGraphicsResolution(&width, &height);
        }
        // Only what still fits the screen goes back.
        (void)gGraphicsOutput->Blt(
            gGraphicsOutput, gSavedScreen, EfiBltBufferToVideo, 0, 0, 0, 0, width < gSavedWidth ? width : gSavedWidth,
            height < gSavedHeight ? height : gSavedHeight, gSavedWidth * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL));
    }
    (void)FreeAndClear(&gSavedScreen);
}

UINT64 DrawTextScreenLogo()
{
    // The text screen carries no logo of its own: the graphical logo is drawn only in quiet boot.
    return 0;
}

EFI_STATUS ShowBootFlowImage()
{
    BOOT_FLOW_IMAGE_PROTOCOL* flowImage = nullptr;
    EFI_STATUS status =
        gBS->LocateProtocol(&BOOT_FLOW_IMAGE_PROTOCOL_GUID, nullptr, reinterpret_cast<void**>(&flowImage));
    if (EFI_ERROR(status)) {
        return status;
    }
    UINT64 x = 0;
    UINT64 y = 0;
    const UINT8* image = nullptr;
    status = flowImage->GetImage(flowImage, &x, &y, &image);
    if (EFI_ERROR(status)) {
        return status;
    }
    // A bitmap file carries its size in bytes 2-5.
    constexpr UINTN BMP_SIZE_FIELD_END = 6;
    constexpr UINT32 PLACE_AT_GIVEN_POINT = 9;
    if (image != nullptr && image[0] == 'B' && image[1] == 'M') {
        UINT32 fileSize = 0;
        std::memcpy(&fileSize, image + 2, sizeof(fileSize));
        EFI_GRAPHICS_OUTPUT_BLT_PIXEL* pixels = nullptr;
        UINTN pixelsSize = 0;
        UINTN height = 0;
        UINTN width = 0;
        LocateGraphicsOutput();
        if (fileSize >= BMP_SIZE_FIELD_END &&
            !EFI_ERROR(DecodeBmpToBlt(image, fileSize, &pixels, &pixelsSize, &height, &width))) {
            BltImageAt(pixels, PLACE_AT_GIVEN_POINT, INT64(width), INT64(height), INT64(x), INT64(y), width);
        }
        (void)FreeAndClear(&pixels);
    }
    return flowImage->ReleaseImage(flowImage);
}
