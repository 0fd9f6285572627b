// The frame in which the front end shows the platform's on-screen keyboard. The keyboard draws into
// a pixel buffer that the window shows; the window follows the keyboard's place and size, and the
// user drags it by its frame. The keyboard bridge makes the one window and speaks to the keyboard
// driver for it.
#pragma once

#include <cstdint>
#include <span>

#include "gui/widgets/node_widget.h"

// What the window asks of the keyboard driver; the bridge answers through the driver's protocol.
class IScreenKeyboard {
public:
    virtual bool GetPosition(int32_t& x, int32_t& y) = 0;
    virtual bool GetSize(uint32_t& width, uint32_t& height) = 0;
    virtual void SetPosition(int32_t x, int32_t y) = 0;
    // Draws the keyboard into a buffer of width x height pixels; false when it did not.
    virtual bool Draw(std::span<uint32_t> pixels, uint32_t width, uint32_t height) = 0;

protected:
    ~IScreenKeyboard() = default;
};

class COnScreenKeyboardWindow : public CNodeWidget {
public:
    static constexpr ARGB FRAME_COLOUR = 0xFFF08040;
    static constexpr ARGB KEYBOARD_BACKGROUND = 0xFFEFEFEF;
    static constexpr int32_t FIRST_TITLE_HEIGHT = 15;
    static constexpr int32_t SIDE = 2;
    // A keyboard larger than the largest screen is refused.
    static constexpr uint32_t LARGEST_SIDE = 4096;

    // The keyboard is borrowed; the bridge keeps it as long as the window.
    static COnScreenKeyboardWindow* Create(CElement* parent, IScreenKeyboard* keyboard);

    CElement* GetContentElement() const override { return m_keyboard; }
    // Follows the keyboard's place and size and, with redraw, shows a fresh picture of it.
    void Resize(bool redraw);

    void OnPointerDown(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerUp(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnXChanged() override;
    void OnYChanged() override;
    void OnWidthChanged() override;
    void OnHeightChanged() override;

    bool IsDragging() const { return m_dragging; }
    int32_t GetTitleHeight() const { return m_titleHeight; }
    CElement* GetKeyboardElement() const { return m_keyboard; }
    void ForgetKeyboard() { m_source = nullptr; }

private:
    COnScreenKeyboardWindow(CElement* parent, IScreenKeyboard* keyboard);
    ~COnScreenKeyboardWindow() override = default;

    static void SetIfDifferent(CElement* e, int32_t x, int32_t y, int32_t width, int32_t height);

    IScreenKeyboard* m_source;
    CElement* m_keyboard = nullptr;
    int32_t m_titleHeight = FIRST_TITLE_HEIGHT;
    bool m_dragging = false;
    bool m_overFrame = false;
};
