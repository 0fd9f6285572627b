#include "gui/canvas/canvas.h"

#include <cmath>
#include <numbers>

#include "agg_conv_curve.h"
#include "agg_conv_stroke.h"
#include "agg_conv_transform.h"
#include "agg_image_accessors.h"
#include "agg_path_storage.h"
#include "agg_pixfmt_gray.h"
#include "agg_pixfmt_rgba.h"
#include "agg_rasterizer_scanline_aa.h"
#include "agg_renderer_base.h"
#include "agg_renderer_scanline.h"
#include "agg_scanline_u.h"
#include "agg_span_allocator.h"
#include "agg_span_converter.h"
#include "agg_span_gradient.h"
#include "agg_span_image_filter_rgba.h"
#include "agg_span_interpolator_linear.h"
#include "agg_trans_affine.h"

#include "gui/canvas/mask_blur.h"
#include "gui/canvas/pixel_loops.h"
#include "gui/canvas/typeface.h"
#include "library_call_guard.h"

namespace {

using PIXEL_FORMAT = agg::pixfmt_bgra32_pre;
using RENDERER = agg::renderer_base<PIXEL_FORMAT>;
using MASK_FORMAT = agg::pixfmt_gray8;
using MASK_RENDERER = agg::renderer_base<MASK_FORMAT>;

// Edges closer than this to a whole pixel count as whole, so the fast fills keep exact rectangles.
constexpr double PIXEL_EPSILON = 1.0 / 256.0;
constexpr double DEGREES_TO_RADIANS = std::numbers::pi / 180.0;
constexpr double HALF_COVERAGE = 0.5;

agg::trans_affine ToAgg(const TRANSFORM& m)
{
    return {m.Sx, m.Ky, m.Kx, m.Sy, m.Tx, m.Ty};
}
TRANSFORM FromAgg(const agg::trans_affine& m)
{
    return {m.sx, m.shy, m.shx, m.sy, m.tx, m.ty};
}

agg::rgba8 ToAggColour(ARGB straight)
{
    agg::rgba8 c(RedOf(straight), GreenOf(straight), BlueOf(straight), AlphaOf(straight));
    return c.premultiply();
}

// The colours of a two-colour gradient along its radius, premultiplied, with both ends exact.
class CGradientColours {
public:
    static constexpr unsigned STEPS = 256;
    CGradientColours(ARGB inner, ARGB outer)
    {
        const agg::rgba8 a = ToAggColour(inner);
        const agg::rgba8 b = ToAggColour(outer);
        auto mix = [](unsigned from, unsigned to, unsigned i) {
            constexpr unsigned LAST = STEPS - 1;
            return static_cast<agg::int8u>((from * (LAST - i) + to * i + LAST / 2) / LAST);
        };
        for (unsigned i = 0; i < STEPS; ++i) {
            m_colours[i] = agg::rgba8(mix(a.r, b.r, i), mix(a.g, b.g, i), mix(a.b, b.b, i), mix(a.a, b.a, i));
        }
    }
    static unsigned size() { return STEPS; }
    const agg::rgba8& operator[](unsigned i) const { return m_colours[i]; }

private:
    agg::rgba8 m_colours[STEPS];
};

bool IsWhole(double v)
{
    return std::fabs(v - std::round(v)) < PIXEL_EPSILON;
}

agg::path_storage ToAggPath(const CPath& path)
{
    agg::path_storage out;
    const auto& points = path.Points();
    size_t p = 0;
    for (PATH_VERB verb : path.Verbs()) {
        switch (verb) {
        case PATH_VERB::MOVE:
            out.move_to(points[p].X, points[p].Y);
            p += 1;
            break;
        case PATH_VERB::LINE:
            out.line_to(points[p].X, points[p].Y);
            p += 1;
            break;
        case PATH_VERB::QUAD:
            out.curve3(points[p].X, points[p].Y, points[p + 1].X, points[p + 1].Y);
            p += 2;
            break;
        case PATH_VERB::CUBIC:
            out.curve4(points[p].X, points[p].Y, points[p + 1].X, points[p + 1].Y, points[p + 2].X, points[p + 2].Y);
            p += 3;
            break;
        case PATH_VERB::CLOSE:
            out.close_polygon();
            break;
        }
    }
    return out;
}

// Adds the path, filled or stroked by the paint, through the transform.
void AddPath(agg::rasterizer_scanline_aa<>& raster, const CPath& path, const PAINT& paint, agg::trans_affine matrix)
{
    agg::path_storage storage = ToAggPath(path);
    agg::conv_curve<agg::path_storage> curve(storage);
    curve.approximation_scale(matrix.scale());
    if (paint.Style == PAINT_STYLE::STROKE) {
        agg::conv_stroke<agg::conv_curve<agg::path_storage>> stroke(curve);
        stroke.width(paint.StrokeWidth);
        stroke.approximation_scale(matrix.scale());
        agg::conv_transform<decltype(stroke)> transformed(stroke, matrix);
        raster.add_path(transformed);
    } else {
        agg::conv_transform<decltype(curve)> transformed(curve, matrix);
        raster.add_path(transformed);
    }
    if (!paint.AntiAlias) {
        raster.gamma(agg::gamma_threshold(HALF_COVERAGE));
    }
}

struct TARGET_VIEW {
    agg::rendering_buffer Buffer;
    PIXEL_FORMAT Format;
    RENDERER Renderer;

