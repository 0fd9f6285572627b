// The board's POST screen: its logo from the firmware volumes and the images of the badging
// drivers, the boot-graphics table for the operating system, the prompt line under the logo,
// the large logo of 3840 x 2160 displays, a reset that another driver asked for, and the
// console-ready signal.
#include "board/post/post_hot_keys.h"

#include "debug_console.h"
#include "efi_globals.h"
#include "engine/library/pool.h"
#include "post/console/post_screen.h"
#include "post/logo/boot_logo.h"
#include "post/logo/logo_placement.h"
#include "post/post_services.h"
#include "uefi/protocols/firmware_volume2.h"

namespace {

inline constexpr EFI_GUID DEFAULT_LOGO_FILE_GUID = {
    0x7BB28B99, 0x61BB, 0x11D5, {0x9A, 0x5D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr EFI_GUID ENGINE_SETTINGS_GUID = {
    0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};
inline constexpr EFI_GUID BOARD_ITEM_CONTROL_GUID = {
    0x0024FD50, 0x3BC1, 0x436C, {0xBD, 0xDD, 0x2C, 0x92, 0x51, 0x5C, 0x12, 0x85}};
inline constexpr CHAR16 ENGINE_SETTINGS_NAME[] = u"ZULVEYSetup";
inline constexpr CHAR16 BOARD_ITEM_CONTROL_NAME[] = u"SIBoardItemControl";
inline constexpr CHAR16 PROMPT_LINE[] = u"Please press DEL or F2 to enter UEFI BIOS setting";

inline constexpr EFI_GUID HIGH_RESOLUTION_LOGO_FILE_GUID = {
    0x88EAB212, 0xC64F, 0x4DE0, {0xB8, 0x3C, 0x0D, 0xBE, 0x61, 0x4E, 0xEA, 0xCC}};
inline constexpr EFI_GUID OEM_BADGING_PROTOCOL_GUID = {
    0x170E13C0, 0xBF1B, 0x4218, {0x87, 0x1D, 0x2A, 0xBD, 0xC6, 0xF8, 0x87, 0xBC}};
inline constexpr EFI_GUID RESET_REQUEST_PROTOCOL_GUID = {
    0x6CECD5BB, 0x28B5, 0x479A, {0x95, 0x32, 0x69, 0x9B, 0x9A, 0x09, 0x12, 0xDE}};
inline constexpr EFI_GUID CONSOLE_READY_EVENT_GROUP = {
    0x1BB13967, 0x8B24, 0x411B, {0x98, 0x28, 0x18, 0xD2, 0x85, 0xA9, 0xCC, 0x4D}};

constexpr UINTN ENGINE_SETTINGS_SIZE = 81;
constexpr UINTN QUIET_BOOT_OFFSET = 80;
constexpr UINT8 QUIET_BOOT_SCALED = 2;
constexpr UINTN BOARD_ITEM_CONTROL_SIZE = 35;
constexpr UINTN PROMPT_LINE_SWITCH_OFFSET = 7;
constexpr UINT32 HIGH_RESOLUTION_WIDTH = 3840;
constexpr UINT32 HIGH_RESOLUTION_HEIGHT = 2160;
constexpr UINT64 PROMPT_LINE_Y = 60;
constexpr UINT32 PROMPT_FOREGROUND = 0x00989898;
constexpr UINT32 PROMPT_BACKGROUND = 0x00000000;

// The badging drivers' images: each instance an image with its place on the screen.
struct OEM_BADGING_PROTOCOL;
using BADGING_GET_IMAGE = EFI_STATUS(EFIAPI*)(OEM_BADGING_PROTOCOL* self, UINT32* instance, UINT32* format,
                                              UINT8** data, UINTN* size, UINT32* placement, UINTN* x, UINTN* y);
struct OEM_BADGING_PROTOCOL {
    BADGING_GET_IMAGE GetImage;
};
// Instances past this are not asked for: a driver that never fails would keep POST waiting.
constexpr UINT32 BADGING_MAX_INSTANCES = 64;

// Another driver's record of a reset it wants done before POST goes on.
struct RESET_REQUEST {
    UINT8 Pending;
    UINT8 Type; // EFI_RESET_TYPE
};

// The pixels of a BMP start after its 14-byte file header and 40-byte information header.
constexpr UINTN BMP_HEADERS_SIZE = 54;

struct FILE_SECTION {
    void* Data = nullptr;
    UINTN Size = 0;
};

// The first raw section of the file on any firmware volume.
FILE_SECTION ReadRawSectionFromAnyVolume(const EFI_GUID& file)
{
    FILE_SECTION section{};
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    if (EFI_ERROR(
            gBS->LocateHandleBuffer(ByProtocol, &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, nullptr, &count, &handles))) {
        return section;
    }
    for (UINTN i = 0; i < count && section.Data == nullptr; ++i) {
        void* interface = nullptr;
        if (EFI_ERROR(gBS->HandleProtocol(handles[i], &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, &interface))) {
            continue;
        }
        auto* volume = static_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL*>(interface);
        UINT32 authentication = 0;
        void* data = nullptr;
        UINTN size = 0;
        if (!EFI_ERROR(volume->ReadSection(volume, &file, EFI_SECTION_RAW, 0, &data, &size, &authentication))) {
            section = {data, size};
        }
    }
    (void)FreeAndClear(&handles);
    return section;
}

bool ReadByte(const CHAR16* name, const EFI_GUID& guid, UINTN size, UINTN offset, UINT8& value)
{
    UINT8 buffer[BOARD_ITEM_CONTROL_SIZE > ENGINE_SETTINGS_SIZE ? BOARD_ITEM_CONTROL_SIZE : ENGINE_SETTINGS_SIZE] = {};
    UINTN read = size;
    if (size > sizeof(buffer) || EFI_ERROR(gRT->GetVariable(name, &guid, nullptr, &read, buffer)) || read <= offset) {
        return false;
    }
    value = buffer[offset];
    return true;
}

bool IsHighResolutionScreen()
{
    UINT32 width = 0;
    UINT32 height = 0;
    return !EFI_ERROR(GetGraphicsResolution(&width, &height)) &&
           (width >= HIGH_RESOLUTION_WIDTH || height >= HIGH_RESOLUTION_HEIGHT);
}

// Draws one logo image; false when it could not be drawn.
bool DrawImage(std::span<const UINT8> image, UINT32 placement, INT64 x, INT64 y, bool& firstImage)
{
    UINTN width = 0;
    UINTN height = 0;
    const bool drawn = !EFI_ERROR(DrawLogoImage(image, placement, x, y, firstImage, &width, &height));
    firstImage = false;
    return drawn;
}

// The board's logo from the firmware volumes; false when a logo was there and failed to draw.
bool DrawBoardLogo(UINT32 placement, bool& firstImage, bool& anyDrawn)
{
    FILE_SECTION logo = ReadRawSectionFromAnyVolume(DEFAULT_LOGO_FILE_GUID);
    if (logo.Data == nullptr) {
        return true;
    }
    // The platform's own splash must not show beside the board's logo.
    ClearGraphicsScreen();
    gLogoRegionCount = 1;
    const bool drawn = DrawImage({static_cast<const UINT8*>(logo.Data), logo.Size}, placement, 0, 0, firstImage);
    (void)FreeAndClear(&logo.Data);
    anyDrawn = anyDrawn || drawn;
    return drawn;
}

// Every image of every badging driver; false when one failed to draw.
bool DrawBadgingImages(bool& firstImage, bool& anyDrawn)
{
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &OEM_BADGING_PROTOCOL_GUID, nullptr, &count, &handles))) {
        return true;
    }
    if (gLogoRegionCount == 0) {
        gLogoRegionCount = 1;
    }
    bool allDrawn = true;
    for (UINTN i = 0; i < count; ++i) {
        void* interface = nullptr;
        if (EFI_ERROR(gBS->HandleProtocol(handles[i], &OEM_BADGING_PROTOCOL_GUID, &interface)) ||
            interface == nullptr) {
            continue;
        }
        auto* badging = static_cast<OEM_BADGING_PROTOCOL*>(interface);
        for (UINT32 instance = 0; instance < BADGING_MAX_INSTANCES && badging->GetImage != nullptr; ++instance) {
            UINT32 asked = instance;
            UINT32 format = 0;
            UINT8* data = nullptr;
            UINTN size = 0;
            UINT32 placement = 0;
            UINTN x = 0;
            UINTN y = 0;
            if (EFI_ERROR(badging->GetImage(badging, &asked, &format, &data, &size, &placement, &x, &y))) {
                break;
            }
            const bool drawn = data != nullptr && DrawImage({data, size}, placement, INT64(x), INT64(y), firstImage);
            (void)FreeAndClear(&data);
            allDrawn = allDrawn && drawn;
            anyDrawn = anyDrawn || drawn;
        }
    }
    (void)FreeAndClear(&handles);
    gLogoRegionCount = 0;
    return allDrawn;
}

