// The canvas: drawing into a CBitmap through a transform and a rectangular clip, both saved and restored
// by scope. Shapes, paths and transformed bitmaps are anti-aliased by AGG; unscaled fills, copies and
// blends take the SSE2 loops; text comes from the glyph cache.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "gui/canvas/bitmap.h"
#include "gui/canvas/geometry.h"
#include "gui/canvas/paint.h"
#include "gui/canvas/path.h"

// Row-major 2 x 3 affine transform: x' = Sx * x + Kx * y + Tx, y' = Ky * x + Sy * y + Ty.
struct TRANSFORM {
    double Sx = 1;
    double Ky = 0;
    double Kx = 0;
    double Sy = 1;
    double Tx = 0;
    double Ty = 0;

    bool IsTranslation() const { return Sx == 1 && Sy == 1 && Kx == 0 && Ky == 0; }
    bool IsAxisAligned() const { return Kx == 0 && Ky == 0; }
};

class CCanvas {
public:
    explicit CCanvas(CBitmap& target);

    CBitmap& Target() { return m_target; }

    void Save();
    void Restore();
    void Translate(float dx, float dy);
    void Scale(float sx, float sy);
    void Rotate(float degrees, float pivotX, float pivotY);
    // Intersects the clip with the rectangle (its device bounding box when the transform rotates).
    void ClipRect(const RECT_F& rect);
    const TRANSFORM& Transform() const { return m_state.Matrix; }
    RECT_I DeviceClip() const { return m_state.Clip; }

    // Replaces every pixel of the clip, blending nothing.
    void Erase(ARGB colour);
    void DrawPaint(const PAINT& paint);
    void DrawRect(const RECT_F& rect, const PAINT& paint);
    void DrawRoundRect(const RECT_F& rect, float rx, float ry, const PAINT& paint);
    void DrawCircle(float cx, float cy, float radius, const PAINT& paint);
    void DrawLine(float x0, float y0, float x1, float y1, const PAINT& paint);
    void DrawPath(const CPath& path, const PAINT& paint);

    // Draws the whole bitmap with its top-left corner at (x, y); the paint (may be NULL) gives alpha and a
    // colour matrix.
    void DrawBitmap(const CBitmap& bitmap, float x, float y, const PAINT* paint = nullptr);
    void DrawBitmapRect(const CBitmap& bitmap, const RECT_I& source, const RECT_F& destination,
                        const PAINT* paint = nullptr);

    // Draws UTF-16 text with its baseline at y; x is the left, centre or right end by the paint's alignment.
    void DrawText(std::u16string_view text, float x, float y, const PAINT& paint);

private:
    struct STATE {
        TRANSFORM Matrix;
        RECT_I Clip;
    };

    void FillPath(const CPath& path, const PAINT& paint);
    bool TryFillRectFast(const RECT_F& rect, const PAINT& paint);
    bool TryBlitFast(const CBitmap& bitmap, const RECT_I& source, const RECT_F& destination, const PAINT* paint);

    CBitmap& m_target;
    STATE m_state;
    std::vector<STATE> m_saved;
};

// Keeps the canvas's transform and clip for the length of a scope.
class CCanvasSaver {
public:
    explicit CCanvasSaver(CCanvas& canvas) : m_canvas(canvas) { m_canvas.Save(); }
    ~CCanvasSaver() { m_canvas.Restore(); }
    CCanvasSaver(const CCanvasSaver&) = delete;
    CCanvasSaver& operator=(const CCanvasSaver&) = delete;

private:
    CCanvas& m_canvas;
};

// Text measure as the canvas draws it: the sum of the glyphs' 16.16 advances, each adjusted by the
// side-bearing deltas against the previous glyph; truncated to pixels.
int32_t MeasureTextWidth(std::u16string_view text, const PAINT& paint);
