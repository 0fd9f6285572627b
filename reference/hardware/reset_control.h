// The reset-control register at port 0xCF9. A write with the CPU-reset bit resets the machine
// through the firmware, which writes NVRAM out first; the full-reset bit makes it cold.
#pragma once

#include "reference/hardware/hardware_model.h"

inline constexpr UINT16 RESET_CONTROL_PORT = 0xCF9;
inline constexpr UINT8 RESET_CONTROL_SYSTEM_RESET = 0x02;
inline constexpr UINT8 RESET_CONTROL_RESET_CPU = 0x04;
inline constexpr UINT8 RESET_CONTROL_FULL_RESET = 0x08;

class CResetControl final : public CHardwareModel {
public:
    bool ClaimsPort(UINT16 port, HARDWARE_ACCESS_WIDTH width) const override
    {
        return port == RESET_CONTROL_PORT && width == HardwareWidth8;
    }
    UINT32 ReadPort(UINT16, HARDWARE_ACCESS_WIDTH) override { return mValue; }
    void WritePort(UINT16 port, HARDWARE_ACCESS_WIDTH width, UINT32 value) override;

private:
    UINT8 mValue = 0;
};
