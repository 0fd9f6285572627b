// Placeholder until the form browser is built: the protocol is installed (and another
// driver's instance removed) so that ours is the only one; SendForm answers EFI_UNSUPPORTED,
// and BrowserCallback answers EFI_UNSUPPORTED as it does outside a driver callback.
#include "engine/browser/form_browser.h"

#include "efi_globals.h"
#include "pool_buffer.h"

EFI_FORM_BROWSER2_PROTOCOL gFormBrowser = {SendForm, BrowserCallback};

void RemoveOldFormBrowser()
{
    UINTN size = 0;
    EFI_HANDLE probe = nullptr;
    if (gBS->LocateHandle(ByProtocol, &EFI_FORM_BROWSER2_PROTOCOL_GUID, nullptr, &size, &probe) !=
            EFI_BUFFER_TOO_SMALL ||
        size == 0) {
        return;
    }
    CPoolBuffer<EFI_HANDLE> handles;
    if (!handles.AllocateZeroed(size / sizeof(EFI_HANDLE)) ||
        EFI_ERROR(gBS->LocateHandle(ByProtocol, &EFI_FORM_BROWSER2_PROTOCOL_GUID, nullptr, &size, handles.Get()))) {
        return;
    }
    void* installed = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handles[0], &EFI_FORM_BROWSER2_PROTOCOL_GUID, &installed))) {
        return;
    }
    (void)gBS->UninstallMultipleProtocolInterfaces(handles[0], &EFI_FORM_BROWSER2_PROTOCOL_GUID, installed, nullptr);
}

EFI_STATUS EFIAPI SendForm(const EFI_FORM_BROWSER2_PROTOCOL*, EFI_HII_HANDLE*, UINTN, const EFI_GUID*, EFI_FORM_ID,
                           const EFI_SCREEN_DESCRIPTOR*, EFI_BROWSER_ACTION_REQUEST*)
{
    return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI BrowserCallback(const EFI_FORM_BROWSER2_PROTOCOL*, UINTN*, CHAR16*, BOOLEAN, const EFI_GUID*,
                                  const CHAR16*)
{
    return EFI_UNSUPPORTED;
}
