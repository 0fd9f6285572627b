#include "post/console_watch.h"

#include "debug_console.h"
#include "efi_globals.h"
#include "engine/hooks/hooks.h"
#include "engine/library/pool.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/variable_cache.h"
#include "post/boot/hot_keys.h"
#include "post/console/post_screen.h"
#include "post/logo/boot_logo.h"
#include "post/post_state.h"
#include "post/services/progress_bar.h"
#include "textui/screen/post_text_area.h"
#include "textui/screen/screen_buffer.h"
#include "uefi/protocols/device_path.h"
#include "uefi/protocols/simple_pointer.h"
#include "vendor/key_code.h"

EFI_GRAPHICS_OUTPUT_PROTOCOL* gGraphicsOutput = nullptr;
EFI_CONSOLE_CONTROL_PROTOCOL* gConsoleControl = nullptr;
UINT8 gQuietBoot = 0;
UINT8 gPostTextAllowed = 1;

namespace {

inline constexpr EFI_GUID SIMPLE_TEXT_INPUT_GUID = {
    0x387477C1, 0x69C7, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
inline constexpr EFI_GUID SIMPLE_TEXT_OUTPUT_GUID = {
    0x387477C2, 0x69C7, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
inline constexpr EFI_GUID VENDOR_POINTER_PROTOCOL_GUID = {
    0xC7A7030C, 0xC3D8, 0x45EE, {0xBE, 0xD9, 0x5D, 0x9E, 0x76, 0x76, 0x29, 0x53}};

enum CONSOLE_BIT : UINT32 {
    CONSOLE_GRAPHICS = 0x1,
    CONSOLE_CONTROL = 0x2,
    CONSOLE_TEXT_INPUT = 0x4,
    CONSOLE_TEXT_OUTPUT = 0x8,
    CONSOLE_POINTER = 0x10,
};
constexpr UINT32 CONSOLES_FOR_POST_SCREEN =
    CONSOLE_GRAPHICS | CONSOLE_CONTROL | CONSOLE_TEXT_INPUT | CONSOLE_TEXT_OUTPUT;

// The settings byte that selects the logo screen.
constexpr UINTN QUIET_BOOT_OFFSET = 80;
constexpr UINTN ENGINE_SETTINGS_SIZE = 81;

struct CONSOLE_WATCH {
    EFI_HANDLE Handle;
    EFI_EVENT Event;
    UINT32 Bit;
    const EFI_GUID* Protocol;
    bool NeedsDevicePath;
    void* Registration;
    void* Interface;
    void** Target;
};

CONSOLE_WATCH gConsoleWatches[] = {
    {nullptr, nullptr, CONSOLE_GRAPHICS, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, true, nullptr, nullptr,
     reinterpret_cast<void**>(&gGraphicsOutput)},
    {nullptr, nullptr, CONSOLE_CONTROL, &EFI_CONSOLE_CONTROL_PROTOCOL_GUID, false, nullptr, nullptr, nullptr},
    {nullptr, nullptr, CONSOLE_TEXT_INPUT, &SIMPLE_TEXT_INPUT_GUID, false, nullptr, nullptr, nullptr},
    {nullptr, nullptr, CONSOLE_TEXT_OUTPUT, &SIMPLE_TEXT_OUTPUT_GUID, false, nullptr, nullptr, nullptr},
    {nullptr, nullptr, CONSOLE_POINTER, &VENDOR_POINTER_PROTOCOL_GUID, false, nullptr, nullptr, nullptr},
};

CONSOLE_WATCH gGraphicsWatch{nullptr, nullptr, 0, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, true, nullptr, nullptr, nullptr};

UINT32 gConsoleBits = 0;
bool gPostScreenBuilt = false;

bool HasDevicePath(EFI_HANDLE handle)
{
    void* path = nullptr;
    return !EFI_ERROR(gBS->HandleProtocol(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &path)) && path != nullptr;
}

// The first reported handle that qualifies for the record.
EFI_HANDLE FindArrivedHandle(CONSOLE_WATCH& watch)
{
    while (true) {
        UINTN count = 0;
        EFI_HANDLE* handles = nullptr;
        if (EFI_ERROR(
                gBS->LocateHandleBuffer(ByRegisterNotify, watch.Protocol, watch.Registration, &count, &handles)) ||
            count == 0) {
            (void)FreeAndClear(&handles);
            return nullptr;
        }
        EFI_HANDLE first = handles[0];
        (void)FreeAndClear(&handles);
        if (!watch.NeedsDevicePath || HasDevicePath(first)) {
            return first;
        }
    }
}

void EFIAPI OnConsoleArrived(EFI_EVENT, void* context)
{
    auto* watch = static_cast<CONSOLE_WATCH*>(context);
    if (watch == nullptr || gPostState >= POST_STATE_ENTERING_SETUP) {
        return;
    }
    EFI_HANDLE handle = FindArrivedHandle(*watch);
    if (handle == nullptr) {
        return;
    }
    void* interface = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handle, watch->Protocol, &interface))) {
        return;
    }
    watch->Handle = handle;
    watch->Interface = interface;
    if (watch->Target != nullptr) {
        *watch->Target = interface;
    }
    if ((gConsoleBits & watch->Bit) != 0) {
        return;
    }
    // The system table's console input is the firmware's: only its presence counts here.
    if (watch->Bit == CONSOLE_TEXT_INPUT && gST->ConIn == nullptr) {
        return;
    }
    gConsoleBits |= watch->Bit;
    DebugConsoleLineHex("post: console arrived ", watch->Bit);
    if ((gConsoleBits & CONSOLES_FOR_POST_SCREEN) == CONSOLES_FOR_POST_SCREEN && gST->ConIn != nullptr &&
        !gPostScreenBuilt) {
        DebugConsoleLine("post: consoles present, building the POST screen");
        InitPostScreen();
        LoadHotKeyOptions();
        gPostScreenBuilt = true;
        DebugConsoleLine("post: POST screen built");
    }
}

