#include "reference/hardware/board_registers.h"

#include "reference/hardware/hardware_monitor_chip.h"

namespace {

constexpr UINT64 REGISTER_STRIDE = 8;
constexpr UINT32 OUTPUT_DC_BIT = 1u << 3;
constexpr UINT8 NO_TPM = 0xFF;

} // namespace

UINT64 CBoardRegisters::ReadMmio(UINT64 address, HARDWARE_ACCESS_WIDTH width)
{
    if (address == TPM_LOCALITY_BASE) {
        return NO_TPM;
    }
    const UINT64 offset = address - BOARD_REGISTER_BASE;
    if (offset % REGISTER_STRIDE != 0 || width != HardwareWidth32) {
        return AllOnes(width);
    }
    return mRegisters[offset / REGISTER_STRIDE];
}

void CBoardRegisters::WriteMmio(UINT64 address, HARDWARE_ACCESS_WIDTH width, UINT64 value)
{
    if (address == TPM_LOCALITY_BASE) {
        return;
    }
    const UINT64 offset = address - BOARD_REGISTER_BASE;
    if (offset % REGISTER_STRIDE != 0 || width != HardwareWidth32) {
        return;
    }
    mRegisters[offset / REGISTER_STRIDE] = static_cast<UINT32>(value);
    BoardMonitorChip().SetChassisFanDc((mRegisters[0] & OUTPUT_DC_BIT) != 0);
}
