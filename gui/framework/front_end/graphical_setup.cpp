#include "gui/framework/front_end/graphical_setup.h"

#include <cstring>
#include <memory>
#include <vector>

#include "efi_globals.h"
#include "engine/hooks/hooks.h"
#include "engine/variables/variable_cache.h"
#include "gui/canvas/typeface.h"
#include "gui/framework/compositor.h"
#include "gui/framework/event_loop.h"
#include "gui/framework/files/file_layer.h"
#include "gui/framework/files/image_sources.h"
#include "gui/framework/font_table.h"
#include "gui/framework/front_end/blank_page.h"
#include "gui/framework/front_end/front_end_start.h"
#include "gui/framework/image_cache.h"
#include "gui/framework/overlays.h"
#include "gui/framework/page_tree/page_tree.h"
#include "gui/framework/pointer_dispatcher.h"
#include "gui/framework/screen_scale.h"
#include "gui/framework/widget.h"
#include "hardware.h"
#include "pool_buffer.h"
#include "vendor/image_resource.h"
#include "vendor/pointer.h"

UINT32 gScreenWidth = 0;
UINT32 gScreenHeight = 0;
GUI_NODE* gReturnPageNode = nullptr;
GUI_NODE_DATA* gReturnFocus = nullptr;

const EFI_GUID FRONT_END_FONT_FILES[3] = {
    {0x10131007, 0x9EDD, 0x469F, {0xA0, 0x7A, 0x6D, 0x87, 0x5C, 0x1F, 0xF8, 0x5F}},
    {0x5C617E2E, 0xB148, 0x41C2, {0xA6, 0xBA, 0x88, 0x6B, 0xC6, 0xA0, 0x94, 0x20}},
    {0xF1D5B606, 0xABF8, 0x4DD1, {0x93, 0xF3, 0x16, 0x5E, 0xFB, 0x07, 0xC8, 0xA1}},
};

namespace {

constexpr UINT32 DESIGN_WIDTH = DESIGN_SCREEN_WIDTH;
constexpr size_t MAX_FONT_FILE_SIZE = size_t{32} << 20;
// Port 0xCF9 resets the platform when bit 3 says a full reset is enabled.
constexpr UINT16 RESET_CONTROL_PORT = 0xCF9;
constexpr UINT8 RESET_CONTROL_FULL_RESET = 0x08;
constexpr UINT8 RESET_CONTROL_COLD_RESET = 0x0E;

GRAPHICAL_SETUP_PAGES gPages;

// Everything that lives for one front-end run.
struct FRONT_END_RUN {
    EFI_GRAPHICS_OUTPUT_PROTOCOL* Graphics = nullptr;
    VENDOR_POINTER_PROTOCOL* Pointer = nullptr;
    IMAGE_RESOURCE_PROTOCOL* Images = nullptr;
    std::unique_ptr<CGuiPointerDevice> PointerDevice;
    std::unique_ptr<CTypeface> EmbeddedFont;
    CRootWidget* Root = nullptr;
};
FRONT_END_RUN* gRun = nullptr;

template <class T>
T* Locate(const EFI_GUID& guid)
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&guid, nullptr, &interface))) {
        return nullptr;
    }
    return static_cast<T*>(interface);
}

void ClearScreen(EFI_GRAPHICS_OUTPUT_PROTOCOL* graphics)
{
    if (graphics == nullptr || gScreenWidth == 0 || gScreenHeight == 0) {
        return;
    }
    const size_t pixels = static_cast<size_t>(gScreenWidth) * gScreenHeight;
    CPoolBuffer<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> black;
    if (!black.AllocateZeroed(pixels)) {
        return;
    }
    (void)graphics->Blt(graphics, black.Get(), EfiBltBufferToVideo, 0, 0, 0, 0, gScreenWidth, gScreenHeight,
                        gScreenWidth * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL));
}

// The tree of one run: root widget with its page layer, tooltip and cursor on the screen element,
// the compositor over them and the dispatcher on the page layer.
bool BuildFrontEndTree(FRONT_END_RUN& run)
{
    const auto width = static_cast<int32_t>(gScreenWidth);
    const auto height = static_cast<int32_t>(gScreenHeight);
    run.Root = CRootWidget::Create(width, height);
    if (run.Root == nullptr || !GetCompositor().Start(width, height)) {
        return false;
    }
    CElement* screen = run.Root->GetScreenElement();
    CTooltip* tooltip = CTooltip::Create(screen);
    CWidget* cursor = CreateCursorElement(screen);
    CCompositor& compositor = GetCompositor();
    compositor.SetScreenElement(screen);
    compositor.SetCurrentPageElement(run.Root->GetPageElement());
    if (tooltip != nullptr) {
        compositor.SetTooltipElement(tooltip->GetElement());
    }
    if (cursor != nullptr) {
        compositor.SetCursorElement(cursor->GetElement());
        cursor->GetElement()->SetX(width / 2);
        cursor->GetElement()->SetY(height / 2);
    }
    GetPointerDispatcher().PushRoot(run.Root->GetPageElement());
    SetPageLayer(run.Root->GetPageElement());
    screen->Invalidate();
    return true;
}

