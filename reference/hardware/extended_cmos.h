// The extended CMOS bank behind index port 0x72 and data port 0x73. QEMU has no such bank,
// so the board keeps the 256 registers in an NVRAM variable of its own: what the setup
// utility writes before a reset is there after it, as it would be on a battery-backed chip.
#pragma once

#include <array>

#include "reference/hardware/hardware_model.h"
#include "uefi.h"

inline constexpr UINT16 EXTENDED_CMOS_INDEX_PORT = 0x72;
inline constexpr UINT16 EXTENDED_CMOS_DATA_PORT = 0x73;
inline constexpr size_t EXTENDED_CMOS_SIZE = 256;

// The variable under the board's GUID that holds the bank.
inline constexpr const CHAR16* EXTENDED_CMOS_VARIABLE = u"BoardExtendedCmos";

class CExtendedCmos final : public CHardwareModel {
public:
    bool ClaimsPort(UINT16 port, HARDWARE_ACCESS_WIDTH width) const override
    {
        return (port == EXTENDED_CMOS_INDEX_PORT || port == EXTENDED_CMOS_DATA_PORT) && width == HardwareWidth8;
    }
    UINT32 ReadPort(UINT16 port, HARDWARE_ACCESS_WIDTH width) override;
    void WritePort(UINT16 port, HARDWARE_ACCESS_WIDTH width, UINT32 value) override;

private:
    // The register that the index selects.
    UINT8 ReadData();
    // Stores the register and, when it changed, the whole bank in NVRAM.
    void WriteData(UINT8 value);

    // Reads the bank from NVRAM on first use; a missing or damaged copy reads as zeros.
    void Load();

    std::array<UINT8, EXTENDED_CMOS_SIZE> mRegisters{};
    UINT8 mIndex = 0;
    bool mLoaded = false;
};
