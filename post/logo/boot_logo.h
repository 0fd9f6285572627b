// The POST logo on the graphics screen: decoding and placing it, collecting the region it
// covers, and publishing that region to the operating system as the boot-graphics table with
// a bitmap copy. The table says "on screen" exactly while the logo is.
#pragma once

#include <span>

#include "uefi.h"
#include "uefi/protocols/graphics_output.h"

// Shared with the display override by address: byte 2 marks the POST screen as built; byte 3
// and the four 16-bit values from byte 32 are a fixed placement that only an override sets.
struct LOGO_STATE {
    UINT8 Reserved0[2];
    UINT8 ScreenBuilt;
    UINT8 FixedPlacement;
    UINT8 Reserved4[28];
    UINT16 FixedX;
    UINT8 Reserved34[2];
    UINT16 FixedY;
    UINT8 Reserved38[2];
    UINT16 FixedWidth;
    UINT8 Reserved42[2];
    UINT16 FixedHeight;
    UINT8 Reserved46[2];
};
static_assert(sizeof(LOGO_STATE) == 48);
static_assert(offsetof(LOGO_STATE, FixedX) == 32);
static_assert(offsetof(LOGO_STATE, FixedHeight) == 44);

struct LOGO_REGION {
    UINT64 Left;
    UINT64 Top;
    UINT64 Right;
    UINT64 Bottom;
};

extern LOGO_STATE gLogoState;
// Scale logos into 40% of the screen (the board's setting).
extern UINT8 gScaleLogo;
// 0: drawn images are not collected; 1: the next one starts the region; more: it widens it.
extern UINT8 gLogoRegionCount;
extern LOGO_REGION gLogoRegion;
extern UINT32 gLogoScreenWidth;
extern UINT32 gLogoScreenHeight;
extern void* gBootLogoTable;
extern UINTN gBootLogoTableKey;

[[nodiscard]] EFI_STATUS GetGraphicsResolution(UINT32* width, UINT32* height);
// The mode nearest to width x height (the later one on a tie).
[[nodiscard]] EFI_STATUS SetClosestGraphicsMode(UINT32 width, UINT32 height);
// Back to the resolution the logo was drawn in, after a program changed it.
void RestoreLogoResolution();

// Decodes a BMP or baseline JPEG and draws it by the placement code.
[[nodiscard]] EFI_STATUS DrawLogoImage(std::span<const UINT8> image, UINT32 placement, INT64 x, INT64 y,
                                       bool allowModeChange, UINTN* width, UINTN* height);
void BltImageAt(const EFI_GRAPHICS_OUTPUT_BLT_PIXEL* pixels, UINT32 placement, INT64 width, INT64 height, INT64 x,
                INT64 y, UINT64 stride);
void AccumulateImageRegion(UINT64 x, UINT64 y, UINT64 width, UINT64 height);
// Draws the picture that a board driver lends for the current boot flow, when it is a bitmap,
// and hands it back: the status of that hand-back, or why there was no picture.
[[nodiscard]] EFI_STATUS ShowBootFlowImage();

// The collected region as a 24-bit bitmap in pool memory (owned by the caller), or NULL.
UINT8* CaptureScreenBmp();
// Installs the boot-graphics table for a capture at (x, y), marked as on screen.
void PublishBootLogoTable(UINT8* bmp, UINT64 x, UINT64 y);
// The logo is no longer on screen: the table is installed again with its status cleared.
void InvalidateBootLogoTable();
// The table is withdrawn, before a legacy boot.
void RemoveBootLogoTable();
// While this driver's table is installed, any other boot-graphics table goes: the platform may
// publish one of its own at ready-to-boot, and the operating system must find the logo that
// is on screen.
void KeepBootLogoTableTheOnlyOne();

// The whole graphics screen, kept while a box covers the logo.
void SaveGraphicsScreen();
void RestoreGraphicsScreen();
// The rows of the text screen that a logo drawn over it covers; 0 without a logo.
UINT64 DrawTextScreenLogo();