// The large-screen logo; blanked, its pixels are black and it covers what was drawn there.
void DrawHighResolutionLogo(bool blanked)
{
    FILE_SECTION logo = ReadRawSectionFromAnyVolume(HIGH_RESOLUTION_LOGO_FILE_GUID);
    if (logo.Data == nullptr) {
        return;
    }
    auto* bytes = static_cast<UINT8*>(logo.Data);
    const bool isBmp = logo.Size > BMP_HEADERS_SIZE && bytes[0] == 'B' && bytes[1] == 'M';
    if (blanked && !isBmp) {
        (void)FreeAndClear(&logo.Data); // only a bitmap's pixels can be told from its headers
        return;
    }
    if (blanked) {
        for (UINTN i = BMP_HEADERS_SIZE; i < logo.Size; ++i) {
            bytes[i] = 0;
        }
    }
    gScaleLogo = 0;
    gLogoRegionCount = 1;
    bool firstImage = true;
    (void)DrawImage({bytes, logo.Size}, PLACE_BOTTOM_CENTRE, 0, 0, firstImage);
    (void)FreeAndClear(&logo.Data);
    gLogoRegionCount = 0;
}

void EFIAPI IgnoreEvent(EFI_EVENT, void*) {}

void SignalConsoleReadyGroup()
{
    EFI_EVENT event = nullptr;
    if (EFI_ERROR(gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, IgnoreEvent, nullptr, &CONSOLE_READY_EVENT_GROUP,
                                     &event))) {
        return;
    }
    (void)gBS->SignalEvent(event);
    (void)gBS->CloseEvent(event);
}

