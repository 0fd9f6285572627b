#include "gui/framework/trackers.h"

#include <algorithm>
#include <cmath>

#include "gui/framework/clock.h"

namespace {

constexpr double NANOSECONDS_PER_MILLISECOND = 1'000'000.0;
constexpr double MILLISECONDS_PER_SECOND = 1000.0;

int32_t Clamp(int32_t value, int32_t minimum, int32_t maximum)
{
    if (minimum != NO_LIMIT) {
        value = std::max(value, minimum);
    }
    if (maximum != NO_LIMIT) {
        value = std::min(value, maximum);
    }
    return value;
}

bool MovesX(int32_t mode)
{
    return mode == TRACK_HORIZONTAL || mode == TRACK_BOTH;
}
bool MovesY(int32_t mode)
{
    return mode == TRACK_VERTICAL || mode == TRACK_BOTH;
}

// A receiver slot after the dispatcher's: the first free one, or -1.
int32_t TakeReceiverSlot(IPointerReceiver* receiver)
{
    return AddPointerReceiver(GetEventContext(), receiver);
}

void GiveBackReceiverSlot(IPointerReceiver* receiver, int32_t& index)
{
    if (index >= 0) {
        RemoveReceiver(GetEventContext(), receiver);
    }
    index = -1;
}

// Snaps to the grid that carries the velocity's sign, rounding half away from the start.
int32_t Snap(int32_t end, int32_t grid, double velocity)
{
    const int32_t s = velocity < 0 ? -grid : grid;
    if (s == 0) {
        return end;
    }
    return s * ((end + s / 2) / s);
}

} // namespace

CDragTracker::~CDragTracker()
{
    GiveBackReceiverSlot(this, m_receiverIndex);
}

void CDragTracker::Press()
{
    if (Element != nullptr) {
        const GUI_EVENT_CONTEXT& context = GetEventContext();
        m_pressX = context.PointerX;
        m_pressY = context.PointerY;
        m_offsetX = Element->GetScreenX() - m_pressX;
        m_offsetY = Element->GetScreenY() - m_pressY;
        if (m_receiverIndex < 0) {
            m_receiverIndex = TakeReceiverSlot(this);
        }
        m_active = true;
    }
    m_sampleCount = 0;
    m_ringIndex = 0;
}

void CDragTracker::OnPointerMove(int32_t x, int32_t y, uint32_t)
{
    if (m_active && Element != nullptr) {
        const CElement* parent = Element->GetParent();
        const int32_t parentX = parent != nullptr ? parent->GetScreenX() : 0;
        const int32_t parentY = parent != nullptr ? parent->GetScreenY() : 0;
        const int32_t newX = Clamp(x + m_offsetX - parentX, MinimumX, MaximumX);
        int32_t newY = y + m_offsetY - parentY;
        if (ProportionalVertical) {
            newY = m_pressY + Element->GetHeight() * (m_pressY - y) / PROPORTIONAL_SPAN + m_offsetY - parentY;
        }
        newY = Clamp(newY, MinimumY, MaximumY);
        if (MovesX(Mode)) {
            Element->SetX(newX);
        }
        if (MovesY(Mode)) {
            Element->SetY(newY);
        }
    }
    m_previous = m_current;
    m_current = {GetNanoseconds(), x, y};
    double dt = static_cast<double>(m_current.Nanoseconds - m_previous.Nanoseconds) / NANOSECONDS_PER_MILLISECOND;
    if (dt == 0) {
        dt = 1.0;
    }
    m_velocityX[m_ringIndex] = (m_current.X - m_previous.X) * MILLISECONDS_PER_SECOND / dt;
    m_velocityY[m_ringIndex] = (m_current.Y - m_previous.Y) * MILLISECONDS_PER_SECOND / dt;
    ++m_sampleCount;
    m_ringIndex = (m_ringIndex + 1) % VELOCITY_SAMPLES;
}

void CDragTracker::Release()
{
    if (Element != nullptr) {
        GiveBackReceiverSlot(this, m_receiverIndex);
        m_active = false;
    }
    m_releaseVelocityX = 0;
    m_releaseVelocityY = 0;
    if (m_sampleCount < VELOCITY_SAMPLES) {
        return;
    }
    const GUI_EVENT_CONTEXT& context = GetEventContext();
    if (std::abs(m_pressX - context.PointerX) <= TAP_DISTANCE &&
        std::abs(m_pressY - context.PointerY) <= TAP_DISTANCE) {
        return;
    }
    double sumX = 0;
    double sumY = 0;
    for (int32_t i = 0; i < VELOCITY_SAMPLES; ++i) {
        sumX += m_velocityX[i];
        sumY += m_velocityY[i];
    }
    m_releaseVelocityX = sumX / VELOCITY_SAMPLES;
    m_releaseVelocityY = sumY / VELOCITY_SAMPLES;
}