void DestroyFrontEndTree(FRONT_END_RUN& run)
{
    GUI_EVENT_CONTEXT& context = GetEventContext();
    ResetPointerReceivers(context);
    ResetFocus(context);
    GetPointerDispatcher().PopRoot();
    ResetShownPage();
    SetPageLayer(nullptr);
    if (run.Root != nullptr) {
        run.Root->Destroy();
        run.Root = nullptr;
    }
    GetCompositor().Stop();
}

// In the flash-update and recovery boot modes the flash utility opens in place of the pages; when
// the online update asked for it before its reset, it opens over the started pages.
EFI_STATUS StartPagesOrFlashUtility()
{
    if (gPages.RunFlashUtility != nullptr && gPages.FlashUtilityInPlace != nullptr && gPages.FlashUtilityInPlace()) {
        return gPages.RunFlashUtility();
    }
    const EFI_STATUS status = gPages.StartFrontEnd();
    if (!EFI_ERROR(status) && gPages.RunFlashUtility != nullptr && gPages.FlashUtilityAfterStart != nullptr &&
        gPages.FlashUtilityAfterStart()) {
        // The pages stay usable when the utility cannot open.
        (void)gPages.RunFlashUtility();
    }
    return status;
}

EFI_STATUS RunGraphicalFrontEnd(FRONT_END_RUN& run)
{
    if (!BuildFrontEndTree(run)) {
        DestroyFrontEndTree(run);
        return EFI_OUT_OF_RESOURCES;
    }
    // Fonts come before the pages: labels measure their text when it is set.
    (void)LoadFontFiles();
    if (gPages.RegisterWidgetClasses != nullptr) {
        gPages.RegisterWidgetClasses();
    }
    ReadBoardItemControlFlag();
    PrepareSetupEntry();
    EFI_STATUS status = StartSetupEngine();
    const bool engineStarted = !EFI_ERROR(status);
    if (engineStarted && gPages.BuildBasePages != nullptr) {
        status = gPages.BuildBasePages(run.Root);
    }
    if (!EFI_ERROR(status) && !PrepareBlankPage()) {
        status = EFI_OUT_OF_RESOURCES;
    }
    // A front end that could not start shows nothing and runs no loop that could not be left.
    if (!EFI_ERROR(status)) {
        ShowPage(&gBlankPage, nullptr);
        status = StartPagesOrFlashUtility();
    }
    if (!EFI_ERROR(status)) {
        RunEventLoop(GetEventContext());
    }
    if (gPages.EndFrontEnd != nullptr) {
        gPages.EndFrontEnd();
    }
    ReleaseBlankPage();
    // The tree goes before the engine's tables: its rows point into them.
    DestroyFrontEndTree(run);
    if (engineStarted) {
        (void)EndSetupEntry(status);
    }
    return status;
}

void ResetWhenRequired()
{
    if (gResetRequired == 0) {
        return;
    }
    RunHook(HOOK_BEFORE_SYSTEM_RESET, EmptyMethod);
    if ((PortRead8(RESET_CONTROL_PORT) & RESET_CONTROL_FULL_RESET) != 0) {
        PortWrite8(RESET_CONTROL_PORT, RESET_CONTROL_COLD_RESET);
    } else {
        gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
    }
}

} // namespace

void SetGraphicalSetupPages(const GRAPHICAL_SETUP_PAGES& pages)
{
    gPages = pages;
}

bool SelectVideoMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* graphics)
{
    if (graphics == nullptr || graphics->Mode == nullptr) {
        return false;
    }
    for (UINT32 mode = 0; mode < graphics->Mode->MaxMode; ++mode) {
        CPoolBuffer<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> info;
        UINTN size = 0;
        if (EFI_ERROR(graphics->QueryMode(graphics, mode, &size, info.Adopt())) || !info) {
            return false;
        }
        if (info->HorizontalResolution == DESIGN_WIDTH) {
            return !EFI_ERROR(graphics->SetMode(graphics, mode));
        }
    }
    return false;
}