    TARGET_VIEW(CBitmap& bitmap, const RECT_I& clip)
        : Buffer(reinterpret_cast<uint8_t*>(bitmap.Pixels()), static_cast<unsigned>(bitmap.Width()),
                 static_cast<unsigned>(bitmap.Height()), static_cast<int>(bitmap.StrideBytes())),
          Format(Buffer), Renderer(Format)
    {
        Renderer.clip_box(clip.Left, clip.Top, clip.Right - 1, clip.Bottom - 1);
    }
};

// Draws the premultiplied colour through a coverage mask placed at maskRect, inside the clip.
void CompositeMask(CBitmap& target, const RECT_I& clip, const std::vector<uint8_t>& mask, const RECT_I& maskRect,
                   ARGB premultiplied)
{
    const RECT_I area = maskRect.IntersectedWith(clip);
    if (area.IsEmpty()) {
        return;
    }
    const uint8_t* first =
        mask.data() + static_cast<ptrdiff_t>(area.Top - maskRect.Top) * maskRect.Width() + (area.Left - maskRect.Left);
    BlendColourThroughMask(target.Row(area.Top) + area.Left, target.Width(), first, maskRect.Width(), area.Width(),
                           area.Height(), premultiplied);
}

// Blurs a shape's coverage by the paint's mask filter and composites it.
void CompositeBlurred(CBitmap& target, const RECT_I& clip, std::vector<uint8_t>& mask, const RECT_I& maskRect,
                      const PAINT& paint)
{
    const BLUR_MASK& blur = *paint.Blur;
    const std::vector<uint8_t> shape = blur.Style == BLUR_STYLE::NORMAL ? std::vector<uint8_t>() : mask;
    BlurMask(mask, maskRect.Width(), maskRect.Height(), blur.Radius);
    if (blur.Style != BLUR_STYLE::NORMAL) {
        CombineBlurStyle(shape, mask, blur.Style);
    }
    CompositeMask(target, clip, mask, maskRect, Premultiply(paint.Colour));
}

// Scales every channel of the spans by a constant alpha, for bitmaps drawn with a translucent paint.
struct ALPHA_SPAN_SCALER {
    unsigned Alpha;
    void prepare() {}
    void generate(agg::rgba8* span, int, int, unsigned length) const
    {
        for (unsigned i = 0; i < length; ++i) {
            span[i].r = static_cast<agg::int8u>(MultiplyChannel(span[i].r, Alpha));
            span[i].g = static_cast<agg::int8u>(MultiplyChannel(span[i].g, Alpha));
            span[i].b = static_cast<agg::int8u>(MultiplyChannel(span[i].b, Alpha));
            span[i].a = static_cast<agg::int8u>(MultiplyChannel(span[i].a, Alpha));
        }
    }
};

// The section of the bitmap with the colour matrix applied to its straight colours.
std::unique_ptr<CBitmap> FilterSection(const CBitmap& bitmap, const RECT_I& source, const COLOUR_MATRIX& m)
{
    auto out = CBitmap::Create(source.Width(), source.Height());
    if (!out) {
        return nullptr;
    }
    constexpr int ROW = 5;
    auto channel = [](float v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
    for (int32_t y = 0; y < source.Height(); ++y) {
        const uint32_t* in = bitmap.Row(source.Top + y) + source.Left;
        uint32_t* dst = out->Row(y);
        for (int32_t x = 0; x < source.Width(); ++x) {
            const ARGB c = Unpremultiply(in[x]);
            const float v[4] = {static_cast<float>(RedOf(c)), static_cast<float>(GreenOf(c)),
                                static_cast<float>(BlueOf(c)), static_cast<float>(AlphaOf(c))};
            uint32_t result[4];
            for (int row = 0; row < 4; ++row) {
                const float* r = &m[static_cast<size_t>(row * ROW)];
                result[row] = channel(r[0] * v[0] + r[1] * v[1] + r[2] * v[2] + r[3] * v[3] + r[4]);
            }
            dst[x] = Premultiply(MakeArgb(result[3], result[0], result[1], result[2]));
        }
    }
    return out;
}

RECT_I DeviceBoundsOf(const RECT_F& rect, const agg::trans_affine& matrix)
{
    double xs[4] = {rect.Left, rect.Right, rect.Right, rect.Left};
    double ys[4] = {rect.Top, rect.Top, rect.Bottom, rect.Bottom};
    for (int i = 0; i < 4; ++i) {
        matrix.transform(&xs[i], &ys[i]);
    }
    const auto [minX, maxX] = std::minmax_element(xs, xs + 4);
    const auto [minY, maxY] = std::minmax_element(ys, ys + 4);
    return {static_cast<int32_t>(std::lround(*minX)), static_cast<int32_t>(std::lround(*minY)),
            static_cast<int32_t>(std::lround(*maxX)), static_cast<int32_t>(std::lround(*maxY))};
}

} // namespace

CCanvas::CCanvas(CBitmap& target) : m_target(target)
{
    m_state.Clip = target.Bounds();
}

void CCanvas::Save()
{
    m_saved.push_back(m_state);
}

void CCanvas::Restore()
{
    if (m_saved.empty()) {
        return;
    }
    m_state = m_saved.back();
    m_saved.pop_back();
}

void CCanvas::Translate(float dx, float dy)
{
    m_state.Matrix = FromAgg(agg::trans_affine_translation(dx, dy) * ToAgg(m_state.Matrix));
}

void CCanvas::Scale(float sx, float sy)
{
    m_state.Matrix = FromAgg(agg::trans_affine_scaling(sx, sy) * ToAgg(m_state.Matrix));
}

void CCanvas::Rotate(float degrees, float pivotX, float pivotY)
{
    const agg::trans_affine rotation = agg::trans_affine_translation(-pivotX, -pivotY) *
                                       agg::trans_affine_rotation(degrees * DEGREES_TO_RADIANS) *
                                       agg::trans_affine_translation(pivotX, pivotY);
    m_state.Matrix = FromAgg(rotation * ToAgg(m_state.Matrix));
}

void CCanvas::ClipRect(const RECT_F& rect)
{
    m_state.Clip = m_state.Clip.IntersectedWith(DeviceBoundsOf(rect, ToAgg(m_state.Matrix)));
    if (m_state.Clip.IsEmpty()) {
        m_state.Clip = {};
    }
}

void CCanvas::Erase(ARGB colour)
{
    const RECT_I& c = m_state.Clip;
    if (!c.IsEmpty()) {
        FillPixels(m_target.Row(c.Top) + c.Left, m_target.Width(), c.Width(), c.Height(), Premultiply(colour));
    }
}

void CCanvas::DrawPaint(const PAINT& paint)
{
    const RECT_I& c = m_state.Clip;
    if (c.IsEmpty()) {
        return;
    }
    CCanvasSaver saver(*this);
    m_state.Matrix = {};
    DrawRect({static_cast<float>(c.Left), static_cast<float>(c.Top), static_cast<float>(c.Right),
              static_cast<float>(c.Bottom)},
             paint);
}

bool CCanvas::TryFillRectFast(const RECT_F& rect, const PAINT& paint)
{
    const TRANSFORM& m = m_state.Matrix;
    if (paint.Style != PAINT_STYLE::FILL || paint.Blur || paint.Gradient || !m.IsAxisAligned()) {
        return false;
    }
    const double left = std::min(rect.Left * m.Sx, rect.Right * m.Sx) + m.Tx;
    const double right = std::max(rect.Left * m.Sx, rect.Right * m.Sx) + m.Tx;
    const double top = std::min(rect.Top * m.Sy, rect.Bottom * m.Sy) + m.Ty;
    const double bottom = std::max(rect.Top * m.Sy, rect.Bottom * m.Sy) + m.Ty;
    if (paint.AntiAlias && !(IsWhole(left) && IsWhole(right) && IsWhole(top) && IsWhole(bottom))) {
        return false;
    }
    const RECT_I device{static_cast<int32_t>(std::lround(left)), static_cast<int32_t>(std::lround(top)),
                        static_cast<int32_t>(std::lround(right)), static_cast<int32_t>(std::lround(bottom))};
    const RECT_I area = device.IntersectedWith(m_state.Clip);
    if (!area.IsEmpty()) {
        BlendColourOverPixels(m_target.Row(area.Top) + area.Left, m_target.Width(), area.Width(), area.Height(),
                              Premultiply(paint.Colour));
    }
    return true;
}

void CCanvas::DrawRect(const RECT_F& rect, const PAINT& paint)
{
    if (m_state.Clip.IsEmpty() || TryFillRectFast(rect, paint)) {
        return;
    }
    CPath path;
    path.AddRect(rect);
    FillPath(path, paint);
}

void CCanvas::DrawRoundRect(const RECT_F& rect, float rx, float ry, const PAINT& paint)
{
    if (rx <= 0 || ry <= 0) {
        DrawRect(rect, paint);
        return;
    }
    CPath path;
    path.AddRoundRect(rect, rx, ry);
    FillPath(path, paint);
}

void CCanvas::DrawCircle(float cx, float cy, float radius, const PAINT& paint)
{
    CPath path;
    path.AddCircle(cx, cy, radius);
    FillPath(path, paint);
}

void CCanvas::DrawLine(float x0, float y0, float x1, float y1, const PAINT& paint)
{
    CPath path;
    path.MoveTo(x0, y0);
    path.LineTo(x1, y1);
    PAINT stroke = paint;
    stroke.Style = PAINT_STYLE::STROKE;
    FillPath(path, stroke);
}

void CCanvas::DrawPath(const CPath& path, const PAINT& paint)
{
    FillPath(path, paint);
}

void CCanvas::FillPath(const CPath& path, const PAINT& paint)
{
    const RECT_I& clip = m_state.Clip;
    if (clip.IsEmpty() || path.IsEmpty()) {
        return;
    }
    const agg::trans_affine matrix = ToAgg(m_state.Matrix);
    agg::rasterizer_scanline_aa<> raster;
    agg::scanline_u8 scanline;
    CLibraryCallGuard guard;
    if (paint.Blur && paint.Blur->Radius > 0) {
        AddPath(raster, path, paint, matrix);
        if (!raster.rewind_scanlines()) {
            return;
        }
        const int32_t extent = BlurExtent(paint.Blur->Radius);
        const RECT_I shape{raster.min_x() - extent, raster.min_y() - extent, raster.max_x() + 1 + extent,
                           raster.max_y() + 1 + extent};
        const RECT_I maskRect =
            shape.IntersectedWith({clip.Left - extent, clip.Top - extent, clip.Right + extent, clip.Bottom + extent});
        if (maskRect.IsEmpty()) {
            return;
        }
        std::vector<uint8_t> mask(static_cast<size_t>(maskRect.Width()) * static_cast<size_t>(maskRect.Height()));
        agg::rendering_buffer buffer(mask.data(), static_cast<unsigned>(maskRect.Width()),
                                     static_cast<unsigned>(maskRect.Height()), maskRect.Width());
        MASK_FORMAT format(buffer);
        MASK_RENDERER renderer(format);
        raster.reset();
        AddPath(raster, path, paint, matrix * agg::trans_affine_translation(-maskRect.Left, -maskRect.Top));
        agg::render_scanlines_aa_solid(raster, scanline, renderer, agg::gray8(CHANNEL_MAX));
        CompositeBlurred(m_target, clip, mask, maskRect, paint);
        return;
    }
    AddPath(raster, path, paint, matrix);
    TARGET_VIEW view(m_target, clip);
    if (paint.Gradient && paint.Gradient->Radius > 0) {
        const RADIAL_GRADIENT& g = *paint.Gradient;
        agg::trans_affine toGradient = agg::trans_affine_translation(g.CentreX, g.CentreY) * matrix;
        toGradient.invert();
        agg::span_interpolator_linear<> interpolator(toGradient);
        agg::gradient_radial shape;
        const CGradientColours lut(g.Inner, g.Outer);
        agg::span_gradient<agg::rgba8, decltype(interpolator), agg::gradient_radial, const CGradientColours> spans(
            interpolator, shape, lut, 0, g.Radius);
        agg::span_allocator<agg::rgba8> allocator;
        if (paint.Alpha() == CHANNEL_MAX) {
            agg::render_scanlines_aa(raster, scanline, view.Renderer, allocator, spans);
        } else {
            ALPHA_SPAN_SCALER scaler{paint.Alpha()};
            agg::span_converter<decltype(spans), ALPHA_SPAN_SCALER> converted(spans, scaler);
            agg::render_scanlines_aa(raster, scanline, view.Renderer, allocator, converted);
        }
        return;
    }
    agg::render_scanlines_aa_solid(raster, scanline, view.Renderer, ToAggColour(paint.Colour));
}

void CCanvas::DrawBitmap(const CBitmap& bitmap, float x, float y, const PAINT* paint)
{
    DrawBitmapRect(bitmap, bitmap.Bounds(),
                   {x, y, x + static_cast<float>(bitmap.Width()), y + static_cast<float>(bitmap.Height())}, paint);
}

bool CCanvas::TryBlitFast(const CBitmap& bitmap, const RECT_I& source, const RECT_F& destination, const PAINT* paint)
{
    const TRANSFORM& m = m_state.Matrix;
    if (!m.IsTranslation() || (paint != nullptr && paint->ColourMatrix)) {
        return false;
    }
    const double left = destination.Left + m.Tx;
    const double top = destination.Top + m.Ty;
    // Only a bitmap drawn at its own size on whole pixels is copied; any other size is stretched.
    if (!IsWhole(left) || !IsWhole(top) || destination.Width() != static_cast<float>(source.Width()) ||
        destination.Height() != static_cast<float>(source.Height())) {
        return false;
    }
    const int32_t dx = static_cast<int32_t>(std::lround(left)) - source.Left;
    const int32_t dy = static_cast<int32_t>(std::lround(top)) - source.Top;
    const RECT_I placed{source.Left + dx, source.Top + dy, source.Right + dx, source.Bottom + dy};
    const RECT_I area = placed.IntersectedWith(m_state.Clip);
    if (area.IsEmpty()) {
        return true;
    }
    const uint32_t alpha = paint != nullptr ? paint->Alpha() : CHANNEL_MAX;
    uint32_t* dst = m_target.Row(area.Top) + area.Left;
    const uint32_t* src = bitmap.Row(area.Top - dy) + (area.Left - dx);
    if (bitmap.IsOpaque() && alpha == CHANNEL_MAX) {
        CopyPixels(dst, m_target.Width(), src, bitmap.Width(), area.Width(), area.Height());
    } else {
        BlendPixels(dst, m_target.Width(), src, bitmap.Width(), area.Width(), area.Height(), alpha);
    }
    return true;
}

void CCanvas::DrawBitmapRect(const CBitmap& bitmap, const RECT_I& sourceRequested, const RECT_F& destination,
                             const PAINT* paint)
{
    const RECT_I source = sourceRequested.IntersectedWith(bitmap.Bounds());
    if (m_state.Clip.IsEmpty() || source.IsEmpty() || destination.IsEmpty()) {
        return;
    }
    if (paint != nullptr && paint->ColourMatrix) {
        auto filtered = FilterSection(bitmap, source, *paint->ColourMatrix);
        if (filtered) {
            PAINT plain = *paint;
            plain.ColourMatrix.reset();
            DrawBitmapRect(*filtered, filtered->Bounds(), destination, &plain);
        }
        return;
    }
    if (TryBlitFast(bitmap, source, destination, paint)) {
        return;
    }
    const agg::trans_affine place =
        agg::trans_affine_scaling(destination.Width() / source.Width(), destination.Height() / source.Height()) *
        agg::trans_affine_translation(destination.Left, destination.Top) * ToAgg(m_state.Matrix);
    agg::trans_affine toSource = place;
    toSource.invert();

    agg::rendering_buffer sourceBuffer(
        reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(bitmap.Row(source.Top) + source.Left)),
        static_cast<unsigned>(source.Width()), static_cast<unsigned>(source.Height()),
        static_cast<int>(bitmap.StrideBytes()));
    PIXEL_FORMAT sourceFormat(sourceBuffer);
    agg::image_accessor_clone<PIXEL_FORMAT> accessor(sourceFormat);
    agg::span_interpolator_linear<> interpolator(toSource);
    agg::span_image_filter_rgba_bilinear<decltype(accessor), decltype(interpolator)> spans(accessor, interpolator);
    agg::span_allocator<agg::rgba8> allocator;

