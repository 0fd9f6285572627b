// The image entry of the reference board's driver.
#include "image_main.h"
#include "reference/board_driver.h"

EFI_STATUS ImageMain(EFI_HANDLE imageHandle, EFI_SYSTEM_TABLE* systemTable)
{
    (void)systemTable; // kept in the platform globals by the runtime's entry
    return StartReferenceBoard(imageHandle);
}
