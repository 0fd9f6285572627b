// How an element turns into pixels: the layout pass that redraws its own content into its cache, the
// paint pass that composites caches inside the dirty rectangles, flattened snapshots, culling, hit
// testing, alignment and auto-size.
#include <cmath>

#include "gui/framework/compositor.h"
#include "gui/framework/element.h"
#include "gui/framework/widget.h"

namespace {

constexpr int32_t BACKDROP_BLUR_RADIUS = 10;

RECT_F Truncated(const RECT_F& r)
{
    return {std::trunc(r.Left), std::trunc(r.Top), std::trunc(r.Right), std::trunc(r.Bottom)};
}

RECT_I ToIntRect(const RECT_F& r)
{
    return {static_cast<int32_t>(r.Left), static_cast<int32_t>(r.Top), static_cast<int32_t>(r.Right),
            static_cast<int32_t>(r.Bottom)};
}

} // namespace

bool CElement::IsCulled()
{
    if (!m_visible) {
        DropCache();
        return true;
    }
    const CElement* screen = GetCompositor().GetScreenElement();
    if (screen == nullptr) {
        return false;
    }
    const bool culled = (m_screenX < 0 && m_screenX + m_width < 0) || screen->m_width < m_screenX ||
                        (m_screenY < 0 && m_screenY + m_height < 0) || screen->m_height < m_screenY;
    if (culled) {
        DropCache();
    }
    return culled;
}

void CElement::DropCache()
{
    m_needsRedraw = true;
    m_cache.reset();
    for (CElement* c = m_firstChild; c != nullptr; c = c->m_nextSibling) {
        c->DropCache();
    }
}

uint32_t* CElement::EnsureCachePixels()
{
    m_cached = true;
    if (!m_cache && m_width > 0 && m_height > 0) {
        m_cache.reset(new (std::nothrow) COffscreenSurface(m_width, m_height));
    }
    return m_cache && m_cache->Bitmap() != nullptr ? m_cache->Bitmap()->Pixels() : nullptr;
}

void CElement::Layout()
{
    if (IsCulled()) {
        return;
    }
    CElementRef keep(this);
    if (m_needsRedraw && m_cached && m_width > 0 && m_height > 0) {
        if (!m_cache) {
            m_cache.reset(new (std::nothrow) COffscreenSurface(m_width, m_height));
        }
        CCanvas* canvas = m_cache ? m_cache->Canvas() : nullptr;
        if (canvas != nullptr) {
            m_cache->Bitmap()->SetOpaque(m_opaqueCache);
            if (!m_keepCacheContents) {
                canvas->Erase(0);
            }
            CCanvasSaver saver(*canvas);
            if (m_scale != 1.0F) {
                canvas->Scale(m_scale, m_scale);
            }
            if (m_backgroundColour != 0) {
                PAINT paint;
                paint.Colour = m_backgroundColour;
                canvas->DrawPaint(paint);
            }
            if (m_drawImage && m_image != nullptr) {
                canvas->DrawBitmapRect(*m_image, m_image->Bounds(),
                                       {0, 0, static_cast<float>(m_width), static_cast<float>(m_height)});
            }
            if (m_delegate != nullptr) {
                CRef<CWidget> widget(m_delegate);
                widget->Draw(*canvas);
            }
        }
        Invalidate();
        m_needsRedraw = false;
        for (CElement* e = this; e != nullptr; e = e->m_parent) {
            if (e->m_flattenSubtree) {
                e->m_snapshotValid = false;
            }
        }
    }
    for (CElementRef c(m_firstChild); c; c = c->m_nextSibling) {
        c->Layout();
        if (c->m_parent != this) {
            break;
        }
    }
}

void CElement::PaintSnapshot(CCanvas& canvas, int32_t count, const RECT_F* rectangles, const RECT_F& bounds)
{
    if (!m_snapshotValid) {
        m_snapshot = CBitmap::Create(m_width, m_height);
        if (!m_snapshot) {
            return;
        }
        CCanvas snapshotCanvas(*m_snapshot);
        if (m_cache && m_cache->Bitmap() != nullptr) {
            snapshotCanvas.DrawBitmap(*m_cache->Bitmap(), 0, 0);
        }
        RECT_F own = GetBounds();
        for (CElement* c = m_firstChild; c != nullptr; c = c->m_nextSibling) {
            RECT_F one = own;
            c->Paint(snapshotCanvas, 1, &one, own, m_screenX, m_screenY);
        }
        m_snapshotValid = true;
    }
    const uint32_t alpha = GetEffectiveAlpha();
    for (int32_t i = 0; i < count; ++i) {
        const RECT_F& r = rectangles[i];
        if (r.Width() <= 0 || !r.Intersects(bounds)) {
            continue;
        }
        const RECT_F area = r.IntersectedWith(bounds);
        const RECT_I source =
            ToIntRect(Truncated(area.Translated(static_cast<float>(-m_screenX), static_cast<float>(-m_screenY))));
        PAINT paint;
        paint.Colour = alpha << ALPHA_SHIFT;
        canvas.DrawBitmapRect(*m_snapshot, source, area, alpha == CHANNEL_MAX ? nullptr : &paint);
    }
}

