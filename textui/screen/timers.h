// Timer events of the text layer.
#pragma once

#include "uefi.h"

// A notify function makes it a signalling timer; without one it is a plain timer to wait on.
[[nodiscard]] EFI_STATUS CreateTimerEvent(EFI_EVENT* event, EFI_EVENT_NOTIFY notify, void* context,
                                          EFI_TIMER_DELAY type, UINT64 period100ns, EFI_TPL tpl);
void CloseEventAndClear(EFI_EVENT* event);

// Owns one event; closes it at the end of the scope.
class CEvent {
public:
    CEvent() = default;
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;
    ~CEvent() { CloseEventAndClear(&mEvent); }
    EFI_EVENT* Address() { return &mEvent; }
    EFI_EVENT Get() const { return mEvent; }

private:
    EFI_EVENT mEvent = nullptr;
};