EFI_STATUS LoadFontFiles()
{
    CFontTable& fonts = GetFontTable();
    EmptyGlyphCache();
    fonts.Clear();
    for (const EFI_GUID& file : FRONT_END_FONT_FILES) {
        size_t size = 0;
        std::unique_ptr<uint8_t[]> bytes = ReadFirmwareVolumeRawSection(file, MAX_FONT_FILE_SIZE, &size);
        if (bytes == nullptr) {
            continue;
        }
        uint8_t key[FONT_KEY_SIZE];
        std::memcpy(key, &file, sizeof(key));
        (void)fonts.Add(key, {bytes.get(), size});
    }
    if (gRun != nullptr && gRun->EmbeddedFont == nullptr) {
        gRun->EmbeddedFont = CTypeface::CreateFromMemory({gEmbeddedFontBytes, gEmbeddedFontSize});
        SetDefaultTypeface(gRun->EmbeddedFont.get());
    }
    return EFI_SUCCESS;
}

void ReleaseGraphicsResources()
{
    if (gRun != nullptr && gRun->Pointer != nullptr) {
        (void)gRun->Pointer->Stop(gRun->Pointer);
    }
    // The cached glyphs belong to the typefaces, so they go first.
    EmptyGlyphCache();
    SetDefaultTypeface(nullptr);
    GetFontTable().Clear();
    if (gRun != nullptr) {
        gRun->EmbeddedFont.reset();
    }
}

EFI_STATUS StartGraphicalSetup(EFI_HANDLE, EFI_SYSTEM_TABLE*)
{
    FRONT_END_RUN run;
    run.Graphics = Locate<EFI_GRAPHICS_OUTPUT_PROTOCOL>(EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID);
    run.Pointer = Locate<VENDOR_POINTER_PROTOCOL>(VENDOR_POINTER_PROTOCOL_GUID);
    if (run.Graphics == nullptr || run.Graphics->Mode == nullptr || run.Pointer == nullptr) {
        return EFI_NOT_FOUND;
    }
    // Without setup pages there is nothing to show: leave the display as the caller had it.
    if (gPages.StartFrontEnd == nullptr) {
        return EFI_NOT_READY;
    }
    (void)SelectVideoMode(run.Graphics);
    if (run.Graphics->Mode->Info == nullptr) {
        return EFI_NOT_FOUND;
    }
    gScreenWidth = run.Graphics->Mode->Info->HorizontalResolution;
    gScreenHeight = run.Graphics->Mode->Info->VerticalResolution;
    SetScreenScale(static_cast<int32_t>(gScreenWidth), static_cast<int32_t>(gScreenHeight));
    SCREEN_SURFACE& surface = GetScreenSurface();
    surface.GraphicsOutput = run.Graphics;
    surface.HorizontalResolution = gScreenWidth;
    surface.VerticalResolution = gScreenHeight;

    (void)run.Pointer->SetRange(run.Pointer, 0, 0, static_cast<INT32>(gScreenWidth), static_cast<INT32>(gScreenHeight));
    (void)run.Pointer->SetReportMode(run.Pointer, POINTER_REPORT_ABSOLUTE);
    (void)run.Pointer->SetCursorState(run.Pointer, POINTER_CURSOR_NORMAL);
    run.PointerDevice = std::make_unique<CGuiPointerDevice>(run.Pointer, gScreenWidth, gScreenHeight);
    // The context lives for the driver's life: its listeners and receivers stay registered.
    GUI_EVENT_CONTEXT& context = GetEventContext();
    OpenEventInput(context);
    SetPointerDevice(context, run.PointerDevice.get());

    InstallImageSources();
    run.Images = Locate<IMAGE_RESOURCE_PROTOCOL>(IMAGE_RESOURCE_PROTOCOL_GUID);
    if (run.Images != nullptr) {
        (void)run.Images->OpenFile(run.Images, &IMAGE_RESOURCE_FILE_GUID);
    }
    GetImageCache().LoadPlaceholder();

    gRun = &run;
    const EFI_STATUS status = RunGraphicalFrontEnd(run);

    if (run.Images != nullptr) {
        (void)run.Images->CloseFile(run.Images, &IMAGE_RESOURCE_FILE_GUID);
    }
    ClearScreen(run.Graphics);
    ReleaseGraphicsResources();
    SetPointerDevice(context, nullptr);
    surface.GraphicsOutput = nullptr;
    gRun = nullptr;
    if (!EFI_ERROR(status)) {
        ResetWhenRequired();
    }
    return status;
}

EFI_STATUS EnterGraphicalSetup()
{
    return StartGraphicalSetup(gImageHandle, gST);
}
