// The pointer dispatcher turns the event loop's pointer transitions into element events: it hit-tests
// from its root element, tracks the hovered and the captured element, decides what is a click, and
// moves the keyboard focus to a clicked element. It is the first pointer receiver, and it owns the
// focus manager, the first key receiver.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/framework/element.h"
#include "gui/framework/event_context.h"
#include "gui/framework/focus_manager.h"

class CPointerDispatcher : public IPointerReceiver, private IElementForgetter {
public:
    // A release this far from the press, on either axis, is no click.
    static constexpr int32_t CLICK_DISTANCE = 20;

    CPointerDispatcher();
    ~CPointerDispatcher();
    CPointerDispatcher(const CPointerDispatcher&) = delete;
    CPointerDispatcher& operator=(const CPointerDispatcher&) = delete;

    // Makes the element the root of hit tests; the earlier root is kept on the root stack. NULL makes
    // the dispatcher ignore all events.
    void PushRoot(CElement* root);
    // Gives the root back to the one before the last push (NULL when there was none): a front end
    // that ends takes its root off the stack, so the stack never holds an element that is gone.
    void PopRoot();
    CElement* GetRoot() const { return m_root; }
    CElement* GetCaptured() const { return m_captured; }
    CElement* GetHovered() const { return m_hovered; }
    int32_t ReceiverIndex() const { return m_receiverIndex; }
    CFocusManager& Focus() { return m_focus; }

    void OnPointerMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnPrimaryDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnPrimaryUp(int32_t x, int32_t y, uint32_t flags) override;
    void OnSecondaryDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnSecondaryUp(int32_t x, int32_t y, uint32_t flags) override;
    void OnThirdAction(int32_t x, int32_t y, uint32_t flags) override;
    void ClearTarget() override { m_hovered = nullptr; }
    // Releases a capture without a click: the press point is moved out of reach for one release.
    void ReleaseCapture() override;

private:
    static constexpr int32_t NO_PRESS = -1;

    void ForgetElement(CElement* element) override;
    CElement* Hit(int32_t x, int32_t y) const;
    void ClearPress() { m_pressX = m_pressY = NO_PRESS; }

    std::vector<CElement*> m_rootStack;
    CElement* m_root = nullptr;
    CElement* m_captured = nullptr;
    int32_t m_receiverIndex = -1;
    CElement* m_hovered = nullptr;
    int32_t m_pressX = 0;
    int32_t m_pressY = 0;
    CFocusManager m_focus;
};

// The front end's dispatcher, created on first use.
CPointerDispatcher& GetPointerDispatcher();
