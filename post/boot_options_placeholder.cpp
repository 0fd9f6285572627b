// Placeholder until the boot-option model is built: no option list exists, so no boot-order
// entry is marked disabled and edited orders are stored as the control gives them.
#include "engine/variables/upcalls.h"

EFI_STATUS ReorderBootOrderValue(UINTN*, const void*, void**)
{
    return EFI_UNSUPPORTED;
}
EFI_STATUS ReorderDriverOrderValue(UINTN*, const void*, void**)
{
    return EFI_UNSUPPORTED;
}
EFI_STATUS TranslateLegacyDevOrderValue(UINTN*, const void*, void**)
{
    return EFI_UNSUPPORTED;
}
void MarkDisabledBootOrderEntries(UINT16*, UINTN) {}
void MarkDisabledDriverOrderEntries(UINT16*, UINTN) {}
UINT16 DisabledBootMarker()
{
    return 0xFFFF;
}
