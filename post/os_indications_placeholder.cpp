// Placeholder until the board's OS-indication handling is built: it does nothing.
#include "post/os_indications.h"

EFI_STATUS HandleEntryOsIndications()
{
    return EFI_SUCCESS;
}
