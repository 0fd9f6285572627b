// The board's "O.C. Profile" item, chosen: the board's driver asks the setup to run the profile
// page with its callback, as its question's callback does. Tests put it on a hot key (F6) that
// stands in for walking to the item.
#pragma once

#include "efi_globals.h"
#include "reference/profile/oc_profile_file.h"
#include "vendor/setup_extension.h"

inline EFI_STATUS ChooseProfileItem(UINTN, UINTN, UINTN)
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&VEXA_SETUP_EXTENSION_PROTOCOL_GUID, nullptr, &interface))) {
        return EFI_NOT_FOUND;
    }
    (void)static_cast<VEXA_SETUP_EXTENSION_PROTOCOL*>(interface)->LaunchOcProfile(BoardOcProfileCallback);
    return EFI_SUCCESS;
}