CResizeTracker::~CResizeTracker()
{
    GiveBackReceiverSlot(this, m_receiverIndex);
}

void CResizeTracker::Press()
{
    if (Element == nullptr) {
        return;
    }
    const GUI_EVENT_CONTEXT& context = GetEventContext();
    m_pressX = context.PointerX;
    m_pressY = context.PointerY;
    m_startWidth = Element->GetWidth();
    m_startHeight = Element->GetHeight();
    if (m_receiverIndex < 0) {
        m_receiverIndex = TakeReceiverSlot(this);
    }
    m_active = true;
}

void CResizeTracker::Release()
{
    GiveBackReceiverSlot(this, m_receiverIndex);
    m_active = false;
}

void CResizeTracker::OnPointerMove(int32_t x, int32_t y, uint32_t)
{
    if (!m_active || Element == nullptr) {
        return;
    }
    if (MovesX(Mode)) {
        Element->SetWidth(Clamp(m_startWidth + (x - m_pressX), MinimumWidth, MaximumWidth));
    }
    if (MovesY(Mode)) {
        Element->SetHeight(Clamp(m_startHeight + (y - m_pressY), MinimumHeight, MaximumHeight));
    }
}

CKineticScroller::CKineticScroller(int32_t axis) : Axis(axis)
{
    m_drag.Mode = axis;
    m_fling.SetListener(this, 0);
    m_fling.SetEasing(EaseLinear);
}

void CKineticScroller::SetElement(CElement* element)
{
    m_element = element;
    m_drag.Element = element;
}

void CKineticScroller::Press()
{
    m_fling.Stop();
    m_drag.Press();
}

void CKineticScroller::PlanFling(double velocityX, double velocityY, int32_t startX, int32_t startY)
{
    const double a = Deceleration;
    const double tx = std::fabs(velocityX) / a;
    const double ty = std::fabs(velocityY) / a;
    const double ax = velocityX < 0 ? -a : a;
    const double ay = velocityY < 0 ? -a : a;
    m_startX = startX;
    m_startY = startY;
    m_endX = static_cast<int32_t>(velocityX * tx + startX - ax * tx * tx * 0.5);
    m_endY = static_cast<int32_t>(velocityY * ty + startY - ay * ty * ty * 0.5);
    if (SnapEnabled) {
        m_endX = Snap(m_endX, SnapGridX, velocityX);
        m_endY = Snap(m_endY, SnapGridY, velocityY);
    }
    const double seconds = std::max({tx, ty, MINIMUM_FLING_SECONDS});
    m_fling.Stop();
    m_fling.SetDuration(static_cast<uint32_t>(seconds * MILLISECONDS_PER_SECOND));
    m_fling.SetEasing(EaseOut);
}

void CKineticScroller::Release()
{
    m_drag.Release();
    const auto vx = static_cast<double>(static_cast<int32_t>(m_drag.ReleaseVelocityX()));
    const auto vy = static_cast<double>(static_cast<int32_t>(m_drag.ReleaseVelocityY()));
    const bool still = (Axis == TRACK_HORIZONTAL && vx == 0) || (Axis == TRACK_VERTICAL && vy == 0) ||
                       (Axis == TRACK_BOTH && vx == 0 && vy == 0);
    if (still || m_element == nullptr || Deceleration <= 0) {
        return;
    }
    PlanFling(vx, vy, m_element->GetX(), m_element->GetY());
    m_fling.Start(GetMilliseconds());
}

void CKineticScroller::OnAnimationProgress(uint32_t, double eased)
{
    if (m_element == nullptr) {
        return;
    }
    const int32_t x = Clamp(static_cast<int32_t>((m_endX - m_startX) * eased + m_startX), MinimumX, MaximumX);
    const int32_t y = Clamp(static_cast<int32_t>((m_endY - m_startY) * eased + m_startY), MinimumY, MaximumY);
    if (MovesX(Axis)) {
        m_element->SetX(x);
    }
    if (MovesY(Axis)) {
        m_element->SetY(y);
    }
}
