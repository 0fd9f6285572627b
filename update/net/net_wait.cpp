#include "update/net/net_wait.h"

void EFIAPI NetWaitTimeoutNotify(EFI_EVENT, void* context)
{
    *static_cast<volatile bool*>(context) = true;
}

void EFIAPI NetSetFlagNotify(EFI_EVENT, void* context)
{
    *static_cast<volatile bool*>(context) = true;
}

UINT32 NewMagicNumber()
{
    EFI_TIME now{};
    if (EFI_ERROR(gRT->GetTime(&now, nullptr))) {
        now = EFI_TIME{};
    }
    const UINT32 hour = static_cast<UINT8>(~now.Hour);
    UINT32 value = hour << 24 | UINT32(now.Day) << 16 | UINT32(now.Minute) << 8 | now.Second;
    value ^= UINT32(now.Year) << 7;
    value ^= now.Nanosecond;
    return value;
}
