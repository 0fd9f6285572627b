#include "gui/framework/pointer_dispatcher.h"

#include <cstdlib>

namespace {

int32_t RelativeX(int32_t x, const CElement* element)
{
    return x - element->GetScreenX();
}
int32_t RelativeY(int32_t y, const CElement* element)
{
    return y - element->GetScreenY();
}

} // namespace

CPointerDispatcher::CPointerDispatcher()
{
    RegisterElementForgetter(this);
    m_receiverIndex = AddPointerReceiver(GetEventContext(), this);
}

CPointerDispatcher::~CPointerDispatcher()
{
    RemoveReceiver(GetEventContext(), this);
    UnregisterElementForgetter(this);
}

void CPointerDispatcher::PushRoot(CElement* root)
{
    m_rootStack.push_back(m_root);
    m_root = root;
    m_captured = nullptr;
    m_hovered = nullptr;
}

void CPointerDispatcher::PopRoot()
{
    m_root = nullptr;
    if (!m_rootStack.empty()) {
        m_root = m_rootStack.back();
        m_rootStack.pop_back();
    }
    m_captured = nullptr;
    m_hovered = nullptr;
}

void CPointerDispatcher::ForgetElement(CElement* element)
{
    if (m_captured == element) {
        m_captured = nullptr;
    }
    if (m_hovered == element) {
        m_hovered = nullptr;
    }
    for (CElement*& root : m_rootStack) {
        if (root == element) {
            root = nullptr;
        }
    }
    if (m_root == element) {
        m_root = nullptr;
    }
}

CElement* CPointerDispatcher::Hit(int32_t x, int32_t y) const
{
    return m_root->HitTest(x, y, true);
}

void CPointerDispatcher::OnPointerMove(int32_t x, int32_t y, uint32_t flags)
{
    if (m_root == nullptr) {
        return;
    }
    CElementRef hit(Hit(x, y));
    if (m_hovered != nullptr && m_hovered != hit.Get()) {
        CElementRef left(m_hovered);
        m_hovered = nullptr;
        left->PointerLeave(RelativeX(x, left.Get()), RelativeY(y, left.Get()), flags, hit.Get());
    }
    if (m_captured != nullptr) {
        CElementRef captured(m_captured);
        captured->PointerDrag(RelativeX(x, captured.Get()), RelativeY(y, captured.Get()), flags, hit.Get());
    } else if (hit.Get() != nullptr) {
        m_hovered = hit.Get();
        hit->PointerEnter(RelativeX(x, hit.Get()), RelativeY(y, hit.Get()), flags, hit.Get());
    }
    ClearPress();
}

void CPointerDispatcher::OnPrimaryDown(int32_t x, int32_t y, uint32_t flags)
{
    if (m_root == nullptr) {
        return;
    }
    CElementRef hit(Hit(x, y));
    if (hit.Get() == nullptr) {
        return;
    }
    m_captured = hit.Get();
    m_pressX = x;
    m_pressY = y;
    hit->PointerDown(RelativeX(x, hit.Get()), RelativeY(y, hit.Get()), flags, hit.Get());
}

void CPointerDispatcher::OnPrimaryUp(int32_t x, int32_t y, uint32_t flags)
{
    if (m_root == nullptr) {
        return;
    }
    CElementRef hit(Hit(x, y));
    if (m_captured != nullptr) {
        CElementRef captured(m_captured);
        m_captured = nullptr;
        CElementRef focused(m_focus.GetFocused());
        if (focused.Get() != nullptr && focused.Get() != captured.Get()) {
            focused->PointerUpOutside(RelativeX(x, focused.Get()), RelativeY(y, focused.Get()), flags, hit.Get());
        }
        captured->PointerUp(RelativeX(x, captured.Get()), RelativeY(y, captured.Get()), flags, hit.Get());
        const bool pressed = m_pressX != NO_PRESS || m_pressY != NO_PRESS;
        if (pressed && std::abs(x - m_pressX) <= CLICK_DISTANCE && std::abs(y - m_pressY) <= CLICK_DISTANCE) {
            CElement* stillFocused = m_focus.GetFocused();
            if (stillFocused != nullptr && stillFocused != captured.Get()) {
                m_focus.SetFocus(captured.Get());
            }
            captured->Click(RelativeX(x, captured.Get()), RelativeY(y, captured.Get()), flags, hit.Get());
        }
    }
    ClearPress();
}

void CPointerDispatcher::OnSecondaryDown(int32_t x, int32_t y, uint32_t flags)
{
    if (m_root == nullptr) {
        return;
    }
    CElementRef hit(Hit(x, y));
    if (hit.Get() == nullptr) {
        return;
    }
    m_captured = hit.Get();
    hit->SecondaryDown(RelativeX(x, hit.Get()), RelativeY(y, hit.Get()), flags, hit.Get());
}

void CPointerDispatcher::OnSecondaryUp(int32_t x, int32_t y, uint32_t flags)
{
    if (m_root == nullptr) {
        return;
    }
    CElementRef hit(Hit(x, y));
    // The release ends the capture, so hovering works again after a secondary click.
    m_captured = nullptr;
    if (hit.Get() == nullptr) {
        return;
    }
    hit->SecondaryUp(RelativeX(x, hit.Get()), RelativeY(y, hit.Get()), flags, hit.Get());
}

void CPointerDispatcher::OnThirdAction(int32_t x, int32_t y, uint32_t flags)
{
    if (m_root == nullptr) {
        return;
    }
    CElementRef hit(Hit(x, y));
    if (hit.Get() == nullptr) {
        return;
    }
    hit->PointerAux(RelativeX(x, hit.Get()), RelativeY(y, hit.Get()), flags, hit.Get());
}

void CPointerDispatcher::ReleaseCapture()
{
    const int32_t pressX = m_pressX;
    const int32_t pressY = m_pressY;
    constexpr int32_t OUT_OF_REACH = 5 * CLICK_DISTANCE;
    m_pressX = OUT_OF_REACH;
    m_pressY = OUT_OF_REACH;
    OnPrimaryUp(0, 0, 0);
    m_pressX = pressX;
    m_pressY = pressY;
}

CPointerDispatcher& GetPointerDispatcher()
{
    static CPointerDispatcher* dispatcher = new CPointerDispatcher;
    return *dispatcher;
}
