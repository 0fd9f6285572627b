#include "engine/library/signal.h"

#include "efi_globals.h"

EFI_STATUS SignalGuidEvent(const EFI_GUID* guid)
{
    EFI_HANDLE handle = nullptr;
    if (!EFI_ERROR(gBS->InstallProtocolInterface(&handle, guid, EFI_NATIVE_INTERFACE, nullptr))) {
        (void)gBS->UninstallProtocolInterface(handle, guid, nullptr); // its notifications have run
    }
    return EFI_SUCCESS;
}

void EFIAPI SetFlagCallback(EFI_EVENT, void* context)
{
    if (context != nullptr) {
        *static_cast<UINT8*>(context) = 1;
    }
}
