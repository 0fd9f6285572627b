// The compositor: owns the screen bitmap that the element tree is painted into, collects the dirty
// rectangles that elements report, and at the event loop's request runs the layout and paint passes
// and copies the painted rectangles to the frame buffer. Also the offscreen surfaces that serve as
// element caches, and the box blur of popup backdrops.
#pragma once

#include <cstdint>
#include <memory>

#include "gui/canvas/canvas.h"
#include "gui/framework/element.h"
#include "uefi/protocols/graphics_output.h"

class COffscreenSurface {
public:
    // A surface without pixels (allocation failed) draws nothing.
    COffscreenSurface(int32_t width, int32_t height);
    CCanvas* Canvas() { return m_canvas.get(); }
    CBitmap* Bitmap() { return m_bitmap.get(); }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }

private:
    std::unique_ptr<CBitmap> m_bitmap;
    std::unique_ptr<CCanvas> m_canvas;
    int32_t m_width;
    int32_t m_height;
};

struct SCREEN_SURFACE {
    EFI_GRAPHICS_OUTPUT_PROTOCOL* GraphicsOutput = nullptr;
    UINT32 HorizontalResolution = 0;
    UINT32 VerticalResolution = 0;
    std::unique_ptr<uint32_t[]> Capture;
    UINT32 CaptureWidth = 0;
    UINT32 CaptureHeight = 0;
};

SCREEN_SURFACE& GetScreenSurface();
void CaptureScreen(SCREEN_SURFACE& surface);
void RestoreScreen(SCREEN_SURFACE& surface);
void FlushRectangles(SCREEN_SURFACE& surface, int32_t count, const RECT_F* rectangles, const uint32_t* pixels);

// In-place blur of a width x height pixel buffer with a 21-pixel window (the radius is fixed at 10);
// the result is opaque.
void BoxBlur(uint32_t* pixels, int32_t radius, int32_t width, int32_t height);

class CCompositor : private IElementForgetter {
public:
    static constexpr int32_t MAX_DIRTY_RECTANGLES = 40;

    // Sets up the screen bitmap for a screen of this size (cleared to 0) and forgets any earlier tree.
    bool Start(int32_t width, int32_t height);
    void Stop();

    void RequestLayout(CElement* element);
    void InvalidateElement(CElement* element);
    // Runs the layout (kind 1) or paint (kind 2) pass.
    void OnEvent(uint32_t kind);

    CElement* GetScreenElement() const { return m_screenElement; }
    void SetScreenElement(CElement* element) { m_screenElement = element; }
    CElement* GetCursorElement() const { return m_cursorElement; }
    void SetCursorElement(CElement* element) { m_cursorElement = element; }
    CElement* GetTooltipElement() const { return m_tooltipElement; }
    void SetTooltipElement(CElement* element) { m_tooltipElement = element; }
    CElement* GetCurrentPageElement() const { return m_currentPageElement; }
    void SetCurrentPageElement(CElement* element) { m_currentPageElement = element; }
    CBitmap* GetScreenBitmap() { return m_screenBitmap.get(); }
    const RECT_F& GetScreenRectangle() const { return m_screenRectangle; }
    int32_t DirtyCount() const { return m_dirtyCount; }
    const RECT_F& DirtyRectangle(int32_t i) const { return m_dirty[i]; }

    CCompositor();

private:
    void ForgetElement(CElement* element) override;
    void AddDirtyRectangle(RECT_F r);

    bool m_repaintRequested = false;
    bool m_layoutRequested = false;
    CElement* m_screenElement = nullptr;
    CElement* m_cursorElement = nullptr;
    CElement* m_tooltipElement = nullptr;
    CElement* m_currentPageElement = nullptr;
    std::unique_ptr<CBitmap> m_screenBitmap;
    std::unique_ptr<CCanvas> m_canvas;
    int32_t m_dirtyCount = 0;
    RECT_F m_dirty[MAX_DIRTY_RECTANGLES];
    RECT_F m_screenRectangle;
};

CCompositor& GetCompositor();
