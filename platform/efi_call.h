// Typed front ends of the variadic boot services. The variadic slots are called with an
// explicit end marker, so a wrong argument count cannot reach the firmware.
#pragma once

#include "efi_globals.h"

struct PROTOCOL_INTERFACE {
    const EFI_GUID* Guid;
    void* Interface;
};

// Installs one to three protocols on *handle (a new handle when *handle is NULL): all or none.
[[nodiscard]] inline EFI_STATUS InstallProtocols(EFI_HANDLE* handle, PROTOCOL_INTERFACE first)
{
    return gBS->InstallMultipleProtocolInterfaces(handle, first.Guid, first.Interface, nullptr);
}
[[nodiscard]] inline EFI_STATUS InstallProtocols(EFI_HANDLE* handle, PROTOCOL_INTERFACE first,
                                                 PROTOCOL_INTERFACE second)
{
    return gBS->InstallMultipleProtocolInterfaces(handle, first.Guid, first.Interface, second.Guid, second.Interface,
                                                  nullptr);
}
[[nodiscard]] inline EFI_STATUS InstallProtocols(EFI_HANDLE* handle, PROTOCOL_INTERFACE first,
                                                 PROTOCOL_INTERFACE second, PROTOCOL_INTERFACE third)
{
    return gBS->InstallMultipleProtocolInterfaces(handle, first.Guid, first.Interface, second.Guid, second.Interface,
                                                  third.Guid, third.Interface, nullptr);
}

[[nodiscard]] inline EFI_STATUS UninstallProtocols(EFI_HANDLE handle, PROTOCOL_INTERFACE first)
{
    return gBS->UninstallMultipleProtocolInterfaces(handle, first.Guid, first.Interface, nullptr);
}
[[nodiscard]] inline EFI_STATUS UninstallProtocols(EFI_HANDLE handle, PROTOCOL_INTERFACE first,
                                                   PROTOCOL_INTERFACE second)
{
    return gBS->UninstallMultipleProtocolInterfaces(handle, first.Guid, first.Interface, second.Guid, second.Interface,
                                                    nullptr);
}
