// The POST control protocol's instance and the engine-loaded hook handler that installs it.
#pragma once

#include "vendor/post_control.h"

// HOOK_ENGINE_LOADED handler: installs the POST control protocol on a new handle.
EFI_STATUS InstallPostControlProtocol();
// HOOK_AFTER_LEGACY_BOOT handler: deletes "LastBoot"; the SetVariable status.
EFI_STATUS ForgetLastBoot();
// HOOK_BOOT_MENU_SELECTION handler: leaves "BbsPopupCalled" = 0x55AA55AA for the platform, then
// boots the chosen entry (BootSelectedMenuEntry); its status.
EFI_STATUS MarkBbsPopupAndBoot();

// The variables of those two handlers.
inline constexpr EFI_GUID BOOT_MARKER_VARIABLE_GUID = {
    0xB540A530, 0x6978, 0x4DA7, {0x91, 0xCB, 0x72, 0x07, 0xD7, 0x64, 0xD2, 0x62}};
inline constexpr CHAR16 LAST_BOOT_NAME[] = u"LastBoot";
inline constexpr CHAR16 BBS_POPUP_CALLED_NAME[] = u"BbsPopupCalled";
inline constexpr UINT32 BBS_POPUP_CALLED_VALUE = 0x55AA55AA;

// Removes what InstallPostControlProtocol installed; for a start-up that fails later.
void UninstallPostControlProtocol();
