// The POST-services table: slot 0 runs POST and boots; the other slots are the POST-time
// display services. Most display slots hand their arguments to the firmware vendor's display
// override when one is installed; otherwise the text layer does the work.
#include "post/post_services.h"

#include "efi_globals.h"
#include "engine/core/entry.h"
#include "engine/setup_data/setup_data.h"
#include "engine/strings/hii_strings.h"
#include "post/boot/boot_flow.h"
#include "post/boot/boot_options.h"
#include "post/console/post_screen.h"
#include "post/logo/boot_logo.h"
#include "post/post_state.h"
#include "post/services/progress_bar.h"
#include "textui/boxes/message_box.h"
#include "textui/entry/text_entry_box.h"
#include "textui/password/display_override.h"
#include "textui/popup/popup_menu.h"
#include "textui/screen/post_text_area.h"
#include "textui/screen/screen_buffer.h"
#include "textui/upcalls.h"

UINT64 gPostState = POST_STATE_INITIAL;
UINT64 gPostNesting = 0;

namespace {

// Print modes of POST text.
constexpr UINT8 PRINT_SCROLLING = 1;
constexpr UINT8 PRINT_IN_PLACE = 0;
constexpr UINT64 TEXT_EX_MODE_IN_PLACE = 1;
constexpr UINT32 GRAPHIC_TEXT_LINE_HEIGHT = 19;

// The ids under which the override receives the engine's shared values.
enum ENGINE_VALUE_ID : UINT64 {
    VALUE_HII_HANDLE = 0,
    VALUE_LANGUAGES = 3,
    VALUE_GRAPHICS_OUTPUT = 4,
    VALUE_POST_STATE = 5,
    VALUE_QUIET_BOOT = 6,
    VALUE_LOGO_STATE = 7,
    VALUE_BOOT_MARKER = 8,
    VALUE_DRIVER_MARKER = 9,
    VALUE_LOGO_TABLE = 12,
    VALUE_LOGO_TABLE_KEY = 13,
};
constexpr UINT64 ENGINE_VALUE_VERSION = 1;

ZUL_POST_SERVICES_OVERRIDE_PROTOCOL* gDisplayOverride = nullptr;

bool HasConsoleOutput()
{
    return gST->ConOut != nullptr;
}

EFI_STATUS EFIAPI ShowPostText(const CHAR16* text)
{
    if (gPostTextAllowed == 0) {
        return EFI_UNSUPPORTED;
    }
    if (!HasConsoleOutput()) {
        return EFI_NOT_READY;
    }
    PrintPostMessage(text, PRINT_SCROLLING);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShowPostTextEx(const CHAR16* text, UINT64 mode)
{
    if (gPostTextAllowed == 0) {
        return EFI_UNSUPPORTED;
    }
    if (!HasConsoleOutput()) {
        return EFI_NOT_READY;
    }
    if (mode != TEXT_EX_MODE_IN_PLACE) {
        return EFI_UNSUPPORTED;
    }
    PrintPostMessage(text, PRINT_IN_PLACE);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShowPostGraphicText(const CHAR16* text, UINT64 x, UINT64 y, UINT32 placement, UINT32 foreground,
                                      UINT32 background)
{
    if (!HasConsoleOutput()) {
        return EFI_NOT_READY;
    }
    LocateGraphicsOutput();
    UINT32 width = 0;
    UINT32 height = 0;
    if (EFI_ERROR(LocateHiiProtocols()) || EFI_ERROR(GetGraphicsResolution(&width, &height)) || gQuietBoot == 0) {
        return EFI_UNSUPPORTED;
    }
    if (text == nullptr || text[0] == 0) {
        return EFI_SUCCESS;
    }
    UINTN imageWidth = 0;
    UINTN stride = 0;
    UINT32* pixels = nullptr;
    const EFI_STATUS status = RenderStringToImage(text, foreground, background, &imageWidth, &pixels, &stride);
    if (EFI_ERROR(status) || pixels == nullptr) {
        return EFI_ERROR(status) ? status : EFI_UNSUPPORTED;
    }
    BltImageAt(reinterpret_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL*>(pixels), placement, INT64(imageWidth),
               GRAPHIC_TEXT_LINE_HEIGHT, INT64(x), INT64(y), stride);
    (void)gBS->FreePool(pixels);
    return EFI_SUCCESS;
}

// The display slots below forward to the override when it is installed, and otherwise show the
// text layer's boxes, menus and entry fields.
EFI_STATUS EFIAPI ShowPostMessageBox(const CHAR16* title, const CHAR16* message, UINT8 kind, UINT8* selection)
{
    if (!HasConsoleOutput()) {
        return EFI_NOT_READY;
    }
    if (ZUL_POST_SERVICES_OVERRIDE_PROTOCOL* override = FindDisplayOverride()) {
        return override->MessageBox(title, message, kind, selection);
    }
    // While the text screen is being reset the logo may still show: it comes back after the box.
    const bool keepGraphics = gPostState == POST_STATE_TEXT_RESET;
    if (keepGraphics) {
        SaveGraphicsScreen();
    }
    const EFI_STATUS status = ShowTextMessageBox(title, message, kind, selection);
    if (keepGraphics) {
        RestoreGraphicsScreen();
    }
    return status;
}

EFI_STATUS EFIAPI ReturnToPostScreen()
{
    LocateGraphicsOutput();
    if (gPostTextAllowed == 0 || gQuietBoot == 0 || gGraphicsOutput == nullptr) {
        return EFI_UNSUPPORTED;
    }
    gQuietBoot = 0;
    ClearGraphicsScreen();
    InvalidateBootLogoTable();
    MarkRowsDirty(0, gScreenRows - 1);
    FlushScreenBuffer();
    ResetPostScreen();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetPostCursor(UINT64 column, UINT64 row)
{
    if (column >= gScreenColumns || row >= gScreenRows) {
        return EFI_UNSUPPORTED;
    }
    gPostTextArea.CursorColumn = column;
    gPostTextArea.CursorRow = row;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetPostCursor(UINT64* column, UINT64* row)
{
    if (column == nullptr || row == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    // A cursor stored before the screen shrank reads back inside it.
    *column = gPostTextArea.CursorColumn < gScreenColumns ? gPostTextArea.CursorColumn : gScreenColumns - 1;
    *row = gPostTextArea.CursorRow < gScreenRows ? gPostTextArea.CursorRow : gScreenRows - 1;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetupPostProgressBarSlot(UINT64 x, UINT64 y, UINT64 width, UINT64 height, UINT64 steps)
{
    if (ZUL_POST_SERVICES_OVERRIDE_PROTOCOL* override = FindDisplayOverride()) {
        return override->SetupProgressBar(x, y, width, height, steps);
    }
    if (gPostProgressBar == nullptr) {
        return EFI_NOT_READY;
    }
    return SetupProgressBar(*gPostProgressBar, x, y, width, height, steps);
}

EFI_STATUS EFIAPI DrawPostProgressBarSlot()
{
    if (ZUL_POST_SERVICES_OVERRIDE_PROTOCOL* override = FindDisplayOverride()) {
        return override->DrawProgressBar();
    }
    return DrawProgressBarStep();
}

UINT64 EFIAPI QueryPostState(UINT64, UINT64, UINT64, UINT64)
{
    return gPostState & 0xFFFFFFFF;
}

EFI_STATUS EFIAPI ShowTimedInfoBox(const CHAR16* title, const CHAR16* text, UINT64 seconds, EFI_EVENT* event)
{
    if (!HasConsoleOutput()) {
        return EFI_NOT_READY;
    }
    if (ZUL_POST_SERVICES_OVERRIDE_PROTOCOL* override = FindDisplayOverride()) {
        return override->TimedInfoBox(title, text, seconds, event);
    }
    return ShowTextInfoBox(title, text, seconds, event);
}

EFI_STATUS EFIAPI SetPostTextAttribute(UINT8 attribute)
{
    gPostTextArea.TextAttribute = attribute;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShowPostPopupMenu(EFI_HII_HANDLE handle, EFI_STRING_ID title, EFI_STRING_ID help, MENU_ITEM* items,
                                    UINT16 count, UINT16* selection)
{
    if (!HasConsoleOutput() || gPostState < POST_STATE_POST_WAIT) {
        return EFI_NOT_READY;
    }
    if (ZUL_POST_SERVICES_OVERRIDE_PROTOCOL* override = FindDisplayOverride()) {
        return override->PopupMenu(handle, title, help, items, count, selection);
    }
    return ShowTextPopupMenu(handle, title, help, items, count, selection);
}

EFI_STATUS EFIAPI ShowPostMessageBoxEx(const CHAR16* title, const CHAR16* text, const CHAR16* legend, UINT32 style,
                                       UINT8 kind, const EFI_STRING_ID* optionIds, UINT16 optionCount,
                                       const ZUL_END_KEY* endKeys, UINT16 endKeyCount, UINT8* selection,
                                       ZUL_END_KEY* endKey)
{
    if (!HasConsoleOutput()) {
        return EFI_NOT_READY;
    }
    if (ZUL_POST_SERVICES_OVERRIDE_PROTOCOL* override = FindDisplayOverride()) {
        return override->MessageBoxEx(title, text, legend, style, kind, optionIds, optionCount, endKeys, endKeyCount,
                                      selection, endKey);
    }
    return ShowTextMessageBoxEx(title, text, legend, style, kind, optionIds, optionCount, endKeys, endKeyCount,
                                selection, endKey);
}

EFI_STATUS EFIAPI ShowProgressBox(UINT8 operation, const CHAR16* title, const CHAR16* text, const CHAR16* legend,
                                  UINT64 percent, void** box, ZUL_END_KEY* key)
{
    if (!HasConsoleOutput()) {
        return EFI_NOT_READY;
    }
    if (ZUL_POST_SERVICES_OVERRIDE_PROTOCOL* override = FindDisplayOverride()) {
        return override->ProgressBox(operation, title, text, legend, percent, box, key);
    }
    return ShowTextProgressBox(operation, title, text, legend, percent, box, key);
}

EFI_STATUS EFIAPI GetPostTextAttribute(UINT8* attribute)
{
    if (attribute != nullptr) {
        *attribute = gPostTextArea.TextAttribute;
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShowPostTextEntryBox(EFI_HII_HANDLE handle, EFI_STRING_ID title, TEXT_ENTRY_FIELD* fields,
                                       UINT16 count, ZUL_TEXT_ENTRY_FILTER filter)
{
    if (!HasConsoleOutput()) {
        return EFI_NOT_READY;
    }
    if (ZUL_POST_SERVICES_OVERRIDE_PROTOCOL* override = FindDisplayOverride()) {
        return override->TextEntryBox(handle, title, fields, count, reinterpret_cast<void*>(filter));
    }
    return ShowTextEntryBox(handle, title, fields, count, filter);
}

EFI_STATUS EFIAPI NotifyScreenRedrawn()
{
    InvalidateBootLogoTable();
    return EFI_SUCCESS;
}

} // namespace

ZUL_POST_SERVICES_PROTOCOL gPostServices = {
    RunPostAndBootFlow, ShowPostText,         ShowPostTextEx,       ShowPostGraphicText,      ShowPostMessageBox,
    ReturnToPostScreen, SetPostCursor,        GetPostCursor,        SetupPostProgressBarSlot, DrawPostProgressBarSlot,
    QueryPostState,     ShowTimedInfoBox,     SetPostTextAttribute, ShowPostPopupMenu,        ShowPostMessageBoxEx,
    ShowProgressBox,    GetPostTextAttribute, ShowPostTextEntryBox,
};

ZUL_POST_REDRAW_PROTOCOL gPostRedraw = {NotifyScreenRedrawn};

EFI_STATUS PublishEngineGlobals()
{
    if (gDisplayOverride == nullptr) {
        void* interface = nullptr;
        const EFI_STATUS status = gBS->LocateProtocol(&ZUL_POST_SERVICES_OVERRIDE_PROTOCOL_GUID, nullptr, &interface);
        if (EFI_ERROR(status) || interface == nullptr) {
            return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
        }
        gDisplayOverride = static_cast<ZUL_POST_SERVICES_OVERRIDE_PROTOCOL*>(interface);
    }
    struct VALUE {
        ENGINE_VALUE_ID Id;
        void* First;
        void* Second;
    };
    const VALUE values[] = {
        {VALUE_HII_HANDLE, &gEngineHiiHandle, nullptr},     {VALUE_LANGUAGES, &gLanguageList, &gLanguageCount},
        {VALUE_GRAPHICS_OUTPUT, &gGraphicsOutput, nullptr}, {VALUE_POST_STATE, nullptr, &gPostState},
        {VALUE_QUIET_BOOT, nullptr, &gQuietBoot},           {VALUE_LOGO_STATE, nullptr, &gLogoState},
        {VALUE_BOOT_MARKER, nullptr, &gDisabledBootMarker}, {VALUE_DRIVER_MARKER, nullptr, &gDisabledDriverMarker},
        {VALUE_LOGO_TABLE, nullptr, &gBootLogoTable},       {VALUE_LOGO_TABLE_KEY, nullptr, &gBootLogoTableKey},
    };
    EFI_STATUS status = EFI_SUCCESS;
    for (const VALUE& value : values) {
        status = gDisplayOverride->SetEngineValue(value.Id, ENGINE_VALUE_VERSION, value.First, value.Second);
    }
    (void)gDisplayOverride->SetImageAndSystemTable(gImageHandle, gST);
    return status;
}
