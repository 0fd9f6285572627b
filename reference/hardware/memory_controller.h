// The processor's system-management network as the board's firmware reaches it: an index at
// configuration offset 0xB8 and data at 0xBC of bus 0 device 0 function 0, claimed before the
// PCI window passes the access on (QEMU's host bridge has other registers there). Behind it,
// the memory controller's two channels: channel A holds one DDR4-3200 module, channel B none.
#pragma once

#include "reference/hardware/hardware_model.h"
#include "uefi.h"

inline constexpr UINT64 SMN_INDEX_ADDRESS = 0xF80000B8;
inline constexpr UINT64 SMN_DATA_ADDRESS = 0xF80000BC;

// The value of a register of the network; 0 for one that is not modelled.
UINT32 ReadSmnRegister(UINT32 address);

class CMemoryController final : public CHardwareModel {
public:
    bool ClaimsMmio(UINT64 address, HARDWARE_ACCESS_WIDTH width) const override
    {
        return (address == SMN_INDEX_ADDRESS || address == SMN_DATA_ADDRESS) && width == HardwareWidth32;
    }
    UINT64 ReadMmio(UINT64 address, HARDWARE_ACCESS_WIDTH width) override;
    void WriteMmio(UINT64 address, HARDWARE_ACCESS_WIDTH width, UINT64 value) override;

private:
    UINT32 mIndex = 0;
};
