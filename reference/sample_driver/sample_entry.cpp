// The image entry of the sample driver.
#include "image_main.h"
#include "reference/sample_driver/sample_driver.h"

EFI_STATUS ImageMain(EFI_HANDLE imageHandle, EFI_SYSTEM_TABLE* systemTable)
{
    (void)imageHandle;
    (void)systemTable; // kept in the platform globals by the runtime's entry
    EFI_HII_HANDLE forms = nullptr;
    return StartSampleDriver(&forms);
}
