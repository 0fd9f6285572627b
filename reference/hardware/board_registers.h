// Memory-mapped registers of the board's own logic: the two that choose the chassis fan
// header's output (voltage or pulse width) at 0xFEC30000 and 0xFEC30008, and the first byte of
// the TPM's locality window at 0xFED40000, which reads 0xFF because no TPM is fitted.
#pragma once

#include "reference/hardware/hardware_model.h"
#include "uefi.h"

inline constexpr UINT64 BOARD_REGISTER_BASE = 0xFEC30000;
inline constexpr UINT64 BOARD_REGISTER_SPAN = 0x10;
inline constexpr UINT64 TPM_LOCALITY_BASE = 0xFED40000;

class CBoardRegisters final : public CHardwareModel {
public:
    bool ClaimsMmio(UINT64 address, HARDWARE_ACCESS_WIDTH width) const override
    {
        return (address >= BOARD_REGISTER_BASE && address + width <= BOARD_REGISTER_BASE + BOARD_REGISTER_SPAN) ||
               (address == TPM_LOCALITY_BASE && width == HardwareWidth8);
    }
    UINT64 ReadMmio(UINT64 address, HARDWARE_ACCESS_WIDTH width) override;
    void WriteMmio(UINT64 address, HARDWARE_ACCESS_WIDTH width, UINT64 value) override;

private:
    // The two fan-output registers; the chassis header starts on the voltage output.
    UINT32 mRegisters[2] = {1u << 3, 0};
};
