#include "reference/network/interface_watch.h"

#include "efi_globals.h"
#include "pool_buffer.h"

namespace {

void EFIAPI OnProtocolArrived(EFI_EVENT, void* context)
{
    auto* watch = static_cast<INTERFACE_WATCH*>(context);
    for (;;) {
        EFI_HANDLE handle = nullptr;
        UINTN size = sizeof(handle);
        if (EFI_ERROR(gBS->LocateHandle(ByRegisterNotify, nullptr, watch->Registration, &size, &handle))) {
            return;
        }
        watch->OnHandle(handle);
    }
}

} // namespace

EFI_STATUS StartInterfaceWatch(INTERFACE_WATCH& watch)
{
    if (watch.Event != nullptr) {
        return EFI_ALREADY_STARTED;
    }
    EFI_STATUS status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnProtocolArrived, &watch, &watch.Event);
    if (EFI_ERROR(status)) {
        watch.Event = nullptr;
        return status;
    }
    status = gBS->RegisterProtocolNotify(watch.Protocol, watch.Event, &watch.Registration);
    if (EFI_ERROR(status)) {
        (void)gBS->CloseEvent(watch.Event);
        watch.Event = nullptr;
        return status;
    }
    // The handles that came before the watch.
    CPoolBuffer<EFI_HANDLE> handles;
    UINTN count = 0;
    if (!EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, watch.Protocol, nullptr, &count, handles.Adopt()))) {
        for (UINTN i = 0; i < count; ++i) {
            watch.OnHandle(handles[i]);
        }
    }
    return EFI_SUCCESS;
}
