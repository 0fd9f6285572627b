#include <gtest/gtest.h>

#include <array>

#include "board/extension/reset_hooks.h"
#include "engine/hooks/hooks.h"
#include "tests/simulator/simulated_firmware.h"

namespace {

// An extended CMOS bank behind ports 0x72 (index) and 0x73 (data).
struct EXTENDED_BANK {
    std::array<UINT8, 256> Registers{};
    UINT8 Index = 0;

    void Attach(CHardwareSpace& hardware)
    {
        hardware.SetPortWriter(0x72, [this](UINT16, HARDWARE_ACCESS_WIDTH, UINT32 value) { Index = UINT8(value); });
        hardware.SetPortWriter(
            0x73, [this](UINT16, HARDWARE_ACCESS_WIDTH, UINT32 value) { Registers[Index] = UINT8(value); });
        hardware.SetPortReader(0x73, [this](UINT16, HARDWARE_ACCESS_WIDTH) { return UINT32(Registers[Index]); });
    }
};

TEST(ResetHooks, TheResetHookClearsOnlyTheBoardFlagBit)
{
    CSimulatedFirmware firmware;
    EXTENDED_BANK bank;
    bank.Attach(firmware.Hardware());
    bank.Registers[0x84] = 0xFF;
    bank.Registers[0x85] = 0xFF;

    RunHook(HOOK_BEFORE_SYSTEM_RESET, EmptyMethod);

    EXPECT_EQ(bank.Registers[0x84], 0xFD);
    EXPECT_EQ(bank.Registers[0x85], 0xFF);
}

} // namespace
