// The setup driver's image: its entry is the engine's start-up, with the graphical pages installed
// as the front end.
#include "image_main.h"
#include "engine/core/entry.h"
#include "gui/pages/advanced_pages.h"

EFI_STATUS ImageMain(EFI_HANDLE imageHandle, EFI_SYSTEM_TABLE* systemTable)
{
    InstallAdvancedPages();
    return DriverEntry(imageHandle, systemTable);
}
