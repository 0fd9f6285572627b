// Intrusive reference counting for elements and widgets, and the owning pointer over it. A dispatcher
// that calls a handler keeps a CRef to the target, so an element or widget that is removed inside its
// own handler is destroyed only when the dispatch returns.
#pragma once

#include <cstdint>
#include <utility>

template <class T>
class CRef {
public:
    CRef() = default;
    CRef(T* object) : m_object(object)
    {
        if (m_object != nullptr) {
            m_object->AddRef();
        }
    }
    CRef(const CRef& other) : CRef(other.m_object) {}
    CRef(CRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ~CRef() { Reset(); }
    CRef& operator=(CRef other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }

    // Takes over a reference that the caller already holds.
    static CRef Adopt(T* object)
    {
        CRef ref;
        ref.m_object = object;
        return ref;
    }

    void Reset()
    {
        if (T* object = std::exchange(m_object, nullptr)) {
            object->Release();
        }
    }
    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};
