#include "gui/framework/compositor.h"

#include <cmath>
#include <new>
#include <vector>

#include "efi_globals.h"
#include "gui/framework/event_context.h"

namespace {

constexpr int32_t BOX_BLUR_RADIUS = 10;
constexpr int32_t BOX_BLUR_WINDOW = 2 * BOX_BLUR_RADIUS + 1;
constexpr double DEGREES_TO_RADIANS = 3.14159265358979323846 / 180.0;

// The compositor listens to the event context for its layout and paint passes.
class CCompositorListener : public IEventListener {
public:
    void OnEvent(uint32_t kind, uint32_t) override { GetCompositor().OnEvent(kind); }
};
CCompositorListener gCompositorListener;

// Bounding box of the rectangle rotated about a point, truncated and grown by one pixel.
RECT_F RotatedBounds(const RECT_F& r, int32_t degrees, float pivotX, float pivotY)
{
    const double angle = degrees * DEGREES_TO_RADIANS;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double xs[4] = {r.Left, r.Right, r.Right, r.Left};
    const double ys[4] = {r.Top, r.Top, r.Bottom, r.Bottom};
    double minX = 1e30;
    double minY = 1e30;
    double maxX = -1e30;
    double maxY = -1e30;
    for (int i = 0; i < 4; ++i) {
        const double dx = xs[i] - pivotX;
        const double dy = ys[i] - pivotY;
        const double x = pivotX + dx * c - dy * s;
        const double y = pivotY + dx * s + dy * c;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    return RECT_F{std::trunc(static_cast<float>(minX)), std::trunc(static_cast<float>(minY)),
                  std::trunc(static_cast<float>(maxX)), std::trunc(static_cast<float>(maxY))}
        .Outset(1);
}

} // namespace

COffscreenSurface::COffscreenSurface(int32_t width, int32_t height)
    : m_bitmap(CBitmap::Create(width, height)), m_width(width), m_height(height)
{
    if (m_bitmap) {
        m_canvas.reset(new (std::nothrow) CCanvas(*m_bitmap));
    }
}

SCREEN_SURFACE& GetScreenSurface()
{
    static SCREEN_SURFACE surface;
    return surface;
}

void CaptureScreen(SCREEN_SURFACE& surface)
{
    surface.Capture.reset();
    EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = surface.GraphicsOutput;
    if (gop == nullptr || gop->Mode == nullptr || gop->Mode->Info == nullptr) {
        return;
    }
    const UINT32 width = gop->Mode->Info->HorizontalResolution;
    const UINT32 height = gop->Mode->Info->VerticalResolution;
    surface.Capture.reset(new (std::nothrow) uint32_t[static_cast<size_t>(width) * height]);
    if (!surface.Capture) {
        return;
    }
    surface.CaptureWidth = width;
    surface.CaptureHeight = height;
    // A failed capture leaves whatever the buffer held; the restore is best effort by design.
    (void)gop->Blt(gop, reinterpret_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL*>(surface.Capture.get()), EfiBltVideoToBltBuffer,
                   0, 0, 0, 0, width, height, width * sizeof(uint32_t));
}

void RestoreScreen(SCREEN_SURFACE& surface)
{
    EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = surface.GraphicsOutput;
    if (!surface.Capture || gop == nullptr) {
        return;
    }
    (void)gop->Blt(gop, reinterpret_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL*>(surface.Capture.get()), EfiBltBufferToVideo, 0,
                   0, 0, 0, surface.CaptureWidth, surface.CaptureHeight, surface.CaptureWidth * sizeof(uint32_t));
}

void FlushRectangles(SCREEN_SURFACE& surface, int32_t count, const RECT_F* rectangles, const uint32_t* pixels)
{
    EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = surface.GraphicsOutput;
    if (gop == nullptr || pixels == nullptr) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const RECT_F& r = rectangles[i];
        const auto left = static_cast<UINTN>(r.Left);
        const auto top = static_cast<UINTN>(r.Top);
        const auto width = static_cast<UINTN>(r.Right - r.Left);
        const auto height = static_cast<UINTN>(r.Bottom - r.Top);
        if (r.IsEmpty() || width == 0 || height == 0) {
            continue;
        }
        (void)gop->Blt(gop, reinterpret_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL*>(const_cast<uint32_t*>(pixels)),
                       EfiBltBufferToVideo, left, top, left, top, width, height,
                       static_cast<UINTN>(surface.HorizontalResolution) * sizeof(uint32_t));
    }
}