    CLibraryCallGuard guard;
    agg::rasterizer_scanline_aa<> raster;
    agg::scanline_u8 scanline;
    CPath outline;
    outline.AddRect({0, 0, static_cast<float>(source.Width()), static_cast<float>(source.Height())});
    AddPath(raster, outline, PAINT{}, place);
    TARGET_VIEW view(m_target, m_state.Clip);
    const uint32_t alpha = paint != nullptr ? paint->Alpha() : CHANNEL_MAX;
    if (alpha == CHANNEL_MAX) {
        agg::render_scanlines_aa(raster, scanline, view.Renderer, allocator, spans);
    } else {
        ALPHA_SPAN_SCALER scaler{alpha};
        agg::span_converter<decltype(spans), ALPHA_SPAN_SCALER> converted(spans, scaler);
        agg::render_scanlines_aa(raster, scanline, view.Renderer, allocator, converted);
    }
}

namespace {

struct PLACED_GLYPH {
    const GLYPH* Glyph;
    int32_t X;
    int32_t Y;
};

int32_t KerningPixels(const GLYPH& glyph, int32_t previousRightDelta)
{
    constexpr int32_t ROUND_26_6 = 32;
    constexpr int32_t SHIFT_26_6 = 6;
    return (glyph.LeftDelta - previousRightDelta + ROUND_26_6) >> SHIFT_26_6;
}

constexpr int32_t FIXED_16_16_SHIFT = 16;
constexpr int32_t FIXED_16_16_ONE = 1 << FIXED_16_16_SHIFT;

// The glyphs of a text with their pen positions (16.16) from 0; returns the total advance (16.16).
int64_t LayOutGlyphs(std::u16string_view text, const CTypeface* typeface, float size, std::vector<PLACED_GLYPH>* placed)
{
    int64_t pen = 0;
    int32_t previousRight = 0;
    bool first = true;
    for (size_t i = 0; i < text.size();) {
        const GLYPH* glyph = GetGlyph(typeface, size, NextCodePoint(text, i));
        if (glyph == nullptr) {
            continue;
        }
        if (!first) {
            pen += static_cast<int64_t>(KerningPixels(*glyph, previousRight)) * FIXED_16_16_ONE;
        }
        if (placed != nullptr) {
            placed->push_back({glyph, static_cast<int32_t>(pen >> FIXED_16_16_SHIFT), 0});
        }
        pen += glyph->Advance;
        previousRight = glyph->RightDelta;
        first = false;
    }
    return pen;
}

} // namespace