bool gConsoleReadyWatchDone = false;
EFI_EVENT gConsoleReadyWatch = nullptr;

// Waits for the console input to arrive, then tells the group once.
void EFIAPI WatchConsoleInput(EFI_EVENT, void*)
{
    if (gConsoleReadyWatchDone || gST->ConIn == nullptr) {
        return;
    }
    gConsoleReadyWatchDone = true;
    SignalConsoleReadyGroup();
}

} // namespace

EFI_STATUS ShowPostMessage()
{
    UINT8 quietMode = 0;
    const bool scaled =
        ReadByte(ENGINE_SETTINGS_NAME, ENGINE_SETTINGS_GUID, ENGINE_SETTINGS_SIZE, QUIET_BOOT_OFFSET, quietMode) &&
        quietMode == QUIET_BOOT_SCALED;
    gScaleLogo = scaled ? 1 : 0;
    const UINT32 placement = scaled ? PLACE_TOP_CENTRE : PLACE_LOGO_CENTRE;

    bool firstImage = true;
    bool anyDrawn = false;
    const bool logoDrawn = DrawBoardLogo(placement, firstImage, anyDrawn);
    const bool badgingDrawn = DrawBadgingImages(firstImage, anyDrawn);
    gLogoRegionCount = 0; // the region holds the logo images only, not what is drawn later
    if (!logoDrawn || !badgingDrawn || !anyDrawn) {
        return EFI_NOT_FOUND;
    }
    // The capture is only worth its 4 MiB when the operating system may show the logo again.
    if (gScaleLogo != 0) {
        if (UINT8* bmp = CaptureScreenBmp()) {
            PublishBootLogoTable(bmp, gLogoRegion.Left, gLogoRegion.Top);
        }
    }
    UINT32 screenWidth = 0;
    UINT32 screenHeight = 0;
    UINT8 promptShown = 0;
    if (!EFI_ERROR(GetGraphicsResolution(&screenWidth, &screenHeight)) && screenWidth < HIGH_RESOLUTION_WIDTH &&
        screenHeight < HIGH_RESOLUTION_HEIGHT &&
        ReadByte(BOARD_ITEM_CONTROL_NAME, BOARD_ITEM_CONTROL_GUID, BOARD_ITEM_CONTROL_SIZE, PROMPT_LINE_SWITCH_OFFSET,
                 promptShown) &&
        promptShown != 0) {
        const EFI_STATUS shown = gPostServices.ShowPostGraphicText(PROMPT_LINE, 0, PROMPT_LINE_Y, PLACE_BOTTOM_CENTRE,
                                                                   PROMPT_FOREGROUND, PROMPT_BACKGROUND);
        DebugConsoleLineHex("board: prompt line drawn ", shown);
    }
    return EFI_SUCCESS;
}

