// The POST wait and the boot flow behind slot 0 of the POST-services protocol: finish the
// POST screen, build the option lists, wait for the timeout while the hot keys are polled,
// then enter setup or boot BootNext once and the leading active run of BootOrder, falling
// through to the next option when one fails and entering setup when none boots.
#pragma once

#include "uefi.h"

// The requested boot flow: 0 normal; the board's hot keys and table set others.
extern UINT32 gBootFlow;
extern UINT8 gEnterSetupRequested;
extern UINT8 gStayInSetup;
extern UINT8 gSetupRunning;

constexpr UINT32 BOOT_FLOW_NORMAL = 0;
constexpr UINT32 BOOT_FLOW_FIRST_OPTION = 7;
constexpr UINT32 BOOT_FLOW_FLASH_UPDATE = 0xA001;

EFI_STATUS EFIAPI RunPostAndBootFlow();
// The fast flow (BootFlow 7) has no wait: a byte that the keyboard controller already holds
// gets a second, with the hot keys polled, to be read as a hot key; the controller's status
// goes to the POST-code port. Nothing happens in another flow or with setup already requested.
void ReadKeyTypedBeforeFastFlow();
// Forgets the requested flow, in memory and in NVRAM, and leaves a slot-0 call.
void ClearBootFlow();

// BootNext once, then the leading active run of BootOrder, each failed option falling through
// to the next; the board's target is asked when the run is over. EFI_NOT_FOUND when nothing
// booted and setup is due.
EFI_STATUS BootNextThenOrder();

// The POST timeout in 100 ms ticks for a stored number of seconds: 0xFFFF waits for ever.
constexpr UINT32 POST_WAIT_FOREVER = 0xFFFFFFFF;
UINT32 TimeoutTicks(UINT16 seconds);

// The BootOrder tail of the POST refresh timer: stops the timer that polls the hot keys.
void StopPostRefreshTimer();
