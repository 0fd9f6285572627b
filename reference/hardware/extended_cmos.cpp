#include "reference/hardware/extended_cmos.h"

#include "efi_globals.h"
#include "reference/board_guid.h"

void CExtendedCmos::Load()
{
    if (mLoaded) {
        return;
    }
    mLoaded = true;
    std::array<UINT8, EXTENDED_CMOS_SIZE> stored{};
    UINTN size = stored.size();
    UINT32 attributes = 0;
    const EFI_STATUS status =
        gRT->GetVariable(EXTENDED_CMOS_VARIABLE, &REFERENCE_BOARD_VARIABLE_GUID, &attributes, &size, stored.data());
    // A copy of another size is not ours to interpret: the bank starts cleared, like a chip
    // whose battery ran out.
    if (!EFI_ERROR(status) && size == stored.size()) {
        mRegisters = stored;
    }
}

UINT8 CExtendedCmos::ReadData()
{
    Load();
    return mRegisters[mIndex];
}

void CExtendedCmos::WriteData(UINT8 value)
{
    Load();
    if (mRegisters[mIndex] == value) {
        return;
    }
    mRegisters[mIndex] = value;
    // A port write has no status to fail with: when NVRAM refuses, the register still holds
    // the value until the next reset.
    (void)gRT->SetVariable(EXTENDED_CMOS_VARIABLE, &REFERENCE_BOARD_VARIABLE_GUID, EFI_VARIABLE_NV_BS,
                           mRegisters.size(), mRegisters.data());
}

UINT32 CExtendedCmos::ReadPort(UINT16 port, HARDWARE_ACCESS_WIDTH width)
{
    (void)width;
    return port == EXTENDED_CMOS_INDEX_PORT ? mIndex : ReadData();
}

void CExtendedCmos::WritePort(UINT16 port, HARDWARE_ACCESS_WIDTH width, UINT32 value)
{
    (void)width;
    const auto byte = static_cast<UINT8>(value);
    if (port == EXTENDED_CMOS_INDEX_PORT) {
        mIndex = byte;
        return;
    }
    WriteData(byte);
}
