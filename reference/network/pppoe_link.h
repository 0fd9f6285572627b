// IP over the PPPoE session that the update client brings up: while the client's session record
// says that the link is up, the board's network interface carries every IPv4 frame of the
// firmware's stack inside a PPPoE session frame to the access concentrator, unwraps the IPv4
// frames that come back in the session, and answers the stack's address requests itself with the
// concentrator's address, since a PPP link has no neighbours to ask.
#pragma once

#include "uefi.h"

// Watches for the firmware's network interfaces and puts the link in front of each.
[[nodiscard]] EFI_STATUS InstallPppoeLink();