void EFIAPI OnGraphicsOutputArrived(EFI_EVENT, void*)
{
    LocateGraphicsOutput();
}

EFI_STATUS Watch(CONSOLE_WATCH& watch, EFI_EVENT_NOTIFY notify)
{
    EFI_STATUS status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, notify, &watch, &watch.Event);
    if (EFI_ERROR(status)) {
        return status;
    }
    status = gBS->RegisterProtocolNotify(watch.Protocol, watch.Event, &watch.Registration);
    if (!EFI_ERROR(status)) {
        (void)gBS->SignalEvent(watch.Event); // finds the consoles that are already there
    }
    return status;
}

void ReadQuietBoot()
{
    UINTN size = 0;
    void* settings = GetVariableByIndex(VARIABLE_ENGINE_SETTINGS, &size);
    gQuietBoot =
        settings != nullptr && size >= ENGINE_SETTINGS_SIZE ? static_cast<UINT8*>(settings)[QUIET_BOOT_OFFSET] : 0;
    (void)FreeAndClear(&settings);
}

void FitTextGeometry()
{
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
    UINTN columns = 0;
    UINTN rows = 0;
    if (out->Mode == nullptr || EFI_ERROR(out->QueryMode(out, UINTN(out->Mode->Mode), &columns, &rows))) {
        gScreenColumns = SCREEN_FALLBACK_COLUMNS;
        gScreenRows = SCREEN_FALLBACK_ROWS;
        return;
    }
    if (columns < gScreenColumns || rows < gScreenRows) {
        // Never draw past the console, on either axis.
        LimitScreenToConsole();
    } else if (columns > gScreenColumns && rows > gScreenRows && gQuietBoot == 0) {
        SetTextModeToScreenSize();
    }
}

} // namespace

EFI_STATUS WatchConsoles()
{
    DebugConsoleLine("post: watching the consoles");
    // Every console is watched even when one registration fails; the first failure is reported.
    EFI_STATUS first = EFI_SUCCESS;
    for (CONSOLE_WATCH& watch : gConsoleWatches) {
        const EFI_STATUS status = Watch(watch, OnConsoleArrived);
        first = EFI_ERROR(first) ? first : status;
    }
    const EFI_STATUS status = Watch(gGraphicsWatch, OnGraphicsOutputArrived);
    return EFI_ERROR(first) ? first : status;
}

void UnwatchConsoles()
{
    for (CONSOLE_WATCH& watch : gConsoleWatches) {
        if (watch.Event != nullptr) {
            (void)gBS->CloseEvent(watch.Event);
            watch.Event = nullptr;
        }
    }
    if (gGraphicsWatch.Event != nullptr) {
        (void)gBS->CloseEvent(gGraphicsWatch.Event);
        gGraphicsWatch.Event = nullptr;
    }
}

