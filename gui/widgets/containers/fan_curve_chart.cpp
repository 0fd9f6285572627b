#include "gui/widgets/containers/fan_curve_chart.h"

#include <algorithm>
#include <new>

#include "gui/canvas/path.h"
#include "gui/framework/compositor.h"
#include "gui/framework/event_context.h"
#include "gui/framework/overlays.h"
#include "gui/widgets/values/value_text.h"

namespace {

constexpr int32_t PERCENT = 100;
constexpr int32_t NO_TEMPERATURE = -1;
constexpr int32_t TOOLTIP_WIDTH = 140;
constexpr int32_t TOOLTIP_HEIGHT = 25;
constexpr int32_t TOOLTIP_BELOW = 32;
constexpr int32_t TOOLTIP_ROOM_X = 115;
constexpr int32_t TOOLTIP_ROOM_Y = 57;

CElementWidget* WidgetOf(const CElement* element)
{
    return static_cast<CElementWidget*>(element->GetDelegate());
}

} // namespace

int32_t CFanCurveChart::TemperatureOf(int32_t x)
{
    return static_cast<int32_t>(static_cast<double>(x) * PERCENT / PLOT_WIDTH + 0.5);
}

int32_t CFanCurveChart::XOfTemperature(int32_t temperature)
{
    return static_cast<int32_t>(static_cast<double>(temperature) * PLOT_WIDTH / PERCENT + 0.5);
}

int32_t CFanCurveChart::DutyOf(int32_t y)
{
    return static_cast<int32_t>(static_cast<double>(PLOT_HEIGHT - y) * PERCENT / PLOT_HEIGHT + 0.5);
}

CFanCurveChart* CFanCurveChart::Create(CElement* parent)
{
    auto* chart = new (std::nothrow) CFanCurveChart(parent);
    if (chart != nullptr && (chart->GetElement() == nullptr || chart->m_watch == nullptr)) {
        chart->Release();
        return nullptr;
    }
    return chart;
}

CFanCurveChart::CFanCurveChart(CElement* parent) : CNodeWidget(parent)
{
    if (GetInnerElement() == nullptr) {
        return;
    }
    m_points = CElement::Create(GetInnerElement());
    if (m_points == nullptr) {
        return;
    }
    // The chart keeps its own reference, so that it can cut the watch's link back to it.
    m_watch = new (std::nothrow) CChartPointLayout(this);
    if (m_watch != nullptr) {
        m_points->SetLayoutObserver(m_watch);
    }
}

CFanCurveChart::~CFanCurveChart()
{
    RemoveReceiver(GetEventContext(), static_cast<IPointerReceiver*>(this));
    if (m_watch != nullptr) {
        m_watch->m_owner = nullptr;
        m_watch->Release();
    }
}

void CFanCurveChart::CChartPointLayout::ChildAdded(CElement*, CElement* child)
{
    if (m_owner == nullptr || child == nullptr ||
        std::find(m_owner->m_list.begin(), m_owner->m_list.end(), child) != m_owner->m_list.end()) {
        return;
    }
    child->SetAcceptsPointer(true);
    child->SetNoParentNotification(true);
    child->SetId(0);
    if (CElementWidget* widget = WidgetOf(child)) {
        widget->SetDragEnabled(true);
        widget->DragTracker().Mode = TRACK_BOTH;
    }
    child->AddWatcher(this, WATCH_X_CHANGED | WATCH_Y_CHANGED);
    if (m_owner->m_list.size() < MOST_POINTS) {
        m_owner->m_list.push_back(child);
    }
    child->SetVisible(false);
}

void CFanCurveChart::CChartPointLayout::ChildRemoved(CElement*, CElement* child)
{
    if (child == nullptr) {
        return;
    }
    child->RemoveWatcher(this);
    child->SetAcceptsPointer(false);
    child->SetNoParentNotification(false);
    if (CElementWidget* widget = WidgetOf(child)) {
        widget->SetDragEnabled(false);
    }
    if (m_owner != nullptr) {
        std::erase(m_owner->m_list, child);
    }
}

void CFanCurveChart::CChartPointLayout::Notify(CElement* element, uint64_t bits)
{
    if (m_owner != nullptr) {
        m_owner->OnPointMoved(element, bits);
    }
}