EFI_STATUS ServicePendingResetRequest()
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&RESET_REQUEST_PROTOCOL_GUID, nullptr, &interface)) || interface == nullptr) {
        return EFI_SUCCESS;
    }
    auto* request = static_cast<RESET_REQUEST*>(interface);
    if (request->Pending == 0) {
        return EFI_SUCCESS;
    }
    request->Pending = 0;
    DebugConsoleLineHex("board: reset requested by another driver, type ", request->Type);
    gRT->ResetSystem(static_cast<EFI_RESET_TYPE>(request->Type), EFI_SUCCESS, 0, nullptr);
    return EFI_SUCCESS; // only on a platform whose reset returns
}

EFI_STATUS DrawHighResPostLogo()
{
    if (IsHighResolutionScreen()) {
        DrawHighResolutionLogo(false);
    }
    return EFI_SUCCESS;
}

EFI_STATUS BlankHighResPostLogo()
{
    UINT8 logoShown = 0;
    if (IsHighResolutionScreen() &&
        ReadByte(BOARD_ITEM_CONTROL_NAME, BOARD_ITEM_CONTROL_GUID, BOARD_ITEM_CONTROL_SIZE, PROMPT_LINE_SWITCH_OFFSET,
                 logoShown) &&
        logoShown == 0) {
        DrawHighResolutionLogo(true);
    }
    return EFI_SUCCESS;
}

EFI_STATUS SignalConsoleReady()
{
    if (gST->ConIn != nullptr) {
        SignalConsoleReadyGroup();
        return EFI_SUCCESS;
    }
    if (gConsoleReadyWatch != nullptr || gConsoleReadyWatchDone) {
        return EFI_SUCCESS;
    }
    void* registration = nullptr;
    if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, WatchConsoleInput, nullptr, &gConsoleReadyWatch))) {
        gConsoleReadyWatch = nullptr;
        return EFI_SUCCESS;
    }
    if (EFI_ERROR(
            gBS->RegisterProtocolNotify(&EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, gConsoleReadyWatch, &registration))) {
        (void)gBS->CloseEvent(gConsoleReadyWatch);
        gConsoleReadyWatch = nullptr;
    }
    return EFI_SUCCESS;
}
