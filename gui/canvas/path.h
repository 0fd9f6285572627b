// An outline of straight and curved segments in canvas coordinates, drawn by CCanvas::DrawPath.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/canvas/geometry.h"

enum class PATH_VERB : uint8_t {
    MOVE,
    LINE,
    QUAD,
    CUBIC,
    CLOSE,
};

struct PATH_POINT {
    float X;
    float Y;
};

class CPath {
public:
    void MoveTo(float x, float y);
    void LineTo(float x, float y);
    void QuadTo(float cx, float cy, float x, float y);
    void CubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void Close();
    void AddRect(const RECT_F& rect);
    void AddRoundRect(const RECT_F& rect, float rx, float ry);
    void AddCircle(float cx, float cy, float radius);
    void AddArc(float cx, float cy, float radius, float startDegrees, float sweepDegrees);
    void Reset();

    bool IsEmpty() const { return m_verbs.empty(); }
    const std::vector<PATH_VERB>& Verbs() const { return m_verbs; }
    const std::vector<PATH_POINT>& Points() const { return m_points; }

private:
    std::vector<PATH_VERB> m_verbs;
    std::vector<PATH_POINT> m_points;
};
