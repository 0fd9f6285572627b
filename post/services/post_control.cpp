// The POST control protocol: lets another driver poll the POST hot keys once, stop the POST
// refresh timer and freeze drive security, without reaching into the engine.
#include "post/post_control.h"

#include "efi_call.h"
#include "efi_globals.h"
#include "engine/hooks/hooks.h"
#include "post/boot/boot_flow.h"
#include "post/boot/boot_menu.h"
#include "post/upcalls.h"
#include "textui/drive_security/hdd_unlock.h"

namespace {

EFI_HANDLE gPostControlHandle = nullptr;

EFI_STATUS EFIAPI PollSetupRequest(UINT8* enterSetup, UINT32* bootFlow)
{
    RunHookWithArgs(HOOK_POLL_HOT_KEYS, PollPostHotKeys, 0, 0);
    if (enterSetup != nullptr) {
        *enterSetup = gEnterSetupRequested;
    }
    if (bootFlow != nullptr) {
        *bootFlow = gBootFlow;
    }
    return gEnterSetupRequested != 0 || gBootFlow != BOOT_FLOW_NORMAL ? EFI_SUCCESS : EFI_NOT_READY;
}

EFI_STATUS EFIAPI StopRefreshTimer()
{
    StopPostRefreshTimer();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FreezeDriveSecurity()
{
    NotifyHddSecurityDevices();
    return EFI_SUCCESS;
}

ZUL_POST_CONTROL_PROTOCOL gPostControl = {PollSetupRequest, StopRefreshTimer, FreezeDriveSecurity};

} // namespace

EFI_STATUS InstallPostControlProtocol()
{
    if (gPostControlHandle != nullptr) {
        return EFI_SUCCESS;
    }
    return InstallProtocols(&gPostControlHandle, {&ZUL_POST_CONTROL_PROTOCOL_GUID, &gPostControl});
}

EFI_STATUS ForgetLastBoot()
{
    // A deletion needs no attributes; a non-volatile attribute without access bits is invalid.
    return gRT->SetVariable(LAST_BOOT_NAME, &BOOT_MARKER_VARIABLE_GUID, 0, 0, nullptr);
}

EFI_STATUS MarkBbsPopupAndBoot()
{
    UINT32 marker = BBS_POPUP_CALLED_VALUE;
    (void)gRT->SetVariable(BBS_POPUP_CALLED_NAME, &BOOT_MARKER_VARIABLE_GUID, EFI_VARIABLE_BOOTSERVICE_ACCESS,
                           sizeof(marker), &marker); // the boot goes on without the marker
    return BootSelectedMenuEntry();
}

void UninstallPostControlProtocol()
{
    if (gPostControlHandle != nullptr) {
        (void)UninstallProtocols(gPostControlHandle, {&ZUL_POST_CONTROL_PROTOCOL_GUID, &gPostControl});
        gPostControlHandle = nullptr;
    }
}
