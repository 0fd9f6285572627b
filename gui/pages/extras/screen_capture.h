// Screen capture: F12 keeps a copy of the screen at once, then asks on a small page which USB stick
// to save it to, and writes it there as a 32-bit BMP named after the date and time, such as
// fs3:\241231235958.BMP. A message box reports the result, and the user is taken back to the page
// where F12 was pressed. A file that is already on the stick is never overwritten, and a file that
// could not be written whole is taken away again.
#pragma once

#include <string>
#include <vector>

#include "gui/framework/page_tree/page_tree.h"
#include "uefi.h"
#include "uefi/protocols/simple_file_system.h"

// The BMP file: a file header and an information header, then the rows from the bottom up.
#pragma pack(push, 1)
struct CAPTURE_BMP_HEADER {
    UINT8 Signature[2];  // "BM"
    UINT32 FileSize;     // header and pixels
    UINT32 Reserved;     // 0
    UINT32 PixelOffset;  // sizeof(CAPTURE_BMP_HEADER)
    UINT32 InfoSize;     // 40
    INT32 Width;         // pixels
    INT32 Height;        // positive: rows bottom-up
    UINT16 Planes;       // 1
    UINT16 BitsPerPixel; // 32
    UINT32 Compression;  // 0, none
    UINT32 ImageSize;    // 4 bytes a pixel
    INT32 XPixelsPerMetre;
    INT32 YPixelsPerMetre;
    UINT32 ColoursUsed;
    UINT32 ColoursImportant;
};
#pragma pack(pop)
static_assert(sizeof(CAPTURE_BMP_HEADER) == 54);
static_assert(offsetof(CAPTURE_BMP_HEADER, Width) == 18);
static_assert(offsetof(CAPTURE_BMP_HEADER, ImageSize) == 34);

struct SCREEN_CAPTURE_STATE {
    std::vector<UINT32> Pixels; // the screen when F12 was pressed, top row first (B, G, R, reserved)
    UINT32 Width = 0;
    UINT32 Height = 0;
    GUI_NODE* Page = nullptr;         // the drive page, rebuilt for every capture
    GUI_NODE* CapturedPage = nullptr; // the page on which F12 was pressed
    GUI_NODE_DATA* CapturedFocus = nullptr;
    bool Busy = false; // a capture is being taken (its notice may be open)
};
extern SCREEN_CAPTURE_STATE gScreenCapture;

// Tags and node ids of the drive page.
constexpr UINT32 CAPTURE_ROOT_TAG = 0xA000;
constexpr UINT32 CAPTURE_LIST_TAG = 0xA007;
constexpr UINT32 CAPTURE_CANCEL_ID = 0xA013;
// The node id of each drive row.
constexpr UINT32 CAPTURE_DRIVE_ROW_ID = 0xA012;

// F12 (arguments unused).
EFI_STATUS HotKeyScreenCapture(UINTN, UINTN, UINTN);
// Puts F12 into the hot-key table, and takes it out with what the last capture holds.
void StartScreenCapture();
void EndScreenCapture();

// The drive page's callback: -1 fills the rows, -2 is Esc, any other value is the chosen USB
// volume (its place among the USB volumes).
void SaveScreenCaptureBmp(GUI_NODE_DATA* data, void* index);
// Cancel, and Esc on the page: back to the page where F12 was pressed, nothing written.
void CloseCaptureDrivePage(GUI_NODE_DATA* data, void* argument);

// "%s%02d%02d%02d%02d%02d%02d.BMP" of the volume's plain name and the time (year less 2000).
std::u16string CaptureFileName(const std::u16string& volume, const EFI_TIME& time);
// Writes the picture as the whole file and flushes it: EFI_SUCCESS only when every byte is on the
// stick, EFI_OUT_OF_RESOURCES when the image cannot be made, EFI_INVALID_PARAMETER when the pixels
// are not width x height, the write's or flush's error otherwise.
[[nodiscard]] EFI_STATUS WriteCaptureBmp(EFI_FILE_PROTOCOL* file, const UINT32* pixels, UINTN pixelCount, UINT32 width,
                                         UINT32 height);
