/*
 * Runs the platform's keyboard driver inside a window of the front end. InitOnScreenKeyboard finds
 * the driver, hands it gGraphicsProxy and gPointerProxy, starts it and creates the window; the
 * other functions do little or nothing until that has worked. Drawings from the driver pass
 * through OskBlt into gPicture, and the window fetches its pixels through CKeyboardSource, either
 * from that picture or from the driver. Position and size are asked of the driver each time, so
 * the window, the drawing and the pointer test agree on one place. EndOnScreenKeyboard returns the
 * state to where a new initialization can begin.
 */
#include "gui/pages/on_screen_keyboard_bridge.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "efi_globals.h"
#include "gui/framework/compositor.h"
#include "gui/framework/event_context.h"
#include "gui/framework/event_loop.h"
#include "gui/widgets/leaves/on_screen_keyboard_window.h"
#include "gui/widgets/widget_services.h"
#include "vendor/on_screen_keyboard.h"

namespace {

// Set once the driver is found and null again after ReleaseProtocol; the null tests throughout
// mean "no keyboard is available".
ON_SCREEN_KEYBOARD_PROTOCOL* gOskProtocol = nullptr;
COnScreenKeyboardWindow* gOskWindow = nullptr;
CElement* gOskWindowElement = nullptr;
// The driver gets the addresses of both proxies and calls through them later, so they live as
// globals rather than inside InitOnScreenKeyboard.
EFI_GRAPHICS_OUTPUT_PROTOCOL gGraphicsProxy{};
VENDOR_POINTER_PROTOCOL gPointerProxy{};
// The device behind the pointer proxy. The proxy's functions call it with its own address, not
// with the proxy's.
VENDOR_POINTER_PROTOCOL* gRealPointer = nullptr;

// The keyboard's picture as it last drew it: the window shows it, partial drawings land in it and
// reads come from it.
std::vector<uint32_t> gPicture;
// Width and height in pixels of gPicture, which holds width x height values row by row without
// gaps; 0 while no picture is held.
uint32_t gPictureWidth = 0;
uint32_t gPictureHeight = 0;
// Set while the window is handed the picture above instead of asking the driver for a new one.
bool gShowHeldPicture = false;

// The keyboard's top left corner on the screen and its size, in pixels.
struct KEYBOARD_PLACE {
    INT32 X = 0;
    INT32 Y = 0;
    UINT32 Width = 0;
    UINT32 Height = 0;
};

// The driver's call takes the vertical position before the horizontal one. A side above
// LARGEST_SIDE counts as a failure, which also keeps the products of width and height computed
// from this place bounded.
bool ReadPlace(KEYBOARD_PLACE& place)
{
    return gOskProtocol != nullptr && !EFI_ERROR(gOskProtocol->GetPosition(gOskProtocol, 0, &place.Y, &place.X)) &&
           !EFI_ERROR(gOskProtocol->GetSize(gOskProtocol, &place.Width, &place.Height)) &&
           place.Width <= COnScreenKeyboardWindow::LARGEST_SIDE &&
           place.Height <= COnScreenKeyboardWindow::LARGEST_SIDE;
}

// Strictly inside the visible keyboard, and not while its window is dragged.
bool PointOnKeyboard(INT32 x, INT32 y)
{
    KEYBOARD_PLACE place;
    if (gOskProtocol == nullptr || gOskProtocol->Visible == 0 || !ReadPlace(place)) {
        return false;
    }
    if (gOskWindow != nullptr && gOskWindow->IsDragging()) {
        return false;
    }
    // Widened to 64 bits so that a position plus a width cannot overflow. With X 100 and Width
    // 300, points 101 to 399 are inside, while the edges 100 and 400 are not.
    const int64_t px = x;
    const int64_t py = y;
    return place.X < px && px < int64_t{place.X} + place.Width && place.Y < py && py < int64_t{place.Y} + place.Height;
}

EFI_STATUS EFIAPI OskPointerGetState(VENDOR_POINTER_PROTOCOL*, INT32* x, INT32* y, INT32* wheel)
{
    if (gOskProtocol == nullptr) {
        return EFI_SUCCESS;
    }
    if (gOskProtocol->Visible == 0 || gRealPointer == nullptr) {
        return EFI_UNSUPPORTED;
    }
    if (x == nullptr || y == nullptr || wheel == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    INT32 realX = 0;
    INT32 realY = 0;
    INT32 realWheel = 0;
    const EFI_STATUS status = gRealPointer->GetPosition(gRealPointer, &realX, &realY, &realWheel);
    // The real position is passed on only over the keyboard. Elsewhere the driver gets zeros and
    // EFI_NOT_READY, so movements over the rest of the screen do not reach it.
    if (!EFI_ERROR(status) && PointOnKeyboard(realX, realY)) {
        *x = realX;
        *y = realY;
        *wheel = realWheel;
        return EFI_SUCCESS;
    }
    *x = 0;
    *y = 0;
    *wheel = 0;
    return EFI_NOT_READY;
}

EFI_STATUS EFIAPI OskPointerGetButtons(VENDOR_POINTER_PROTOCOL*, UINT32* code)
{
    if (code == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    // The position is read afresh, since the driver may ask for the buttons without having asked
    // for the position.
    INT32 x = 0;
    INT32 y = 0;
    INT32 wheel = 0;
    if (gRealPointer != nullptr && !EFI_ERROR(gRealPointer->GetPosition(gRealPointer, &x, &y, &wheel)) &&
        PointOnKeyboard(x, y)) {
        return gRealPointer->GetStateCode(gRealPointer, code);
    }
    *code = POINTER_CODE_NONE;
    return EFI_NOT_READY;
}

// Looked up on each call instead of being stored; null means there is no screen output, and the
// proxies then answer EFI_UNSUPPORTED.
EFI_GRAPHICS_OUTPUT_PROTOCOL* RealGraphics()
{
    return GetScreenSurface().GraphicsOutput;
}

EFI_STATUS EFIAPI OskQueryMode(EFI_GRAPHICS_OUTPUT_PROTOCOL*, UINT32 mode, UINTN* size,
                               EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** info)
{
    EFI_GRAPHICS_OUTPUT_PROTOCOL* real = RealGraphics();
    return real == nullptr ? EFI_UNSUPPORTED : real->QueryMode(real, mode, size, info);
}

EFI_STATUS EFIAPI OskSetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL*, UINT32 mode)
{
    EFI_GRAPHICS_OUTPUT_PROTOCOL* real = RealGraphics();
    // This changes the mode of the real screen, not just of the keyboard's window.
    return real == nullptr ? EFI_UNSUPPORTED : real->SetMode(real, mode);
}

// The clipped overlap of a width x height rectangle at (left, top) in keyboard coordinates with
// the keyboard's picture; false when nothing overlaps.
struct CLIP {
    // Where the overlap begins in the keyboard's picture.
    uint32_t PictureX = 0;
    uint32_t PictureY = 0;
    // How many columns and rows of the caller's rectangle were cut off at the left and the top;
    // the caller's buffer must be entered that much later.
    uint32_t SkipX = 0;
    uint32_t SkipY = 0;
    uint32_t Width = 0;
    uint32_t Height = 0;
};

// Works in signed 64-bit values because left and top may be negative. With left -10, width 50 and
// a picture 30 wide, the overlap runs from 0 to 30, so PictureX is 0, SkipX 10 and Width 30.
bool ClipToPicture(int64_t left, int64_t top, uint64_t width, uint64_t height, uint32_t w, uint32_t h, CLIP& clip)
{
    const int64_t x0 = std::max<int64_t>(left, 0);
    const int64_t y0 = std::max<int64_t>(top, 0);
    const int64_t x1 = std::min<int64_t>(left + static_cast<int64_t>(width), w);
    const int64_t y1 = std::min<int64_t>(top + static_cast<int64_t>(height), h);
    if (x0 >= x1 || y0 >= y1) {
        return false;
    }
    clip = {static_cast<uint32_t>(x0),       static_cast<uint32_t>(y0),      static_cast<uint32_t>(x0 - left),
            static_cast<uint32_t>(y0 - top), static_cast<uint32_t>(x1 - x0), static_cast<uint32_t>(y1 - y0)};
    return true;
}

void ShowPicture()
{
    if (gOskWindow == nullptr) {
        return;
    }
    // Resizing makes the window fetch its pixels through CKeyboardSource::Draw. The flag makes
    // that answer come from gPicture, so the driver is not asked to draw again from within its own
    // drawing call.
    gShowHeldPicture = true;
    gOskWindow->Resize(true);
    gShowHeldPicture = false;
}

// A drawing at screen (destX, destY) of a buffer whose rows lie delta bytes apart (0: width x 4),
// starting at (srcX, srcY) of that buffer.
void OskDrawToWindow(const uint32_t* pixels, UINTN srcX, UINTN srcY, UINTN destX, UINTN destY, UINTN width,
                     UINTN height, UINTN delta)
{
    KEYBOARD_PLACE place;
    // Limits the rectangle and the source offsets before they enter the index arithmetic below; a
    // drawing beyond them is dropped.
    if (!ReadPlace(place) || place.Width == 0 || place.Height == 0 || width > COnScreenKeyboardWindow::LARGEST_SIDE ||
        height > COnScreenKeyboardWindow::LARGEST_SIDE || srcX > COnScreenKeyboardWindow::LARGEST_SIDE ||
        srcY > COnScreenKeyboardWindow::LARGEST_SIDE) {
        return;
    }
    // Row distance in pixels: a delta of 400 bytes is 100 pixels.
    const size_t rowPixels = delta == 0 ? width : delta / sizeof(uint32_t);
    // After a change of size the old rows no longer line up, so the picture starts again as plain
    // background and the partial drawing lands on that.
    if (gPictureWidth != place.Width || gPictureHeight != place.Height) {
        gPicture.assign(static_cast<size_t>(place.Width) * place.Height, COnScreenKeyboardWindow::KEYBOARD_BACKGROUND);
        gPictureWidth = place.Width;
        gPictureHeight = place.Height;
    }
    CLIP clip;
    if (ClipToPicture(static_cast<int64_t>(destX) - place.X, static_cast<int64_t>(destY) - place.Y, width, height,
                      place.Width, place.Height, clip)) {
        for (uint32_t row = 0; row < clip.Height; ++row) {
            const uint32_t* from = pixels + (srcY + clip.SkipY + row) * rowPixels + srcX + clip.SkipX;
            std::memcpy(&gPicture[(static_cast<size_t>(clip.PictureY) + row) * place.Width + clip.PictureX], from,
                        clip.Width * sizeof(uint32_t));
        }
    }
    ShowPicture();
}

void OskReadFromWindow(uint32_t* buffer, UINTN srcX, UINTN srcY, UINTN destX, UINTN destY, UINTN width, UINTN height,
                       UINTN delta)
{
    KEYBOARD_PLACE place;
    // Reads are answered from the held picture, never from the screen. Without a picture of the
    // current size the caller's buffer stays as it was, as do the pixels outside the overlap.
    if (gPicture.empty() || !ReadPlace(place) || place.Width != gPictureWidth || place.Height != gPictureHeight ||
        width > COnScreenKeyboardWindow::LARGEST_SIDE || height > COnScreenKeyboardWindow::LARGEST_SIDE ||
        destX > COnScreenKeyboardWindow::LARGEST_SIDE || destY > COnScreenKeyboardWindow::LARGEST_SIDE) {
        return;
    }
    const size_t rowPixels = delta == 0 ? width : delta / sizeof(uint32_t);
    CLIP clip;
    if (!ClipToPicture(static_cast<int64_t>(srcX) - place.X, static_cast<int64_t>(srcY) - place.Y, width, height,
                       place.Width, place.Height, clip)) {
        return;
    }
    for (uint32_t row = 0; row < clip.Height; ++row) {
        uint32_t* to = buffer + (destY + clip.SkipY + row) * rowPixels + destX + clip.SkipX;
        std::memcpy(to, &gPicture[(static_cast<size_t>(clip.PictureY) + row) * place.Width + clip.PictureX],
                    clip.Width * sizeof(uint32_t));
    }
}

EFI_STATUS EFIAPI OskBlt(EFI_GRAPHICS_OUTPUT_PROTOCOL*, EFI_GRAPHICS_OUTPUT_BLT_PIXEL* buffer,
                         EFI_GRAPHICS_OUTPUT_BLT_OPERATION operation, UINTN sourceX, UINTN sourceY, UINTN destinationX,
                         UINTN destinationY, UINTN width, UINTN height, UINTN delta)
{
    if (gOskWindow == nullptr || gOskWindow->GetKeyboardElement() == nullptr) {
        return EFI_NOT_FOUND;
    }
    if (delta != 0 && delta / sizeof(uint32_t) < sourceX + width) {
        return EFI_INVALID_PARAMETER;
    }
    auto* pixels = reinterpret_cast<uint32_t*>(buffer);
    if (operation == EfiBltVideoToBltBuffer && pixels != nullptr) {
        OskReadFromWindow(pixels, sourceX, sourceY, destinationX, destinationY, width, height, delta);
    } else if (operation == EfiBltBufferToVideo) {
        CElement* content = gOskWindow->GetKeyboardElement();
        // A drawing without a buffer hides the keyboard's content; the next drawing with one makes
        // it visible again.
        if (pixels == nullptr) {
            content->SetVisible(false);
        } else {
            if (!content->IsVisible()) {
                content->SetVisible(true);
            }
            OskDrawToWindow(pixels, sourceX, sourceY, destinationX, destinationY, width, height, delta);
        }
    }
    // Other operations, such as a fill, draw nothing and still report success to the driver.
    return EFI_SUCCESS;
}

// What the window asks of the keyboard, answered through the driver's protocol.
class CKeyboardSource final : public IScreenKeyboard {
public:
    bool GetPosition(int32_t& x, int32_t& y) override
    {
        return gOskProtocol != nullptr && !EFI_ERROR(gOskProtocol->GetPosition(gOskProtocol, 0, &y, &x));
    }
    bool GetSize(uint32_t& width, uint32_t& height) override
    {
        return gOskProtocol != nullptr && !EFI_ERROR(gOskProtocol->GetSize(gOskProtocol, &width, &height));
    }
    // The driver takes the vertical position first, as in GetPosition.
    void SetPosition(int32_t x, int32_t y) override
    {
        if (gOskProtocol != nullptr) {
            (void)gOskProtocol->SetPosition(gOskProtocol, 0, y, x);
        }
    }
    bool Draw(std::span<uint32_t> pixels, uint32_t width, uint32_t height) override
    {
        if (pixels.size() < static_cast<size_t>(width) * height) {
            return false;
        }
        // The held picture serves only a request of exactly its size; otherwise the driver draws
        // even while the flag is set.
        if (gShowHeldPicture && width == gPictureWidth && height == gPictureHeight) {
            std::copy(gPicture.begin(), gPicture.end(), pixels.begin());
            return true;
        }
        if (gOskProtocol == nullptr || EFI_ERROR(gOskProtocol->Draw(gOskProtocol, pixels.data()))) {
            return false;
        }
        // Keeps a copy of the full drawing as the base for later partial drawings and reads.
        gPicture.assign(pixels.begin(), pixels.begin() + static_cast<ptrdiff_t>(width) * height);
        gPictureWidth = width;
        gPictureHeight = height;
        return true;
    }
};
CKeyboardSource gKeyboardSource;

// The driver is hidden and stopped while its output is still registered; then the output is
// withdrawn and the pointer cleared. Calling it again does nothing.
void ReleaseProtocol()
{
    if (gOskProtocol == nullptr) {
        return;
    }
    (void)gOskProtocol->Hide(gOskProtocol);
    (void)gOskProtocol->Stop(gOskProtocol);
    (void)gOskProtocol->SetGraphicsOutput(gOskProtocol, nullptr, 0);
    gOskProtocol = nullptr;
}

bool InitKeyboardService()
{
    return !EFI_ERROR(InitOnScreenKeyboard());
}

bool IsKeyboardVisible()
{
    return gOskProtocol != nullptr && gOskProtocol->Visible != 0;
}

void RaiseKeyboard()
{
    if (gOskWindowElement != nullptr) {
        gOskWindowElement->BringToFront();
        // The cursor is raised after the keyboard, or the keyboard would cover it.
        if (CElement* cursor = GetCompositor().GetCursorElement(); cursor != nullptr) {
            cursor->BringToFront();
        }
    }
}

void SetKeyboardLayout(uint32_t layout)
{
    if (gOskProtocol != nullptr) {
        (void)gOskProtocol->SetMode(gOskProtocol, layout);
    }
}

bool IsOverKeyboard(int32_t x, int32_t y)
{
    return PointOnKeyboard(x, y);
}

} // namespace

// Finding the driver and creating the window are separate steps, each skipped when already done,
// so repeated calls are cheap and a call after a failure resumes with what is missing.
EFI_STATUS InitOnScreenKeyboard()
{
    if (gOskProtocol == nullptr) {
        if (gBS == nullptr) {
            return EFI_NOT_READY;
        }
        void* found = nullptr;
        const EFI_STATUS status = gBS->LocateProtocol(&ON_SCREEN_KEYBOARD_PROTOCOL_GUID, nullptr, &found);
        if (EFI_ERROR(status)) {
            return status;
        }
        if (found == nullptr) {
            return EFI_NOT_FOUND;
        }
        gOskProtocol = static_cast<ON_SCREEN_KEYBOARD_PROTOCOL*>(found);
        EFI_GRAPHICS_OUTPUT_PROTOCOL* real = RealGraphics();
        // The proxy shares the real output's Mode, so the driver sees the true screen size while
        // its drawings go to OskBlt.
        gGraphicsProxy = {OskQueryMode, OskSetMode, OskBlt, real != nullptr ? real->Mode : nullptr};
        const CGuiPointerDevice* device = GetPointerDevice(GetEventContext());
        gRealPointer = device != nullptr ? device->Protocol() : nullptr;
        if (gRealPointer != nullptr) {
            // The whole device is copied first, then two functions are replaced, so the remaining
            // members stay those of the real pointer. With no pointer device the driver is given
            // null.
            gPointerProxy = *gRealPointer;
            gPointerProxy.GetPosition = OskPointerGetState;
            gPointerProxy.GetStateCode = OskPointerGetButtons;
        }
        (void)gOskProtocol->SetPointer(gOskProtocol, gRealPointer != nullptr ? &gPointerProxy : nullptr);
        (void)gOskProtocol->SetGraphicsOutput(gOskProtocol, &gGraphicsProxy, 1);
        (void)gOskProtocol->Start(gOskProtocol);
    }
    if (gOskWindow != nullptr) {
        return EFI_SUCCESS;
    }
    CElement* screen = GetCompositor().GetScreenElement();
    gOskWindow = screen != nullptr ? COnScreenKeyboardWindow::Create(screen, &gKeyboardSource) : nullptr;
    gOskWindowElement = gOskWindow != nullptr ? gOskWindow->GetElement() : nullptr;
    // Without a window the driver has nowhere to draw, so it is released again and the next call
    // starts from the beginning.
    if (gOskWindowElement == nullptr) {
        gOskWindow = nullptr;
        ReleaseProtocol();
        return EFI_NOT_FOUND;
    }
    // The window lives with its element in the tree; the cursor stays above it.
    gOskWindowElement->SetVisible(false);
    if (CElement* cursor = GetCompositor().GetCursorElement(); cursor != nullptr) {
        cursor->BringToFront();
    }
    return EFI_SUCCESS;
}

// Does not initialize anything: without an earlier successful InitOnScreenKeyboard it returns
// silently.
void ShowOnScreenKeyboard()
{
    if (gOskProtocol == nullptr || gOskWindow == nullptr) {
        return;
    }
    (void)gOskProtocol->Show(gOskProtocol);
    gOskWindowElement->SetVisible(true);
    // The held-picture flag is clear here, so this resize fetches a fresh drawing from the driver.
    gOskWindow->Resize(true);
}

EFI_STATUS ToggleOnScreenKeyboard()
{
    const EFI_STATUS status = InitOnScreenKeyboard();
    if (EFI_ERROR(status)) {
        return status;
    }
    // The driver's own Visible field decides the direction, so the toggle also closes a keyboard
    // that something else opened.
    if (gOskProtocol->Visible == 0) {
        ShowOnScreenKeyboard();
        RaiseKeyboard();
        gOskShownByToggle = true;
    } else {
        (void)gOskProtocol->Hide(gOskProtocol);
        gOskWindowElement->SetVisible(false);
        gOskWindowElement->SendToBack();
        gOskShownByToggle = false;
    }
    return EFI_SUCCESS;
}

void HideOnScreenKeyboard()
{
    // A keyboard opened by the toggle stays up when an edit box lets go; only one marked as shown
    // for an edit is hidden. The mode call further down is made in both cases.
    if (gOskShownByEdit && gOskProtocol != nullptr) {
        (void)gOskProtocol->Hide(gOskProtocol);
        if (gOskWindowElement != nullptr) {
            gOskWindowElement->SetVisible(false);
            gOskWindowElement->SendToBack();
        }
    }
    gOskShownByEdit = false;
    if (gOskProtocol != nullptr) {
        (void)gOskProtocol->SetMode(gOskProtocol, ON_SCREEN_KEYBOARD_RELEASED);
    }
}

// More than a test: it also connects the driver to the pointer proxy while the point is on the
// keyboard and disconnects it otherwise, so the driver's pointer follows the last point asked
// about.
bool IsPointInOnScreenKeyboard(INT32 x, INT32 y)
{
    if (gOskProtocol == nullptr) {
        return false;
    }
    const bool inside = PointOnKeyboard(x, y);
    (void)gOskProtocol->SetPointer(gOskProtocol, inside && gRealPointer != nullptr ? &gPointerProxy : nullptr);
    return inside;
}

// The window may already be gone with the page tree: it is forgotten before the driver is told.
void EndOnScreenKeyboard()
{
    gOskWindow = nullptr;
    gOskWindowElement = nullptr;
    ReleaseProtocol();
    gRealPointer = nullptr;
    gPicture.clear();
    gPictureWidth = 0;
    gPictureHeight = 0;
    gOskShownByToggle = false;
    gOskShownByEdit = false;
}

// Starts from the services already set and replaces just the keyboard members, so that the others
// survive the SetWidgetServices call.
void RegisterOnScreenKeyboardBridge()
{
    WIDGET_SERVICES services = GetWidgetServices();
    services.InitKeyboard = InitKeyboardService;
    services.IsKeyboardVisible = IsKeyboardVisible;
    services.ShowKeyboard = ShowOnScreenKeyboard;
    services.RaiseKeyboard = RaiseKeyboard;
    services.SetKeyboardLayout = SetKeyboardLayout;
    services.HideKeyboard = HideOnScreenKeyboard;
    services.IsOverKeyboard = IsOverKeyboard;
    SetWidgetServices(services);
    SetPointerFilter(IsPointInOnScreenKeyboard);
}
