#include "image_main.h"
#include "reference/flash_driver/flash_driver.h"

EFI_STATUS ImageMain(EFI_HANDLE imageHandle, EFI_SYSTEM_TABLE*)
{
    return StartFlashDriver(imageHandle);
}