void CFanCurveChart::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    for (const GUI_PROPERTY* p = list; p != nullptr; p = p->Next) {
        if (p->Id == ATTRIBUTE_BLOCK && p->Size == sizeof(const uint8_t*)) {
            const uint8_t* block = nullptr;
            std::memcpy(&block, p->Value, sizeof(block));
            SetBlock(block);
        } else if (p->Id == ATTRIBUTE_ORIGIN_X) {
            m_originX = static_cast<int32_t>(p->ReadUint32());
        } else if (p->Id == ATTRIBUTE_ORIGIN_Y) {
            m_originY = static_cast<int32_t>(p->ReadUint32());
        }
    }
}

void CFanCurveChart::SetBlock(const uint8_t* bytes)
{
    if (bytes == nullptr) {
        return;
    }
    m_block.Assign(bytes);
    m_flag = m_block.Flag();
    m_value = m_block.Read32(CFanCurveBlock::VALUE_AT);
    GetElement()->Invalidate();
}

void CFanCurveChart::OnWidthChanged()
{
    CNodeWidget::OnWidthChanged();
    if (m_points != nullptr) {
        m_points->SetWidth(GetInnerElement()->GetWidth());
    }
}

void CFanCurveChart::OnHeightChanged()
{
    CNodeWidget::OnHeightChanged();
    if (m_points != nullptr) {
        m_points->SetHeight(GetInnerElement()->GetHeight());
    }
}

void CFanCurveChart::OnNotify(uint32_t code)
{
    GetElement()->PostNotification(code);
}

void CFanCurveChart::SetFanMode(uint32_t mode)
{
    m_mode = mode;
    for (size_t i = 0; i < m_list.size(); ++i) {
        const bool inner = i > 0 && i + 1 < m_list.size();
        m_list[i]->SetVisible(mode == FAN_MODE_MANUAL && inner);
    }
    m_draggable = mode == FAN_MODE_MANUAL;
    GetElement()->Invalidate();
}

void CFanCurveChart::GetPoints(std::array<int32_t, 2 * FAN_CURVE_POINTS>& out) const
{
    out.fill(0);
    for (size_t i = 0; i < std::min(m_list.size(), FAN_CURVE_POINTS); ++i) {
        out[i] = m_list[i]->GetX();
        out[i + FAN_CURVE_POINTS] = m_list[i]->GetY();
    }
}

// The manual curve has five places: only the first five points go there.
void CFanCurveChart::CommitPoints()
{
    FAN_CURVE_POINTS_XY curve{};
    m_block.ReadCurve(FAN_MODE_MANUAL, curve);
    for (size_t i = 0; i < std::min(m_list.size(), FAN_CURVE_POINTS); ++i) {
        curve.X[i] = m_list[i]->GetX();
        curve.Y[i] = m_list[i]->GetY();
    }
    m_block.WriteCurve(FAN_MODE_MANUAL, curve);
    m_block.SetFlag(m_flag);
    m_block.Write32(CFanCurveBlock::VALUE_AT, m_value);
    if (m_mode == FAN_MODE_MANUAL) {
        m_dragged = false;
    }
}

void CFanCurveChart::RevertPoints()
{
    if (m_mode != FAN_MODE_MANUAL) {
        return;
    }
    FAN_CURVE_POINTS_XY curve{};
    m_block.ReadCurve(FAN_MODE_MANUAL, curve);
    m_constraining = true;
    for (size_t i = 0; i < std::min(m_list.size(), FAN_CURVE_POINTS); ++i) {
        m_list[i]->SetX(curve.X[i]);
        m_list[i]->SetY(curve.Y[i]);
    }
    m_constraining = false;
    CommitPoints();
}

int32_t CFanCurveChart::IndexOf(const CElement* point) const
{
    const auto found = std::find(m_list.begin(), m_list.end(), point);
    return found == m_list.end() ? -1 : static_cast<int32_t>(found - m_list.begin());
}

