#include "gui/widgets/leaves/sample_graph.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gui/canvas/path.h"
#include "gui/framework/image_cache.h"

CSampleGraph* CSampleGraph::Create(CElement* parent)
{
    auto* graph = new (std::nothrow) CSampleGraph(parent);
    if (graph != nullptr && graph->GetElement() == nullptr) {
        graph->Release();
        return nullptr;
    }
    return graph;
}

CSampleGraph::~CSampleGraph()
{
    if (m_timer != CTimerManager::NO_TIMER) {
        GetTimerManager().RemoveTimer(m_timer);
    }
}

void CSampleGraph::StartTicks(int32_t period)
{
    if (m_timer == CTimerManager::NO_TIMER) {
        m_timer = GetTimerManager().AddCallbackTimer(&m_tick, period);
    }
}

void CSampleGraph::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    m_looks.Take(list);
    for (const GUI_PROPERTY* p = list; p != nullptr; p = p->Next) {
        const uint8_t* pointed = nullptr;
        if (p->Size == sizeof(pointed)) {
            std::memcpy(&pointed, p->Value, sizeof(pointed));
        }
        switch (p->Id) {
        case ATTRIBUTE_FAN_BLOCK:
            SetFanBlock(pointed);
            break;
        case ATTRIBUTE_SETTINGS:
            SetSettings(pointed);
            break;
        case ATTRIBUTE_ORIGIN_X:
            m_originX = static_cast<int32_t>(p->ReadUint32());
            break;
        case ATTRIBUTE_ORIGIN_Y:
            m_originY = static_cast<int32_t>(p->ReadUint32());
            break;
        case ATTRIBUTE_CURVE_COLOUR:
            m_curveColour = p->ReadUint32();
            break;
        default:
            break;
        }
    }
    GetElement()->SetDrawImage(true);
}

void CSampleGraph::SetSettings(const uint8_t* settings)
{
    if (settings == nullptr) {
        return;
    }
    m_fanPicture = settings[0] != 0;
    std::memcpy(&m_scale, settings + SCALE_AT, sizeof(m_scale));
    GetElement()->Invalidate();
}

void CSampleGraph::SetFanBlock(const uint8_t* block)
{
    if (block != nullptr) {
        m_block.Assign(block);
        GetElement()->Invalidate();
    }
}

void CSampleGraph::SetSamples(std::span<const uint16_t> samples)
{
    const auto columns = static_cast<size_t>(std::max(GetElement()->GetWidth(), 0));
    m_samples.assign(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(std::min(columns, samples.size())));
    GetElement()->Invalidate();
}

int32_t CSampleGraph::SampleY(uint16_t sample) const
{
    const int32_t height = GetElement()->GetHeight();
    if (m_scale == 0) {
        return height;
    }
    const int32_t clamped = std::min<int32_t>(sample, m_scale);
    return height - height * clamped / m_scale;
}

void CSampleGraph::Draw(CCanvas& canvas)
{
    CNodeWidget::Draw(canvas);
    m_fanPicture ? DrawFanCurve(canvas) : DrawHistory(canvas);
}

// Without a scale or samples there is nothing to draw. The fill image, stretched over the whole
// graph, shows only below the line: column by column, from the line's height at the column's middle
// down to the bottom.
void CSampleGraph::DrawHistory(CCanvas& canvas) const
{
    if (m_scale == 0 || m_samples.empty()) {
        return;
    }
    const int32_t height = GetElement()->GetHeight();
    const int32_t width = GetElement()->GetWidth();
    if (const CBitmap* fill = GetImageCache().LoadImageById(m_looks.Background(LOOK_NORMAL).File.data(), FILL_IMAGE)) {
        const RECT_I source{0, 0, fill->Width(), fill->Height()};
        const RECT_F whole{0, 0, static_cast<float>(width), static_cast<float>(height)};
        PAINT paint;
        for (size_t i = 0; i + 1 < m_samples.size(); ++i) {
            const float top = static_cast<float>(SampleY(m_samples[i]) + SampleY(m_samples[i + 1])) / 2;
            const auto x = static_cast<float>(i);
            CCanvasSaver saver(canvas);
            canvas.ClipRect({x, top, x + 1, static_cast<float>(height)});
            canvas.DrawBitmapRect(*fill, source, whole, &paint);
        }
    }
    CPath line;
    for (size_t i = 0; i < m_samples.size(); ++i) {
        const auto x = static_cast<float>(i);
        const auto y = static_cast<float>(SampleY(m_samples[i]));
        i == 0 ? line.MoveTo(x, y) : line.LineTo(x, y);
    }
    PAINT stroke;
    stroke.Style = PAINT_STYLE::STROKE;
    stroke.Colour = LINE_COLOUR;
    canvas.DrawPath(line, stroke);
}

void CSampleGraph::DrawFanCurve(CCanvas& canvas) const
{
    const uint32_t mode = m_block.Read32(CFanCurveBlock::MODE_AT);
    FAN_CURVE_POINTS_XY curve{};
    if (!m_block.ReadCurve(mode, curve)) {
        return;
    }
    if (mode == FAN_MODE_MANUAL) {
        curve.Y[0] = curve.Y[1];
    }
    const auto h = static_cast<float>(GetElement()->GetHeight());
    const auto w = static_cast<float>(GetElement()->GetWidth());
    const auto ox = static_cast<float>(m_originX);
    const auto oy = static_cast<float>(m_originY);
    CPath path;
    path.MoveTo(ox, h - oy);
    path.LineTo(ox, oy + static_cast<float>(curve.Y[0]));
    for (size_t i = 0; i < FAN_CURVE_POINTS; ++i) {
        path.LineTo(static_cast<float>(curve.X[i]) + ox, static_cast<float>(curve.Y[i]) + oy);
    }
    path.LineTo(w - ox, static_cast<float>(curve.Y[FAN_CURVE_POINTS - 1]) + oy);
    PAINT paint;
    paint.Style = PAINT_STYLE::STROKE;
    paint.Colour = m_curveColour;
    canvas.DrawPath(path, paint);
}
