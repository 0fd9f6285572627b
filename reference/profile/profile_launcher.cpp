#include "reference/profile/profile_launcher.h"

#include "efi_globals.h"
#include "forms/board_forms.h"
#include "reference/profile/oc_profile_file.h"
#include "uefi/protocols/hii.h"
#include "vendor/setup_extension.h"

namespace {

// The board's settings live in NVRAM variables that the setup reads itself; nothing is routed here.
EFI_STATUS EFIAPI ExtractConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL*, const CHAR16* request, CHAR16** progress,
                                CHAR16** results)
{
    if (progress != nullptr) {
        *progress = const_cast<CHAR16*>(request);
    }
    if (results != nullptr) {
        *results = nullptr;
    }
    return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI RouteConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL*, const CHAR16* configuration, CHAR16** progress)
{
    if (progress != nullptr) {
        *progress = const_cast<CHAR16*>(configuration);
    }
    return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI Callback(const EFI_HII_CONFIG_ACCESS_PROTOCOL*, EFI_BROWSER_ACTION action, EFI_QUESTION_ID question,
                           UINT8, EFI_IFR_TYPE_VALUE*, EFI_BROWSER_ACTION_REQUEST*)
{
    if (question != BOARD_QUESTION_OCPROFILE || action != EFI_BROWSER_ACTION_CHANGED) {
        return EFI_UNSUPPORTED;
    }
    // The protocol is the setup's while it runs: it is looked up on every call.
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&VEXA_SETUP_EXTENSION_PROTOCOL_GUID, nullptr, &interface)) ||
        interface == nullptr) {
        return EFI_SUCCESS;
    }
    // The page tells the user what went wrong; the question itself always succeeds.
    (void)static_cast<VEXA_SETUP_EXTENSION_PROTOCOL*>(interface)->LaunchOcProfile(BoardOcProfileCallback);
    return EFI_SUCCESS;
}

EFI_HII_CONFIG_ACCESS_PROTOCOL gConfigAccess = {ExtractConfig, RouteConfig, Callback};

} // namespace

EFI_STATUS InstallProfileLauncher(EFI_HANDLE formsHandle)
{
    if (formsHandle == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    EFI_HANDLE handle = formsHandle;
    return gBS->InstallProtocolInterface(&handle, &EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                         &gConfigAccess);
}
