// The board's POST screen: its logo from the firmware volumes, the boot-graphics table for the
// operating system, and the prompt line under the logo.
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

} // namespace

EFI_STATUS ShowPostMessage()
{
    UINT8 quietMode = 0;
    const bool scaled =
        ReadByte(ENGINE_SETTINGS_NAME, ENGINE_SETTINGS_GUID, ENGINE_SETTINGS_SIZE, QUIET_BOOT_OFFSET, quietMode) &&
        quietMode == QUIET_BOOT_SCALED;
    gScaleLogo = scaled ? 1 : 0;
    const UINT32 placement = scaled ? PLACE_TOP_CENTRE : PLACE_LOGO_CENTRE;

    FILE_SECTION logo = ReadRawSectionFromAnyVolume(DEFAULT_LOGO_FILE_GUID);
    bool drawn = false;
    if (logo.Data != nullptr) {
        // The platform's own splash must not show beside the board's logo.
        ClearGraphicsScreen();
        gLogoRegionCount = 1;
        UINTN width = 0;
        UINTN height = 0;
        drawn = !EFI_ERROR(
            DrawLogoImage({static_cast<const UINT8*>(logo.Data), logo.Size}, placement, 0, 0, true, &width, &height));
        gLogoRegionCount = 0;
        (void)FreeAndClear(&logo.Data);
    }
    if (!drawn) {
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
