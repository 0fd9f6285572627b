// A watch on the handles that carry a protocol: the handler sees each handle that has it when the
// watch starts and each that gains it later. The network parts of the board use it to follow the
// firmware's interfaces as the controllers are connected.
#pragma once

#include "uefi.h"

struct INTERFACE_WATCH {
    const EFI_GUID* Protocol;
    void (*OnHandle)(EFI_HANDLE handle);
    EFI_EVENT Event = nullptr;
    void* Registration = nullptr;
};

// EFI_ALREADY_STARTED when the watch runs already.
[[nodiscard]] EFI_STATUS StartInterfaceWatch(INTERFACE_WATCH& watch);
