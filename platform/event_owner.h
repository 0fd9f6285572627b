// Owning handle of a UEFI event: the event is closed when the owner goes out of scope.
#pragma once

#include "efi_globals.h"

class CEventOwner {
public:
    CEventOwner() = default;
    explicit CEventOwner(EFI_EVENT event) : mEvent(event) {}
    CEventOwner(const CEventOwner&) = delete;
    CEventOwner& operator=(const CEventOwner&) = delete;
    CEventOwner(CEventOwner&& other) noexcept : mEvent(other.Release()) {}
    CEventOwner& operator=(CEventOwner&& other) noexcept
    {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    ~CEventOwner() { Reset(); }

    [[nodiscard]] EFI_STATUS Create(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify, void* context)
    {
        Reset();
        return gBS->CreateEvent(type, notifyTpl, notify, context, &mEvent);
    }

    EFI_EVENT Get() const { return mEvent; }
    explicit operator bool() const { return mEvent != nullptr; }

    EFI_EVENT Release()
    {
        EFI_EVENT event = mEvent;
        mEvent = nullptr;
        return event;
    }

    void Reset(EFI_EVENT event = nullptr)
    {
        if (mEvent != nullptr && mEvent != event) {
            (void)gBS->CloseEvent(mEvent); // a close can only fail for an unknown event
        }
        mEvent = event;
    }

private:
    EFI_EVENT mEvent = nullptr;
};
