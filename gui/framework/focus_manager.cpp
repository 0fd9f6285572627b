#include "gui/framework/focus_manager.h"

#include <new>

#include "gui/framework/compositor.h"
#include "gui/framework/widget.h"

CElement* gFocusedElement = nullptr;

void TakeOverFocus(CElement* container, const CElement* content)
{
    CElement* child = gFocusedElement;
    while (child != nullptr && child->GetParent() != content) {
        child = child->GetParent();
    }
    if (child != nullptr) {
        container->SetFocusedChild(child);
    }
    gFocusedElement = container;
    container->PostNotification(NOTIFY_FOCUS);
}

CFocusManager::CFocusManager()
{
    RegisterElementForgetter(this);
    m_receiverIndex = AddKeyReceiver(GetEventContext(), this);
}

CFocusManager::~CFocusManager()
{
    RemoveReceiver(GetEventContext(), this);
    UnregisterElementForgetter(this);
    for (ENTRY* e = m_oldest; e != nullptr;) {
        ENTRY* next = e->Forward;
        delete e;
        e = next;
    }
}

CFocusManager::ENTRY* CFocusManager::Find(const CElement* element) const
{
    for (ENTRY* e = m_newest; e != nullptr; e = e->Backward) {
        if (e->Element == element) {
            return e;
        }
    }
    return nullptr;
}

void CFocusManager::Unlink(ENTRY* entry)
{
    if (entry->Backward != nullptr) {
        entry->Backward->Forward = entry->Forward;
    } else if (m_oldest == entry) {
        m_oldest = entry->Forward;
    }
    if (entry->Forward != nullptr) {
        entry->Forward->Backward = entry->Backward;
    } else if (m_newest == entry) {
        m_newest = entry->Backward;
    }
    entry->Forward = nullptr;
    entry->Backward = nullptr;
}

void CFocusManager::ForgetElement(CElement* element)
{
    ENTRY* entry = Find(element);
    if (entry != nullptr) {
        if (m_focused == entry) {
            m_focused = nullptr;
        }
        Unlink(entry);
        delete entry;
        --m_count;
    }
    if (gFocusedElement == element) {
        gFocusedElement = nullptr;
    }
}

void CFocusManager::Register(CElement* element, bool enabled)
{
    if (element == nullptr) {
        return;
    }
    if (ENTRY* entry = Find(element)) {
        entry->Enabled = enabled;
        return;
    }
    auto* entry = new (std::nothrow) ENTRY{enabled, element, nullptr, m_newest};
    if (entry == nullptr) {
        return;
    }
    if (m_newest != nullptr) {
        m_newest->Forward = entry;
    } else {
        m_oldest = entry;
    }
    m_newest = entry;
    ++m_count;
}

void CFocusManager::FocusFirst()
{
    for (ENTRY* e = m_oldest; e != nullptr; e = e->Forward) {
        if (e->Enabled) {
            SetFocus(e->Element);
            return;
        }
    }
}

CElement* CFocusManager::GetFocused()
{
    if (m_focused == nullptr || !m_focused->Enabled) {
        FocusFirst();
    }
    return m_focused != nullptr && m_focused->Enabled ? m_focused->Element : nullptr;
}

void CFocusManager::SetFocus(CElement* element)
{
    ENTRY* entry = element != nullptr ? Find(element) : nullptr;
    if (entry == nullptr || !entry->Enabled) {
        return;
    }
    CElementRef keep(element);
    if (m_focused != nullptr) {
        CElementRef previous(m_focused->Element);
        m_focused = nullptr;
        previous->BlurDelegate();
    }
    // The blur handler may have removed the element; it then has no entry any more.
    entry = Find(element);
    if (entry == nullptr) {
        return;
    }
    m_focused = entry;
    element->FocusDelegate();
}

void CFocusManager::Unfocus(CElement* element)
{
    if (m_focused != nullptr && m_focused->Element == element) {
        m_focused = nullptr;
        CElementRef keep(element);
        element->BlurDelegate();
    }
}

void CFocusManager::Reset()
{
    if (!GetEventContext().Quit && m_focused != nullptr) {
        CElementRef focused(m_focused->Element);
        m_focused = nullptr;
        focused->BlurDelegate();
    }
    for (ENTRY* e = m_oldest; e != nullptr;) {
        ENTRY* next = e->Forward;
        delete e;
        e = next;
    }
    m_oldest = nullptr;
    m_newest = nullptr;
    m_focused = nullptr;
    m_count = 0;
}

void CFocusManager::OnKey(uint32_t action)
{
    if (m_focused == nullptr) {
        if (CElement* page = GetCompositor().GetCurrentPageElement()) {
            CElementRef keep(page);
            page->Navigate(action);
        }
        return;
    }
    CElementRef focused(m_focused->Element);
    CElement* target = focused.Get();
    // A key-routing element hands its keys to the entry after it; the last one keeps them.
    if (focused->GetKeyRouting() && m_focused->Forward != nullptr) {
        target = m_focused->Forward->Element;
    }
    if (CElementRef(target)->Navigate(action)) {
        return;
    }
    for (CElementRef e(focused->GetParent()); e; e = e->GetParent()) {
        if (e->Navigate(action)) {
            return;
        }
    }
}