void CFanCurveChart::OnPointMoved(CElement* point, uint64_t bits)
{
    // Only the point being dragged, the one in front, follows the constraints.
    if (m_constraining || !m_draggable || point != m_points->GetLastChild()) {
        return;
    }
    m_constraining = true;
    if ((bits & WATCH_X_CHANGED) != 0) {
        ConstrainTemperature(point);
    }
    if ((bits & WATCH_Y_CHANGED) != 0) {
        ConstrainDuty(point);
    }
    m_constraining = false;
    GetCompositor().RequestLayout(GetElement());
    GetElement()->Invalidate();
    ShowTooltip(point);
}

void CFanCurveChart::MoveToTemperature(CElement* point, int32_t temperature)
{
    if (temperature == NO_TEMPERATURE) {
        return;
    }
    const int32_t x = XOfTemperature(temperature);
    if (x != point->GetX()) {
        point->SetX(x);
    }
}

// The curve rises in steps of at least 5 degrees: a dragged point stops that far from its
// neighbours, and the outer points bound the inner ones. A curve of fewer than five points has no
// inner points to hold.
void CFanCurveChart::ConstrainTemperature(CElement* point)
{
    if (m_list.size() < FAN_CURVE_POINTS || !point->IsVisible()) {
        return;
    }
    const auto T = [](const CElement* e) { return TemperatureOf(e->GetX()); };
    const auto R = [](const CElement* e) { return TemperatureOf(e->GetX() + e->GetWidth()); };
    CElement* const* p = m_list.data();
    switch (IndexOf(point)) {
    case 1:
        if (p[1]->GetX() < p[0]->GetX()) {
            MoveToTemperature(p[1], T(p[0]));
        } else if (T(p[2]) <= R(p[1])) {
            MoveToTemperature(p[1], T(p[2]) - LEAST_GAP);
        }
        break;
    case 2:
        if (T(p[2]) <= R(p[1])) {
            MoveToTemperature(p[2], T(p[1]) + LEAST_GAP);
        } else if (T(p[3]) <= R(p[2])) {
            MoveToTemperature(p[2], T(p[3]) - LEAST_GAP);
        }
        break;
    case 3:
        if (T(p[3]) <= R(p[2])) {
            MoveToTemperature(p[3], T(p[2]) + LEAST_GAP);
        } else if (p[3]->GetX() > p[4]->GetX()) {
            MoveToTemperature(p[3], T(p[4]));
        }
        break;
    default:
        break;
    }
}

// Duty never falls from left to right: the points on each side give way to the dragged one.
void CFanCurveChart::ConstrainDuty(CElement* point)
{
    const int32_t index = IndexOf(point);
    if (m_list.size() < FAN_CURVE_POINTS || index < 0) {
        return;
    }
    const int32_t bottom = m_points->GetHeight();
    if (point->GetY() + point->GetHeight() > bottom) {
        point->SetY(bottom - point->GetHeight());
    }
    if (point->GetY() < 0) {
        point->SetY(0);
    }
    const auto last = static_cast<int32_t>(m_list.size()) - 1;
    if (index > 0) {
        const CElement* first = m_list.front();
        if (!first->IsVisible() && first->GetY() < point->GetY()) {
            point->SetY(first->GetY());
        }
        for (int32_t i = index - 1; i >= 0 && m_list[i]->IsVisible() && m_list[i]->GetY() < point->GetY(); --i) {
            m_list[i]->SetY(point->GetY());
        }
    }
    if (index < last) {
        const CElement* end = m_list.back();
        if (!end->IsVisible() && end->GetY() > point->GetY()) {
            point->SetY(end->GetY());
        }
        for (int32_t i = index + 1; i <= last && m_list[i]->IsVisible() && m_list[i]->GetY() > point->GetY(); ++i) {
            m_list[i]->SetY(point->GetY());
        }
    }
}