int32_t MeasureTextWidth(std::u16string_view text, const PAINT& paint)
{
    return static_cast<int32_t>(LayOutGlyphs(text, paint.Typeface, paint.TextSize, nullptr) >> FIXED_16_16_SHIFT);
}

void CCanvas::DrawText(std::u16string_view text, float x, float y, const PAINT& paint)
{
    const RECT_I& clip = m_state.Clip;
    if (clip.IsEmpty() || text.empty()) {
        return;
    }
    const TRANSFORM& m = m_state.Matrix;
    // Text follows the transform's scale and position; it is not drawn rotated.
    const double scale = std::sqrt(std::fabs(m.Sx * m.Sy - m.Kx * m.Ky));
    const float size = static_cast<float>(paint.TextSize * scale);
    std::vector<PLACED_GLYPH> glyphs;
    const int64_t advance = LayOutGlyphs(text, paint.Typeface, size, &glyphs);
    double originX = x;
    if (paint.TextAlign == TEXT_ALIGN::CENTRE) {
        originX -= static_cast<double>(advance) / FIXED_16_16_ONE / scale / 2;
    } else if (paint.TextAlign == TEXT_ALIGN::RIGHT) {
        originX -= static_cast<double>(advance) / FIXED_16_16_ONE / scale;
    }
    double deviceX = originX;
    double deviceY = y;
    ToAgg(m).transform(&deviceX, &deviceY);
    const int32_t penX = static_cast<int32_t>(std::lround(deviceX));
    const int32_t baseline = static_cast<int32_t>(std::lround(deviceY));

    RECT_I bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (PLACED_GLYPH& g : glyphs) {
        g.X += penX + g.Glyph->Left;
        g.Y = baseline - g.Glyph->Top;
        if (g.Glyph->Width > 0) {
            bounds = {std::min(bounds.Left, g.X), std::min(bounds.Top, g.Y),
                      std::max(bounds.Right, g.X + g.Glyph->Width), std::max(bounds.Bottom, g.Y + g.Glyph->Height)};
        }
    }
    if (bounds.IsEmpty()) {
        return;
    }
    const ARGB colour = Premultiply(paint.Colour);
    if (!paint.Blur || paint.Blur->Radius <= 0) {
        for (const PLACED_GLYPH& g : glyphs) {
            if (g.Glyph->Width > 0) {
                CompositeMask(m_target, clip, g.Glyph->Coverage,
                              {g.X, g.Y, g.X + g.Glyph->Width, g.Y + g.Glyph->Height}, colour);
            }
        }
        return;
    }
    const int32_t extent = BlurExtent(paint.Blur->Radius);
    const RECT_I maskRect =
        RECT_I{bounds.Left - extent, bounds.Top - extent, bounds.Right + extent, bounds.Bottom + extent}
            .IntersectedWith({clip.Left - extent, clip.Top - extent, clip.Right + extent, clip.Bottom + extent});
    if (maskRect.IsEmpty()) {
        return;
    }
    std::vector<uint8_t> mask(static_cast<size_t>(maskRect.Width()) * static_cast<size_t>(maskRect.Height()));
    for (const PLACED_GLYPH& g : glyphs) {
        const RECT_I area = RECT_I{g.X, g.Y, g.X + g.Glyph->Width, g.Y + g.Glyph->Height}.IntersectedWith(maskRect);
        for (int32_t row = area.Top; row < area.Bottom; ++row) {
            for (int32_t col = area.Left; col < area.Right; ++col) {
                uint8_t& cell = mask[static_cast<size_t>(row - maskRect.Top) * static_cast<size_t>(maskRect.Width()) +
                                     static_cast<size_t>(col - maskRect.Left)];
                const uint8_t cover =
                    g.Glyph->Coverage[static_cast<size_t>(row - g.Y) * static_cast<size_t>(g.Glyph->Width) +
                                      static_cast<size_t>(col - g.X)];
                cell = std::max(cell, cover);
            }
        }
    }
    CompositeBlurred(m_target, clip, mask, maskRect, paint);
}
