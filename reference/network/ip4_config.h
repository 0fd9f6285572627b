// The older IPv4 configuration protocol, which the board owes the update client: every network
// interface that the firmware's IPv4 stack configures gets one, reporting the address, mask and
// routes that the interface settled on.
#pragma once

#include "uefi.h"

// Watches for the firmware's interfaces and installs the protocol on each as it appears.
[[nodiscard]] EFI_STATUS InstallIp4ConfigProtocols();