void LocateGraphicsOutput()
{
    gGraphicsOutput = nullptr;
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, nullptr, &count, &handles))) {
        return;
    }
    for (UINTN i = 0; i < count; ++i) {
        void* interface = nullptr;
        // The instance on the display's own handle: a console splitter's copy may have none.
        if (HasDevicePath(handles[i]) &&
            !EFI_ERROR(gBS->HandleProtocol(handles[i], &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, &interface))) {
            gGraphicsOutput = static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL*>(interface);
        }
    }
    (void)FreeAndClear(&handles);
}

void InitPostScreen()
{
    gConsoleControl = static_cast<EFI_CONSOLE_CONTROL_PROTOCOL*>(gConsoleWatches[1].Interface);
    InitPlatformLanguages();
    ReadQuietBoot();
    if (gST->ConOut != nullptr) {
        FitTextGeometry();
    }
    DebugConsoleLine("post: text geometry set");
    (void)RunPostPasswordHook(EmptyMethod);
    DebugConsoleLine("post: password check done");
    if ((gConsoleBits & CONSOLE_GRAPHICS) != 0 && gQuietBoot != 0) {
        gPostState = POST_STATE_SCREEN_READY;
        if (gConsoleControl != nullptr) {
            (void)gConsoleControl->SetMode(gConsoleControl, EfiConsoleControlScreenGraphics);
        }
        RunHook(HOOK_DRAW_POST_SCREEN, EmptyMethod);
        DebugConsoleLine("post: logo screen drawn");
        MarkProgressBarScreenReady();
    }
    if (gST->ConOut != nullptr) {
        if (gQuietBoot == 0 || gGraphicsOutput == nullptr) {
            ClearGraphicsScreen();
            InvalidateBootLogoTable();
            ResetPostScreen();
            DebugConsoleLine("post: text POST screen drawn");
        }
        RunHook(HOOK_POST_SCREEN_READY, EmptyMethod);
    }
    StartScreenRefreshTimer();
}

void ClearGraphicsScreen()
{
    if (gGraphicsOutput == nullptr || gGraphicsOutput->Mode == nullptr || gGraphicsOutput->Mode->Info == nullptr) {
        return;
    }
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL black{};
    (void)gGraphicsOutput->Blt(gGraphicsOutput, &black, EfiBltVideoFill, 0, 0, 0, 0,
                               gGraphicsOutput->Mode->Info->HorizontalResolution,
                               gGraphicsOutput->Mode->Info->VerticalResolution, 0);
}

void SetTextModeToScreenSize()
{
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
    if (out == nullptr || out->Mode == nullptr) {
        return;
    }
    (void)out->Reset(out, FALSE);
    for (INT32 mode = 0; mode < out->Mode->MaxMode; ++mode) {
        UINTN columns = 0;
        UINTN rows = 0;
        if (!EFI_ERROR(out->QueryMode(out, UINTN(mode), &columns, &rows)) && columns == gScreenColumns &&
            rows == gScreenRows && !EFI_ERROR(out->SetMode(out, UINTN(mode)))) {
            return;
        }
    }
    gScreenColumns = SCREEN_FALLBACK_COLUMNS;
    gScreenRows = SCREEN_FALLBACK_ROWS;
    (void)out->SetMode(out, 0);
}

void LimitScreenToConsole()
{
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
    UINTN columns = 0;
    UINTN rows = 0;
    if (out == nullptr || out->Mode == nullptr ||
        EFI_ERROR(out->QueryMode(out, UINTN(out->Mode->Mode), &columns, &rows))) {
        return;
    }
    if (columns < gScreenColumns) {
        ResizeScreenColumns(columns);
        gScreenColumns = columns;
    }
    if (rows < gScreenRows) {
        gScreenRows = rows;
    }
}

void RedrawPostScreenLater()
{
    if (gShadowScreenBuffer != nullptr) {
        gBS->SetMem(gShadowScreenBuffer, sizeof(SCREEN_BUFFER), 0);
    }
    MarkRowsDirty(0, gScreenRows == 0 ? 0 : gScreenRows - 1);
}

void SetConsoleTextMode()
{
    if (gConsoleControl != nullptr) {
        (void)gConsoleControl->SetMode(gConsoleControl, EfiConsoleControlScreenText);
    }
}