void BoxBlur(uint32_t* pixels, int32_t, int32_t width, int32_t height)
{
    if (pixels == nullptr || width <= 0 || height <= 0) {
        return;
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint8_t> planes[3];
    for (auto& plane : planes) {
        plane.resize(count);
    }
    const int shifts[3] = {16, 8, 0};
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int c = 0; c < 3; ++c) {
            int32_t sum = 0;
            for (int32_t k = -BOX_BLUR_RADIUS; k <= BOX_BLUR_RADIUS; ++k) {
                sum += static_cast<int32_t>((row[std::clamp(k, 0, width - 1)] >> shifts[c]) & CHANNEL_MAX);
            }
            for (int32_t x = 0; x < width; ++x) {
                planes[c][static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                    static_cast<uint8_t>(sum / BOX_BLUR_WINDOW);
                sum += static_cast<int32_t>((row[std::min(x + BOX_BLUR_RADIUS + 1, width - 1)] >> shifts[c]) &
                                            CHANNEL_MAX);
                sum -= static_cast<int32_t>((row[std::max(x - BOX_BLUR_RADIUS, 0)] >> shifts[c]) & CHANNEL_MAX);
            }
        }
    }
    for (int32_t x = 0; x < width; ++x) {
        int32_t sums[3] = {};
        auto at = [&](int c, int32_t y) {
            return static_cast<int32_t>(
                planes[c][static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
        };
        for (int c = 0; c < 3; ++c) {
            for (int32_t k = -BOX_BLUR_RADIUS; k <= BOX_BLUR_RADIUS; ++k) {
                sums[c] += at(c, std::clamp(k, 0, height - 1));
            }
        }
        for (int32_t y = 0; y < height; ++y) {
            uint32_t out[3];
            for (int c = 0; c < 3; ++c) {
                out[c] = static_cast<uint32_t>(sums[c] / BOX_BLUR_WINDOW);
                sums[c] += at(c, std::min(y + BOX_BLUR_RADIUS + 1, height - 1));
                sums[c] -= at(c, std::max(y - BOX_BLUR_RADIUS, 0));
            }
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                MakeArgb(CHANNEL_MAX, out[0], out[1], out[2]);
        }
    }
}

CCompositor::CCompositor()
{
    RegisterElementForgetter(this);
}

CCompositor& GetCompositor()
{
    static CCompositor compositor;
    return compositor;
}

bool CCompositor::Start(int32_t width, int32_t height)
{
    m_screenBitmap = CBitmap::Create(width, height);
    m_canvas.reset();
    if (!m_screenBitmap) {
        return false;
    }
    m_canvas.reset(new (std::nothrow) CCanvas(*m_screenBitmap));
    m_screenRectangle = {0, 0, static_cast<float>(width), static_cast<float>(height)};
    m_dirtyCount = 0;
    m_repaintRequested = false;
    m_layoutRequested = false;
    GUI_EVENT_CONTEXT& context = GetEventContext();
    RemoveEventListener(context, &gCompositorListener);
    return m_canvas != nullptr && AddEventListener(context, &gCompositorListener, LISTENER_LAYOUT, 0) != NO_SLOT &&
           AddEventListener(context, &gCompositorListener, LISTENER_PAINT, 0) != NO_SLOT;
}

void CCompositor::Stop()
{
    RemoveEventListener(GetEventContext(), &gCompositorListener);
    m_screenElement = nullptr;
    m_cursorElement = nullptr;
    m_tooltipElement = nullptr;
    m_currentPageElement = nullptr;
    m_canvas.reset();
    m_screenBitmap.reset();
    m_dirtyCount = 0;
}

void CCompositor::ForgetElement(CElement* element)
{
    for (CElement** slot : {&m_screenElement, &m_cursorElement, &m_tooltipElement, &m_currentPageElement}) {
        if (*slot == element) {
            *slot = nullptr;
        }
    }
}

void CCompositor::RequestLayout(CElement* element)
{
    element->MarkForLayout();
    if (!m_layoutRequested) {
        GetEventContext().LayoutRequest = true;
        m_layoutRequested = true;
    }
}

void CCompositor::AddDirtyRectangle(RECT_F r)
{
    // Merge until no entry overlaps the grown rectangle, so every pixel is painted once per pass.
    for (bool merged = true; merged;) {
        merged = false;
        for (int32_t i = 0; i < m_dirtyCount; ++i) {
            if (m_dirty[i].Intersects(r)) {
                r = r.UnitedWith(m_dirty[i]).IntersectedWith(m_screenRectangle);
                m_dirty[i] = {};
                merged = true;
            }
        }
    }
    for (int32_t i = 0; i < m_dirtyCount; ++i) {
        if (m_dirty[i].IsEmpty()) {
            m_dirty[i] = r;
            return;
        }
    }
    if (m_dirtyCount == MAX_DIRTY_RECTANGLES) {
        m_dirty[0] = m_screenRectangle;
        m_dirtyCount = 1;
        return;
    }
    m_dirty[m_dirtyCount++] = r;
}

void CCompositor::InvalidateElement(CElement* element)
{
    if (m_screenElement == nullptr || element == nullptr) {
        return;
    }
    RECT_F r = element->GetBounds();
    if (element->GetShadowExtentSwitch()) {
        r = r.Outset(static_cast<float>(element->GetShadowExtent()));
    }
    if (element->GetRotation() != 0) {
        r = r.UnitedWith(RotatedBounds(r, element->GetRotation(),
                                       static_cast<float>(element->GetScreenX() + element->GetPivotX()),
                                       static_cast<float>(element->GetScreenY() + element->GetPivotY())));
    }
    if (!r.Intersects(m_screenRectangle)) {
        return;
    }
    AddDirtyRectangle(r.IntersectedWith(m_screenRectangle));
    if (!m_repaintRequested) {
        GetEventContext().RepaintRequest = true;
        m_repaintRequested = true;
    }
}

void CCompositor::OnEvent(uint32_t kind)
{
    if (m_screenElement == nullptr || !m_canvas) {
        return;
    }
    if (kind == LISTENER_LAYOUT) {
        m_layoutRequested = false;
        m_screenElement->Layout();
    } else if (kind == LISTENER_PAINT) {
        m_repaintRequested = false;
        // Rectangles invalidated while painting belong to the next pass.
        RECT_F rectangles[MAX_DIRTY_RECTANGLES];
        const int32_t count = m_dirtyCount;
        std::copy(m_dirty, m_dirty + count, rectangles);
        m_dirtyCount = 0;
        CElementRef screen(m_screenElement);
        for (int32_t i = 0; i < count; ++i) {
            if (!rectangles[i].IsEmpty()) {
                CCanvasSaver saver(*m_canvas);
                m_canvas->ClipRect(rectangles[i]);
                m_canvas->Erase(0);
            }
        }
        screen->Paint(*m_canvas, count, rectangles, m_screenRectangle, 0, 0);
        FlushRectangles(GetScreenSurface(), count, rectangles, m_screenBitmap->Pixels());
    }
}