void CFanCurveChart::ShowTooltip(CElement* point)
{
    const CElementWidget* widget = WidgetOf(point);
    DRAG_STATE drag;
    if (widget != nullptr) {
        widget->GetDragState(drag);
    }
    std::u16string text = u"Temperature: " + FormatDecimal(TemperatureOf(point->GetX())) +
                          u"\u00B0C\nFan Power Duty: " + FormatDecimal(DutyOf(point->GetY())) + u"%";
    m_tooltipText = text;
    CElement* tooltip = GetCompositor().GetTooltipElement();
    const GUI_EVENT_CONTEXT& context = GetEventContext();
    const CElement* root = GetCompositor().GetScreenElement();
    if (drag.Dragging && !m_watchingRelease && AddPointerReceiver(GetEventContext(), this) >= 0) {
        m_watchingRelease = true;
    }
    if (!drag.Dragging || tooltip == nullptr || root == nullptr ||
        context.PointerX + TOOLTIP_ROOM_X > root->GetWidth() || context.PointerY + TOOLTIP_ROOM_Y > root->GetHeight()) {
        return;
    }
    tooltip->SetX(context.PointerX);
    tooltip->SetY(context.PointerY + TOOLTIP_BELOW);
    tooltip->SetWidth(TOOLTIP_WIDTH);
    tooltip->SetHeight(TOOLTIP_HEIGHT);
    tooltip->SetVisible(true);
    tooltip->BringToFront();
    if (auto* box = static_cast<CTooltip*>(tooltip->GetDelegate())) {
        box->Show(m_tooltipText);
    }
}

void CFanCurveChart::HideTooltip()
{
    if (CElement* tooltip = GetCompositor().GetTooltipElement()) {
        tooltip->SetX(0);
        tooltip->SetY(0);
        tooltip->SetWidth(0);
        tooltip->SetHeight(0);
        tooltip->SetVisible(false);
        tooltip->SendToBack();
    }
}

void CFanCurveChart::EndDrag()
{
    CRef<CWidget> hold(this);
    GetCompositor().RequestLayout(GetElement());
    HideTooltip();
    m_dragged = true;
    SendEvent(GUI_EVENT_ACTIVATE, nullptr);
}

void CFanCurveChart::OnPrimaryUp(int32_t, int32_t, uint32_t)
{
    RemoveReceiver(GetEventContext(), static_cast<IPointerReceiver*>(this));
    m_watchingRelease = false;
    EndDrag();
}

void CFanCurveChart::OnPointerUp(int32_t, int32_t, uint32_t, CElement*)
{
    EndDrag();
}

void CFanCurveChart::Draw(CCanvas& canvas)
{
    CNodeWidget::Draw(canvas);
    FAN_CURVE_POINTS_XY curve{};
    if (m_mode != FAN_MODE_MANUAL) {
        if (m_block.ReadCurve(m_mode, curve)) {
            DrawCurve(canvas, curve, CURVE_COLOUR, false);
        }
        return;
    }
    if (m_list.size() < FAN_CURVE_POINTS) {
        return;
    }
    const bool fromBelowSecond = m_flag != 0;
    if (m_block.ReadCurve(FAN_MODE_MANUAL, curve)) {
        DrawCurve(canvas, curve, KEPT_CURVE_COLOUR, fromBelowSecond);
    }
    for (size_t i = 0; i < FAN_CURVE_POINTS; ++i) {
        curve.X[i] = m_list[i]->GetX();
        curve.Y[i] = m_list[i]->GetY();
    }
    DrawCurve(canvas, curve, LIVE_CURVE_COLOUR, fromBelowSecond);
}

void CFanCurveChart::DrawCurve(CCanvas& canvas, const FAN_CURVE_POINTS_XY& curve, ARGB colour,
                               bool fromBelowSecond) const
{
    const auto h = static_cast<float>(GetInnerElement()->GetHeight());
    const auto w = static_cast<float>(GetElement()->GetWidth());
    const auto ox = static_cast<float>(m_originX);
    const auto oy = static_cast<float>(m_originY);
    CPath path;
    path.MoveTo(ox, h - oy);
    if (fromBelowSecond) {
        path.LineTo(ox + static_cast<float>(curve.X[1]), h - oy);
    } else {
        path.LineTo(ox, oy + static_cast<float>(curve.Y[0]));
    }
    for (size_t i = 0; i < FAN_CURVE_POINTS; ++i) {
        path.LineTo(static_cast<float>(curve.X[i]) + ox, static_cast<float>(curve.Y[i]) + oy);
    }
    path.LineTo(w - ox, static_cast<float>(curve.Y[FAN_CURVE_POINTS - 1]) + oy);
    PAINT paint;
    paint.Style = PAINT_STYLE::STROKE;
    paint.StrokeWidth = CURVE_WIDTH;
    paint.Colour = colour;
    canvas.DrawPath(path, paint);
}
