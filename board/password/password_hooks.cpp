#include "board/password/password_hooks.h"

#include "efi_globals.h"
#include "textui/drive_security/hdd_config.h"
#include "textui/password/display_override.h"
#include "textui/password/password_data.h"
#include "textui/password/password_prompt.h"
#include "vendor/hdd_security.h"

const PASSWORD_CHECK_POLICY* gPasswordPolicy = nullptr;
UINT8 gPostPasswordChecked = 0;

namespace {

constexpr UINT64 PASSWORD_ATTEMPTS = 3;

// What the display override's whole password check is told about its caller.
enum PASSWORD_CHECK_MODE : UINT64 {
    PASSWORD_CHECK_AT_POST = 0,
    PASSWORD_CHECK_AT_SETUP_ENTRY = 1,
};

// The drive-security registration lives as long as the driver: the notify function finds the
// drives that arrived since its last run through the key.
EFI_EVENT gHddSecurityEvent = nullptr;
void* gHddSecurityRegistration = nullptr;

const PASSWORD_CHECK_POLICY* FindPasswordPolicy()
{
    if (gPasswordPolicy == nullptr) {
        void* interface = nullptr;
        if (!EFI_ERROR(gBS->LocateProtocol(&PASSWORD_CHECK_POLICY_PROTOCOL_GUID, nullptr, &interface))) {
            gPasswordPolicy = static_cast<const PASSWORD_CHECK_POLICY*>(interface);
        }
    }
    return gPasswordPolicy;
}

UINT8 ReadCheckUserPasswordRequest()
{
    UINT8 request = 0;
    UINTN size = sizeof(request);
    if (EFI_ERROR(gRT->GetVariable(u"CheckUserPSW", &CHECK_USER_PASSWORD_GUID, nullptr, &size, &request))) {
        return 0;
    }
    return request;
}

// After a refusal the machine stays here until it is reset: keys are read and dropped. The
// keys are polled, since the prompt may run inside a notification where no wait is allowed.
[[noreturn]] void LockUpAfterRefusal()
{
    for (;;) {
        EFI_INPUT_KEY key{};
        if (gST->ConIn != nullptr) {
            (void)gST->ConIn->ReadKeyStroke(gST->ConIn, &key); // every key is dropped
        }
    }
}

// Three attempts through the display override when one is installed, else on the text screen;
// the level reached, which is also the access level of this boot.
UINT32 AskForPassword(PASSWORD_CHECK_MODE mode)
{
    UINT64 attempts = PASSWORD_ATTEMPTS;
    if (ZUL_POST_SERVICES_OVERRIDE_PROTOCOL* override = FindDisplayOverride()) {
        gPasswordType = override->CheckPassword(mode, &attempts, 0);
    } else {
        gPasswordType = CheckPostPassword(&attempts);
    }
    return gPasswordType;
}

} // namespace

EFI_STATUS CheckUserPasswordPolicy()
{
    // Without a policy there is nobody to waive the check, so the password is asked.
    const PASSWORD_CHECK_POLICY* policy = FindPasswordPolicy();
    const bool ask = policy == nullptr || policy->CheckEnabled == 0 ||
                     policy->AlwaysAsk == PASSWORD_POLICY_ALWAYS_ASK || ReadCheckUserPasswordRequest() != 0;
    return ask ? PromptPostPassword() : 0;
}

EFI_STATUS RegisterHddSecurityNotify()
{
    if (gHddSecurityEvent != nullptr) {
        return 0;
    }
    if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnHddSecurityProtocol, &gHddSecurityRegistration,
                                   &gHddSecurityEvent))) {
        gHddSecurityEvent = nullptr;
        return 0;
    }
    if (EFI_ERROR(gBS->RegisterProtocolNotify(&HDD_SECURITY_READY_PROTOCOL_GUID, gHddSecurityEvent,
                                              &gHddSecurityRegistration))) {
        (void)gBS->CloseEvent(gHddSecurityEvent); // nothing else refers to it yet
        gHddSecurityEvent = nullptr;
        return 0;
    }
    // The first run takes every drive that is ready already; later runs only the new ones.
    gHddSecurityFirstPass = 1;
    (void)gBS->SignalEvent(gHddSecurityEvent); // an event we created can always be signalled
    return 0;
}

EFI_STATUS PromptPostPassword()
{
    gPostPasswordChecked = 1;
    if (gPasswordType != PASSWORD_LEVEL_NONE || (GetPasswordInstalledState() & PASSWORD_INSTALLED_USER) == 0) {
        return 0;
    }
    if (AskForPassword(PASSWORD_CHECK_AT_POST) == PASSWORD_LEVEL_NONE) {
        LockUpAfterRefusal();
    }
    return 1;
}

EFI_STATUS PromptSetupPassword()
{
    if (gPasswordType != PASSWORD_LEVEL_NONE) {
        return EFI_SUCCESS;
    }
    if ((GetPasswordInstalledState() & PASSWORD_INSTALLED_ADMIN) == 0) {
        SetSystemAccess(PASSWORD_LEVEL_ADMIN);
        return EFI_SUCCESS;
    }
    if (AskForPassword(PASSWORD_CHECK_AT_SETUP_ENTRY) == PASSWORD_LEVEL_NONE) {
        LockUpAfterRefusal();
    }
    return EFI_SUCCESS;
}