void CElement::PaintCacheSections(CCanvas& canvas, int32_t count, const RECT_F* rectangles, const RECT_F& bounds,
                                  int32_t offsetX, int32_t offsetY)
{
    CBitmap* bitmap = m_cache->Bitmap();
    if (bitmap == nullptr) {
        return;
    }
    const uint32_t alpha = GetEffectiveAlpha();
    for (int32_t i = 0; i < count; ++i) {
        const RECT_F& r = rectangles[i];
        if (r.Width() <= 0 || !r.Intersects(bounds)) {
            continue;
        }
        const RECT_F area = r.IntersectedWith(bounds);
        const RECT_I source =
            ToIntRect(Truncated(area.Translated(static_cast<float>(-m_screenX), static_cast<float>(-m_screenY))));
        const RECT_F destination = area.Translated(static_cast<float>(-offsetX), static_cast<float>(-offsetY));
        if (alpha == CHANNEL_MAX && !m_colourFilter) {
            canvas.DrawBitmapRect(*bitmap, source, destination);
            continue;
        }
        PAINT paint;
        paint.Colour = alpha << ALPHA_SHIFT;
        if (m_colourFilter) {
            paint.ColourMatrix = m_colourMatrix;
        }
        canvas.DrawBitmapRect(*bitmap, source, destination, &paint);
    }
}

void CElement::Paint(CCanvas& canvas, int32_t count, RECT_F* rectangles, const RECT_F& clip, int32_t offsetX,
                     int32_t offsetY)
{
    if (!m_visible) {
        return;
    }
    CCompositor& compositor = GetCompositor();
    if (m_blurBackdrop && compositor.GetScreenBitmap() != nullptr && count > 0) {
        CBitmap* screen = compositor.GetScreenBitmap();
        BoxBlur(screen->Pixels(), BACKDROP_BLUR_RADIUS, screen->Width(), screen->Height());
        rectangles[0] = compositor.GetScreenRectangle();
        count = 1;
    }
    const RECT_F own = GetBounds();
    if (!own.Intersects(clip)) {
        return;
    }
    const RECT_F bounds = own.IntersectedWith(clip);
    CCanvasSaver saver(canvas);
    if (m_clip) {
        canvas.ClipRect(bounds.Translated(static_cast<float>(-offsetX), static_cast<float>(-offsetY)));
    }
    if (m_rotation != 0) {
        canvas.Rotate(static_cast<float>(m_rotation), static_cast<float>(m_pivotX + m_screenX - offsetX),
                      static_cast<float>(m_pivotY + m_screenY - offsetY));
    }
    if (m_flattenSubtree) {
        PaintSnapshot(canvas, count, rectangles, bounds);
        return;
    }
    if (m_cache) {
        PaintCacheSections(canvas, count, rectangles, bounds, offsetX, offsetY);
    }
    // Children paint inside this element's clip when it clips.
    const RECT_F childClip = m_clip ? bounds : clip;
    for (CElement* c = m_firstChild; c != nullptr; c = c->m_nextSibling) {
        c->Paint(canvas, count, rectangles, childClip, offsetX, offsetY);
    }
}

CElement* CElement::HitTest(int32_t x, int32_t y, bool pointerOnly)
{
    if (!m_visible) {
        return nullptr;
    }
    if (!(m_clip && !ContainsPoint(x, y))) {
        for (CElement* c = m_lastChild; c != nullptr; c = c->m_previousSibling) {
            CElement* hit = c->HitTest(x, y, pointerOnly);
            if (hit != nullptr && (!pointerOnly || hit->m_acceptsPointer)) {
                return hit;
            }
        }
    }
    return ContainsPoint(x, y) ? this : nullptr;
}

void CElement::Realign()
{
    if (m_parent != nullptr) {
        switch (m_horizontalAlign) {
        case ALIGN_START:
            SetX(m_horizontalMargin);
            break;
        case ALIGN_CENTRE:
            SetX((m_parent->m_width - m_width) / 2);
            break;
        case ALIGN_END:
            SetX(m_parent->m_width - m_horizontalMargin - m_width);
            break;
        default:
            break;
        }
        switch (m_verticalAlign) {
        case ALIGN_START:
            SetY(m_verticalMargin);
            break;
        case ALIGN_CENTRE:
            SetY((m_parent->m_height - m_height) / 2);
            break;
        case ALIGN_END:
            SetY(m_parent->m_height - m_verticalMargin - m_height);
            break;
        default:
            break;
        }
    }
    for (CElement* c = m_firstChild; c != nullptr; c = c->m_nextSibling) {
        c->Realign();
    }
}

void CElement::AutoSizeToChildren()
{
    if (!m_autoSizeBoth && !m_autoSizeWidthOnly && !m_autoSizeHeightOnly) {
        return;
    }
    int32_t right = 0;
    int32_t bottom = 0;
    for (CElement* c = m_firstChild; c != nullptr; c = c->m_nextSibling) {
        if (c->m_visible) {
            right = std::max(right, c->m_x + c->m_width);
            bottom = std::max(bottom, c->m_y + c->m_height);
        }
    }
    if (right != m_width && (m_autoSizeBoth || m_autoSizeWidthOnly)) {
        SetWidth(m_autoSizeExtra1 + m_autoSizeExtra2 + right);
    }
    if (bottom != m_height && (m_autoSizeBoth || m_autoSizeHeightOnly)) {
        SetHeight(bottom);
    }
}

void CElement::KeepInsideClipAncestor()
{
    const CElement* ancestor = GetClipAncestor();
    if (ancestor == nullptr) {
        return;
    }
    const RECT_F a = ancestor->GetBounds();
    const RECT_F e = GetBounds();
    if (e.Left >= a.Left && e.Right <= a.Right && e.Top >= a.Top && e.Bottom <= a.Bottom) {
        return;
    }
    const float dx = e.Left < a.Left ? a.Left - e.Left : (e.Right > a.Right ? a.Right - e.Right : 0);
    const float dy = e.Top < a.Top ? a.Top - e.Top : (e.Bottom > a.Bottom ? a.Bottom - e.Bottom : 0);
    SetX(m_x + static_cast<int32_t>(dx));
    SetY(m_y + static_cast<int32_t>(dy));
}
