#include "gui/widgets/leaves/on_screen_keyboard_window.h"

#include <algorithm>
#include <new>
#include <vector>

#include "gui/framework/compositor.h"

namespace {

// The keyboard element lies in the inner element: beside the frame's side and under its title.
// The key under which the keyboard's picture is kept: the protocol's GUID.
constexpr uint8_t KEYBOARD_PICTURE_KEY[16] = {0xF3, 0x60, 0xFD, 0x96, 0x15, 0x05, 0x11, 0x4A,
                                              0x84, 0xF1, 0x2E, 0xB1, 0xCB, 0x5B, 0xA5, 0xA3};
constexpr int32_t TITLE_SHARE = 5;

} // namespace

COnScreenKeyboardWindow* COnScreenKeyboardWindow::Create(CElement* parent, IScreenKeyboard* keyboard)
{
    auto* window = new (std::nothrow) COnScreenKeyboardWindow(parent, keyboard);
    if (window != nullptr && (window->GetElement() == nullptr || window->m_keyboard == nullptr)) {
        window->Release();
        return nullptr;
    }
    return window;
}

COnScreenKeyboardWindow::COnScreenKeyboardWindow(CElement* parent, IScreenKeyboard* keyboard)
    : CNodeWidget(parent), m_source(keyboard)
{
    CElement* element = GetElement();
    if (element == nullptr || GetInnerElement() == nullptr) {
        return;
    }
    m_keyboard = CElement::Create(GetInnerElement());
    if (m_keyboard == nullptr) {
        return;
    }
    m_keyboard->SetBackgroundColour(KEYBOARD_BACKGROUND);
    m_keyboard->SetFocusable(true);
    m_keyboard->SetAcceptsPointer(true);
    element->SetBackgroundColour(FRAME_COLOUR);
    element->SetFocusable(true);
    element->SetAcceptsPointer(true);
    SetDragEnabled(false);
}

void COnScreenKeyboardWindow::SetIfDifferent(CElement* e, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (e->GetX() != x) {
        e->SetX(x);
    }
    if (e->GetY() != y) {
        e->SetY(y);
    }
    if (e->GetWidth() != width) {
        e->SetWidth(width);
    }
    if (e->GetHeight() != height) {
        e->SetHeight(height);
    }
}

// A size that is zero, larger than any screen, or that the element cannot hold is not drawn: the
// window keeps the picture it had.
void COnScreenKeyboardWindow::Resize(bool redraw)
{
    if (m_source == nullptr) {
        return;
    }
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    if (!m_source->GetPosition(x, y) || !m_source->GetSize(width, height) || width > LARGEST_SIDE ||
        height > LARGEST_SIDE) {
        return;
    }
    if (height != 0) {
        m_titleHeight = static_cast<int32_t>(height) / TITLE_SHARE;
    }
    const auto w = static_cast<int32_t>(width);
    const auto h = static_cast<int32_t>(height);
    SetIfDifferent(GetElement(), x - m_horizontalMargin - SIDE, y - m_verticalMargin - m_titleHeight,
                   w + 2 * m_horizontalMargin + 2 * SIDE, m_titleHeight + h + 2 * m_verticalMargin + SIDE);
    if (!redraw || width == 0 || height == 0) {
        return;
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    if (!m_source->Draw(pixels, width, height)) {
        return;
    }
    const auto held = static_cast<size_t>(std::max(m_keyboard->GetWidth(), 0)) *
                      static_cast<size_t>(std::max(m_keyboard->GetHeight(), 0));
    if (held == 0 || held > pixels.size()) {
        return;
    }
    m_keyboard->SetDrawImage(true);
    m_keyboard->SetPixels(pixels.data(), held * sizeof(uint32_t), KEYBOARD_PICTURE_KEY);
}

void COnScreenKeyboardWindow::OnPointerEnter(int32_t, int32_t, uint32_t, CElement* target)
{
    m_overFrame = target == GetElement();
}

void COnScreenKeyboardWindow::OnPointerLeave(int32_t, int32_t, uint32_t, CElement* target)
{
    m_overFrame = target != GetElement();
}

// Only a press on the frame moves the window; the keyboard's own picture takes its presses.
void COnScreenKeyboardWindow::OnPointerDown(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    SetDragEnabled(m_overFrame || target == GetElement());
    CNodeWidget::OnPointerDown(x, y, buttons, target);
    m_dragging = true;
}

void COnScreenKeyboardWindow::OnPointerUp(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    CNodeWidget::OnPointerUp(x, y, buttons, target);
    m_dragging = false;
    CElement* element = GetElement();
    if (const CElement* screen = GetCompositor().GetScreenElement(); screen != nullptr && screen->GetWidth() > 0) {
        const int32_t right = std::max(screen->GetWidth() - element->GetWidth(), 0);
        const int32_t bottom = std::max(screen->GetHeight() - element->GetHeight(), 0);
        SetIfDifferent(element, std::clamp(element->GetX(), 0, right), std::clamp(element->GetY(), 0, bottom),
                       element->GetWidth(), element->GetHeight());
    }
    if (m_source != nullptr) {
        const CElement* inner = GetInnerElement();
        m_source->SetPosition(inner->GetScreenX() + SIDE, inner->GetScreenY() + m_titleHeight);
    }
    m_overFrame = false;
    SetDragEnabled(false);
}

void COnScreenKeyboardWindow::OnWidthChanged()
{
    CNodeWidget::OnWidthChanged();
    if (m_keyboard != nullptr) {
        m_keyboard->SetWidth(GetInnerElement()->GetWidth() - 2 * SIDE);
    }
}

void COnScreenKeyboardWindow::OnHeightChanged()
{
    CNodeWidget::OnHeightChanged();
    if (m_keyboard != nullptr) {
        m_keyboard->SetHeight(GetInnerElement()->GetHeight() - m_titleHeight - SIDE);
        m_keyboard->SetY(m_titleHeight);
    }
}

void COnScreenKeyboardWindow::OnXChanged()
{
    if (m_keyboard != nullptr) {
        m_keyboard->SetX(SIDE);
    }
}

void COnScreenKeyboardWindow::OnYChanged()
{
    if (m_keyboard != nullptr) {
        m_keyboard->SetY(m_titleHeight);
    }
}
