// Placeholder until the engine's hook handlers are built: the POST control protocol is
// installed so that other drivers can locate it, and its members answer as if no key was
// pressed and nothing needed doing. The module that owns the handlers replaces this file.
#include "efi_globals.h"
#include "post/post_control.h"

namespace {

EFI_STATUS EFIAPI PollSetupRequest(UINT8* enterSetup, UINT32* bootFlow)
{
    if (enterSetup != nullptr) {
        *enterSetup = 0;
    }
    if (bootFlow != nullptr) {
        *bootFlow = 0;
    }
    return EFI_NOT_READY;
}
EFI_STATUS EFIAPI StopPostRefreshTimer()
{
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI NotifyHddSecurityDevices()
{
    return EFI_SUCCESS;
}

ZUL_POST_CONTROL_PROTOCOL gPostControl = {PollSetupRequest, StopPostRefreshTimer, NotifyHddSecurityDevices};
EFI_HANDLE gPostControlHandle = nullptr;

} // namespace

EFI_STATUS InstallPostControlProtocol()
{
    if (gPostControlHandle != nullptr) {
        return EFI_SUCCESS;
    }
    return gBS->InstallProtocolInterface(&gPostControlHandle, &ZUL_POST_CONTROL_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                         &gPostControl);
}

void UninstallPostControlProtocol()
{
    if (gPostControlHandle != nullptr) {
        (void)gBS->UninstallProtocolInterface(gPostControlHandle, &ZUL_POST_CONTROL_PROTOCOL_GUID, &gPostControl);
        gPostControlHandle = nullptr;
    }
}
