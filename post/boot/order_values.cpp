// The edited forms of BootOrder and DriverOrder in the working cache: an option that is
// neither active nor hidden shows as the "Disabled" marker, so the order controls list it as
// disabled. Turning edited orders back into stored ones belongs to saving.
#include <algorithm>

#include "engine/variables/upcalls.h"
#include "post/boot/boot_options.h"

namespace {

void MarkDisabled(std::span<const BOOT_OPTION> options, UINT16 marker, UINT16* order, UINTN count)
{
    if (order == nullptr) {
        return;
    }
    for (UINTN i = 0; i < count; ++i) {
        const auto found = std::find_if(options.begin(), options.end(),
                                        [&](const BOOT_OPTION& option) { return option.Number == order[i]; });
        if (found != options.end() && (found->Attributes & (LOAD_OPTION_ACTIVE | LOAD_OPTION_HIDDEN)) == 0) {
            order[i] = marker;
        }
    }
}

} // namespace

void MarkDisabledBootOrderEntries(UINT16* order, UINTN count)
{
    MarkDisabled(gBootOptions, gDisabledBootMarker, order, count);
}

void MarkDisabledDriverOrderEntries(UINT16* order, UINTN count)
{
    MarkDisabled(gDriverOptions, gDisabledDriverMarker, order, count);
}

UINT16 DisabledBootMarker()
{
    return gDisabledBootMarker;
}

// The stored forms are written by the save itself; the controls' values stay as they are.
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
