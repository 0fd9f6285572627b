// A driver that changes the board's POST settings before the POST runs, the way setup would
// have stored them: with POST_PROBE_SCALED_LOGO the scaled logo whose boot-graphics table the
// operating system gets; with POST_PROBE_USER_PASSWORD the user password "abc".
#include <cstring>

#include "debug_console.h"
#include "efi_globals.h"
#include "image_main.h"
#include "reference/nvram/factory_settings.h"
#include "textui/password/password_encoding.h"

namespace {

constexpr UINT8 QUIET_BOOT_SCALED_LOGO = QuietBootScaledLogo;
constexpr CHAR16 USER_PASSWORD[] = u"abc";

} // namespace

EFI_STATUS ImageMain(EFI_HANDLE, EFI_SYSTEM_TABLE*)
{
    ENGINE_SETTINGS_RECORD settings{};
    UINT32 attributes = 0;
    UINTN size = sizeof(settings);
    if (EFI_ERROR(gRT->GetVariable(ENGINE_SETTINGS_VARIABLE, &ENGINE_SETTINGS_VARIABLE_GUID, &attributes, &size,
                                   &settings)) ||
        size != sizeof(settings)) {
        DebugConsoleLine("post settings probe: no engine settings");
        return EFI_SUCCESS;
    }
#if defined(POST_PROBE_SCALED_LOGO)
    settings.QuietBoot = QUIET_BOOT_SCALED_LOGO;
#elif defined(POST_PROBE_USER_PASSWORD)
    UINT8 block[PASSWORD_BLOCK_SIZE] = {};
    std::memcpy(block, USER_PASSWORD, sizeof(USER_PASSWORD) - sizeof(CHAR16));
    EncodePassword(block, sizeof(block));
    std::memcpy(settings.PasswordData, block, sizeof(block)); // the user's block comes first
#endif
    const EFI_STATUS status =
        gRT->SetVariable(ENGINE_SETTINGS_VARIABLE, &ENGINE_SETTINGS_VARIABLE_GUID, attributes, size, &settings);
    DebugConsoleLineHex("post settings probe: settings written ", status);
    return EFI_SUCCESS;
}
