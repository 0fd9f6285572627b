// For the probes that need every driver started: connects every controller recursively, so
// that the network card's drivers, for one, publish their forms and protocols.
#pragma once

#include "efi_globals.h"

inline void ConnectEverything()
{
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    if (EFI_ERROR(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles))) {
        return;
    }
    for (UINTN i = 0; i < count; ++i) {
        (void)gBS->ConnectController(handles[i], nullptr, nullptr, TRUE); // many handles have no driver
    }
    (void)gBS->FreePool(handles);
}
