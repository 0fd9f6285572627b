#include "textui/screen/timers.h"

#include "efi_globals.h"

EFI_STATUS CreateTimerEvent(EFI_EVENT* event, EFI_EVENT_NOTIFY notify, void* context, EFI_TIMER_DELAY type,
                            UINT64 period100ns, EFI_TPL tpl)
{
    UINT32 kind = notify ? (EVT_TIMER | EVT_NOTIFY_SIGNAL) : EVT_TIMER;
    EFI_STATUS status = gBS->CreateEvent(kind, tpl, notify, context, event);
    if (EFI_ERROR(status)) {
        return status;
    }
    status = gBS->SetTimer(*event, type, period100ns);
    if (EFI_ERROR(status)) {
        CloseEventAndClear(event);
    }
    return status;
}

void CloseEventAndClear(EFI_EVENT* event)
{
    if (event && *event) {
        (void)gBS->CloseEvent(*event); // the handle is ours; nothing to do on failure
        *event = nullptr;
    }
}