void CFocusManager::FindFocusTarget(uint32_t direction, CElement** out)
{
    if (out == nullptr) {
        return;
    }
    ENTRY* answer = nullptr;
    switch (direction) {
    case FOCUS_BACKWARD:
        for (ENTRY* e = m_focused != nullptr ? m_focused->Backward : nullptr; e != nullptr && answer == nullptr;
             e = e->Backward) {
            answer = e->Enabled ? e : nullptr;
        }
        break;
    case FOCUS_FORWARD:
        for (ENTRY* e = m_focused != nullptr ? m_focused->Forward : nullptr; e != nullptr && answer == nullptr;
             e = e->Forward) {
            answer = e->Enabled ? e : nullptr;
        }
        break;
    case FOCUS_OLDEST:
        answer = m_oldest;
        break;
    case FOCUS_NEWEST:
        answer = m_newest;
        break;
    case FOCUS_NEWEST_ENABLED:
        for (ENTRY* e = m_newest; e != nullptr && answer == nullptr; e = e->Backward) {
            answer = e->Enabled ? e : nullptr;
        }
        break;
    case FOCUS_OLDEST_ENABLED:
        for (ENTRY* e = m_oldest; e != nullptr && answer == nullptr; e = e->Forward) {
            answer = e->Enabled ? e : nullptr;
        }
        break;
    case FOCUS_CURRENT:
        answer = m_focused;
        break;
    default:
        break;
    }
    if (answer != nullptr) {
        *out = answer->Element;
    }
}

void CFocusManager::AddChain(CElement* const* elements, int32_t count)
{
    if (elements == nullptr || count <= 0 || count > MAX_CHAIN) {
        return;
    }
    ENTRY* entries[MAX_CHAIN];
    for (int32_t i = 0; i < count; ++i) {
        entries[i] = Find(elements[i]);
        if (entries[i] == nullptr) {
            return;
        }
    }
    // The run takes the place of the listed entries: after the entry before the first one met going
    // forward, before the entry after the last one met going backward.
    auto listed = [&](const ENTRY* e) {
        for (int32_t i = 0; i < count; ++i) {
            if (entries[i] == e) {
                return true;
            }
        }
        return false;
    };
    ENTRY* before = nullptr;
    for (ENTRY* e = m_oldest; e != nullptr; e = e->Forward) {
        if (listed(e)) {
            break;
        }
        before = e;
    }
    ENTRY* after = nullptr;
    for (ENTRY* e = m_newest; e != nullptr; e = e->Backward) {
        if (listed(e)) {
            break;
        }
        after = e;
    }
    for (int32_t i = 0; i < count; ++i) {
        Unlink(entries[i]);
    }
    // Entries between the listed ones that were not listed go behind the run, so none is lost.
    for (int32_t i = 0; i < count; ++i) {
        entries[i]->Backward = i == 0 ? before : entries[i - 1];
        entries[i]->Forward = i + 1 < count ? entries[i + 1] : after;
    }
    if (before != nullptr) {
        before->Forward = entries[0];
    } else {
        m_oldest = entries[0];
    }
    if (after != nullptr) {
        after->Backward = entries[count - 1];
    } else {
        m_newest = entries[count - 1];
    }
}

void CFocusManager::InsertChain(CElement* after, CElement* const* elements, int32_t count)
{
    ENTRY* anchor = after != nullptr ? Find(after) : nullptr;
    if (anchor == nullptr || elements == nullptr || count <= 0 || count > MAX_CHAIN) {
        return;
    }
    ENTRY* previous = anchor;
    ENTRY* next = anchor->Forward;
    for (int32_t i = 0; i < count; ++i) {
        auto* entry = new (std::nothrow) ENTRY{true, elements[i], next, previous};
        if (entry == nullptr) {
            break;
        }
        previous->Forward = entry;
        previous = entry;
        ++m_count;
    }
    if (next != nullptr) {
        next->Backward = previous;
    } else {
        m_newest = previous;
    }
}

void CFocusManager::RemoveChain(CElement* element, CElement* const* elements, int32_t count)
{
    ENTRY* anchor = element != nullptr ? Find(element) : nullptr;
    if (anchor == nullptr || elements == nullptr || count <= 0 || count > MAX_CHAIN ||
        Find(elements[count - 1]) == nullptr) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        ENTRY* entry = Find(elements[i]);
        if (entry == nullptr || entry == anchor) {
            continue;
        }
        if (m_focused == entry) {
            m_focused = nullptr;
        }
        Unlink(entry);
        delete entry;
        --m_count;
    }
}

int32_t CFocusManager::CollectForward(CElement** out, int32_t capacity) const
{
    int32_t n = 0;
    for (ENTRY* e = m_oldest; e != nullptr && n < capacity; e = e->Forward) {
        out[n++] = e->Element;
    }
    return n;
}
