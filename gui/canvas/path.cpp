#include "gui/canvas/path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Control-point distance that makes a cubic follow a quarter circle.
constexpr float QUARTER_CIRCLE_KAPPA = 0.5522847F;
constexpr float DEGREES_PER_SEGMENT_MAX = 90.0F;

} // namespace

void CPath::MoveTo(float x, float y)
{
    m_verbs.push_back(PATH_VERB::MOVE);
    m_points.push_back({x, y});
}

void CPath::LineTo(float x, float y)
{
    m_verbs.push_back(PATH_VERB::LINE);
    m_points.push_back({x, y});
}

void CPath::QuadTo(float cx, float cy, float x, float y)
{
    m_verbs.push_back(PATH_VERB::QUAD);
    m_points.push_back({cx, cy});
    m_points.push_back({x, y});
}

void CPath::CubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    m_verbs.push_back(PATH_VERB::CUBIC);
    m_points.push_back({c1x, c1y});
    m_points.push_back({c2x, c2y});
    m_points.push_back({x, y});
}

void CPath::Close()
{
    m_verbs.push_back(PATH_VERB::CLOSE);
}

void CPath::AddRect(const RECT_F& r)
{
    MoveTo(r.Left, r.Top);
    LineTo(r.Right, r.Top);
    LineTo(r.Right, r.Bottom);
    LineTo(r.Left, r.Bottom);
    Close();
}

void CPath::AddRoundRect(const RECT_F& r, float rx, float ry)
{
    rx = std::clamp(rx, 0.0F, r.Width() / 2);
    ry = std::clamp(ry, 0.0F, r.Height() / 2);
    if (rx <= 0 || ry <= 0) {
        AddRect(r);
        return;
    }
    const float kx = rx * QUARTER_CIRCLE_KAPPA;
    const float ky = ry * QUARTER_CIRCLE_KAPPA;
    MoveTo(r.Left + rx, r.Top);
    LineTo(r.Right - rx, r.Top);
    CubicTo(r.Right - rx + kx, r.Top, r.Right, r.Top + ry - ky, r.Right, r.Top + ry);
    LineTo(r.Right, r.Bottom - ry);
    CubicTo(r.Right, r.Bottom - ry + ky, r.Right - rx + kx, r.Bottom, r.Right - rx, r.Bottom);
    LineTo(r.Left + rx, r.Bottom);
    CubicTo(r.Left + rx - kx, r.Bottom, r.Left, r.Bottom - ry + ky, r.Left, r.Bottom - ry);
    LineTo(r.Left, r.Top + ry);
    CubicTo(r.Left, r.Top + ry - ky, r.Left + rx - kx, r.Top, r.Left + rx, r.Top);
    Close();
}

void CPath::AddCircle(float cx, float cy, float radius)
{
    AddRoundRect({cx - radius, cy - radius, cx + radius, cy + radius}, radius, radius);
}

void CPath::AddArc(float cx, float cy, float radius, float startDegrees, float sweepDegrees)
{
    const int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweepDegrees) / DEGREES_PER_SEGMENT_MAX)));
    const float step = sweepDegrees / static_cast<float>(segments) * std::numbers::pi_v<float> / 180.0F;
    float angle = startDegrees * std::numbers::pi_v<float> / 180.0F;
    const float k = 4.0F / 3.0F * std::tan(step / 4.0F) * radius;
    MoveTo(cx + radius * std::cos(angle), cy + radius * std::sin(angle));
    for (int i = 0; i < segments; ++i) {
        const float next = angle + step;
        const float x0 = cx + radius * std::cos(angle);
        const float y0 = cy + radius * std::sin(angle);
        const float x1 = cx + radius * std::cos(next);
        const float y1 = cy + radius * std::sin(next);
        CubicTo(x0 - k * std::sin(angle), y0 + k * std::cos(angle), x1 + k * std::sin(next), y1 - k * std::cos(next),
                x1, y1);
        angle = next;
    }
}

void CPath::Reset()
{
    m_verbs.clear();
    m_points.clear();
}
