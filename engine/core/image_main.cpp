// The setup driver's image: its entry is the engine's start-up.
#include "image_main.h"
#include "engine/core/entry.h"

EFI_STATUS ImageMain(EFI_HANDLE imageHandle, EFI_SYSTEM_TABLE* systemTable)
{
    return DriverEntry(imageHandle, systemTable);
}
