// The password handlers of the POST and setup-entry hooks: whether the user password is asked
// at POST, the prompts themselves, the lock-up after a refusal, and the registration that lets
// drive-security drivers prompt for their drives' passwords.
#pragma once

#include "uefi.h"
#include "vendor/password_check_policy.h"

inline constexpr EFI_GUID CHECK_USER_PASSWORD_GUID = {
    0xEF08280A, 0xBC68, 0x491B, {0xAB, 0x3B, 0x59, 0x25, 0x62, 0xDA, 0xE5, 0x83}};

// The platform's policy record; NULL until it is found.
extern const PASSWORD_CHECK_POLICY* gPasswordPolicy;
// Set once the POST password check has run.
extern UINT8 gPostPasswordChecked;

// HOOK_CHECK_POST_PASSWORD, first handler: asks for the password when the platform or
// "CheckUserPSW" wants it, or when there is no policy to say otherwise; 1 when one was accepted.
EFI_STATUS CheckUserPasswordPolicy();
// HOOK_CHECK_POST_PASSWORD, second handler: hands the drives that are ready now, and every
// drive that becomes ready later, to the drive-security prompt; contributes 0.
EFI_STATUS RegisterHddSecurityNotify();
// The default of HOOK_CHECK_POST_PASSWORD: 1 when the user password was asked and accepted.
// A refusal never returns.
EFI_STATUS PromptPostPassword();
// HOOK_CHECK_SETUP_PASSWORD: asks for the administrator password before setup opens. A refusal
// never returns.
EFI_STATUS PromptSetupPassword();
