// The board's POST screen and POST hot keys: the logo and prompt line, and the keys that work
// while POST waits (Del, F2 or '.' for setup, F8 for the boot menu, Key#### options, Tab to
// leave the logo for the text screen).
#pragma once

#include "uefi.h"

// The option number of the Key#### entry that was pressed; all ones when none was.
extern UINT64 gHotKeyBootOption;

// HOOK_POLL_HOT_KEYS: reads the first queued key and drops the rest.
EFI_STATUS PollPostHotKeys(UINTN first, UINTN second);
// HOOK_DRAW_POST_SCREEN: the logo and the badging images, their boot-graphics table and the
// prompt line.
EFI_STATUS ShowPostMessage();
// HOOK_DRAW_POST_SCREEN: a reset that another driver left pending is done now.
EFI_STATUS ServicePendingResetRequest();
// HOOK_DRAW_POST_SCREEN: on 3840 x 2160 and larger, the large logo; blanked to a black box of
// its size when the board's item control turns the logo line off.
EFI_STATUS DrawHighResPostLogo();
EFI_STATUS BlankHighResPostLogo();
// HOOK_DRAW_POST_SCREEN and HOOK_POST_SCREEN_RESET: the console-ready group is told, or is
// told once the console input arrives.
EFI_STATUS SignalConsoleReady();
// HOOK_BEFORE_EFI_BOOT: the POST refresh timer must not poll keys under a started program.
EFI_STATUS CancelPostTimer();
