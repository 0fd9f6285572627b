// The focus manager decides which element receives the keyboard: it keeps the focusable elements that
// pages register in one ordered list (oldest to newest is "forward"), remembers the focused entry, and
// turns engine key actions into navigation calls on the focused element or, failing that, its
// ancestors or the current page. An element that dies leaves the list.
#pragma once

#include <cstdint>

#include "gui/framework/element.h"
#include "gui/framework/event_context.h"

extern CElement* gFocusedElement;

// A container takes the focus over from the element inside it: the child of content (the container's
// own element for a page) that holds the focused element becomes the container's focused child, and
// the container becomes the focused element and is told so.
void TakeOverFocus(CElement* container, const CElement* content);

enum FOCUS_DIRECTION : uint32_t {
    FOCUS_BACKWARD = 1,
    FOCUS_FORWARD = 2,
    FOCUS_OLDEST = 3,
    FOCUS_NEWEST = 4,
    FOCUS_NEWEST_ENABLED = 5,
    FOCUS_OLDEST_ENABLED = 6,
    FOCUS_CURRENT = 7,
};

class CFocusManager : public IKeyReceiver, private IElementForgetter {
public:
    static constexpr int32_t MAX_CHAIN = 20;

    CFocusManager();
    ~CFocusManager();
    CFocusManager(const CFocusManager&) = delete;
    CFocusManager& operator=(const CFocusManager&) = delete;

    void OnKey(uint32_t action) override;
    void Register(CElement* element, bool enabled) override;
    void FocusFirst() override;
    void AddChain(CElement* const* elements, int32_t count) override;
    void InsertChain(CElement* after, CElement* const* elements, int32_t count) override;
    void RemoveChain(CElement* element, CElement* const* elements, int32_t count) override;
    void Reset() override;
    CElement* GetFocused() override;
    void SetFocus(CElement* element) override;
    void Unfocus(CElement* element);
    void FindFocusTarget(uint32_t direction, CElement** out) override;
    int32_t Count() const { return m_count; }
    // Elements in forward order, for checks of the list.
    int32_t CollectForward(CElement** out, int32_t capacity) const;

private:
    struct ENTRY {
        bool Enabled;
        CElement* Element;
        ENTRY* Forward;
        ENTRY* Backward;
    };

    void ForgetElement(CElement* element) override;
    ENTRY* Find(const CElement* element) const;
    void Unlink(ENTRY* entry);

    ENTRY* m_newest = nullptr;
    ENTRY* m_oldest = nullptr;
    ENTRY* m_focused = nullptr;
    int32_t m_count = 0;
    int32_t m_receiverIndex = -1;
};
