// Hardware access: every kind of access reaches the hardware-access protocol with its width and
// value, a protocol installed after the first access is still found, and without one the host
// stops rather than touch a machine it does not have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug_console.h"
#include "efi_globals.h"
#include "hardware.h"
#include "tests/simulator/simulated_firmware.h"
#include "vendor/hardware_access.h"

namespace {

struct ACCESS {
    std::string Kind;
    UINT64 Where;
    UINT32 Width;
    UINT64 Value;
    bool operator==(const ACCESS&) const = default;
};

struct FAKE_MACHINE {
    VENDOR_HARDWARE_ACCESS_PROTOCOL Protocol;
    std::vector<ACCESS> Accesses;
};

FAKE_MACHINE gMachine;
constexpr UINT64 READ_VALUE = 0x1122334455667788ULL;

UINT32 EFIAPI FakePortRead(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT16 port, HARDWARE_ACCESS_WIDTH width)
{
    gMachine.Accesses.push_back({"port read", port, width, 0});
    return static_cast<UINT32>(READ_VALUE);
}
void EFIAPI FakePortWrite(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT16 port, HARDWARE_ACCESS_WIDTH width, UINT32 value)
{
    gMachine.Accesses.push_back({"port write", port, width, value});
}
UINT64 EFIAPI FakeMsrRead(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT32 msr)
{
    gMachine.Accesses.push_back({"msr read", msr, 8, 0});
    return READ_VALUE;
}
void EFIAPI FakeMsrWrite(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT32 msr, UINT64 value)
{
    gMachine.Accesses.push_back({"msr write", msr, 8, value});
}
void EFIAPI FakeCpuid(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT32 leaf, UINT32 subleaf, CPUID_REGISTERS* registers)
{
    gMachine.Accesses.push_back({"cpuid", leaf, 4, subleaf});
    *registers = {leaf, subleaf, 3, 4};
}
UINT64 EFIAPI FakeMmioRead(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT64 address, HARDWARE_ACCESS_WIDTH width)
{
    gMachine.Accesses.push_back({"mmio read", address, width, 0});
    return READ_VALUE;
}
void EFIAPI FakeMmioWrite(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT64 address, HARDWARE_ACCESS_WIDTH width, UINT64 value)
{
    gMachine.Accesses.push_back({"mmio write", address, width, value});
}
UINT64 EFIAPI FakeTimeStamp(VENDOR_HARDWARE_ACCESS_PROTOCOL*)
{
    gMachine.Accesses.push_back({"tsc", 0, 8, 0});
    return READ_VALUE;
}

class HardwareAccess : public testing::Test {
protected:
    // The simulated firmware brings its own machine; these tests stand theirs in its place.
    void SetUp() override { mFirmware.Hardware().Uninstall(); }

    void InstallMachine()
    {
        gMachine = {{VENDOR_HARDWARE_ACCESS_REVISION, FakePortRead, FakePortWrite, FakeMsrRead, FakeMsrWrite, FakeCpuid,
                     FakeMmioRead, FakeMmioWrite, FakeTimeStamp},
                    {}};
        EFI_HANDLE handle = nullptr;
        ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                &gMachine.Protocol),
                  EFI_SUCCESS);
    }

    CSimulatedFirmware mFirmware;
};

} // namespace

TEST_F(HardwareAccess, EveryAccessReachesTheProtocolWithItsWidth)
{
    InstallMachine();
    EXPECT_EQ(PortRead8(0x71), 0x88);
    EXPECT_EQ(PortRead16(0xCFC), 0x7788);
    EXPECT_EQ(PortRead32(0xCFC), 0x55667788u);
    PortWrite8(0x70, 0x8A);
    PortWrite16(0x1F0, 0xBEEF);
    PortWrite32(0xCF8, 0x80000000u);
    EXPECT_EQ(MsrRead(0x1B), READ_VALUE);
    MsrWrite(0x1A0, 0x42);
    const CPUID_REGISTERS registers = CpuidRead(7, 1);
    EXPECT_EQ(registers.Eax, 7u);
    EXPECT_EQ(registers.Ebx, 1u);
    EXPECT_EQ(MmioRead8(0xFED00000), 0x88);
    EXPECT_EQ(MmioRead16(0xFED00000), 0x7788);
    EXPECT_EQ(MmioRead32(0xFED00000), 0x55667788u);
    EXPECT_EQ(MmioRead64(0xFED00000), READ_VALUE);
    MmioWrite8(0xB0000000, 1);
    MmioWrite16(0xB0000002, 2);
    MmioWrite32(0xB0000004, 3);
    MmioWrite64(0xB0000008, 4);
    EXPECT_EQ(ReadTimeStampCounter(), READ_VALUE);

    const std::vector<ACCESS> expected = {
        {"port read", 0x71, 1, 0},        {"port read", 0xCFC, 2, 0},       {"port read", 0xCFC, 4, 0},
        {"port write", 0x70, 1, 0x8A},    {"port write", 0x1F0, 2, 0xBEEF}, {"port write", 0xCF8, 4, 0x80000000u},
        {"msr read", 0x1B, 8, 0},         {"msr write", 0x1A0, 8, 0x42},    {"cpuid", 7, 4, 1},
        {"mmio read", 0xFED00000, 1, 0},  {"mmio read", 0xFED00000, 2, 0},  {"mmio read", 0xFED00000, 4, 0},
        {"mmio read", 0xFED00000, 8, 0},  {"mmio write", 0xB0000000, 1, 1}, {"mmio write", 0xB0000002, 2, 2},
        {"mmio write", 0xB0000004, 4, 3}, {"mmio write", 0xB0000008, 8, 4}, {"tsc", 0, 8, 0},
    };
    EXPECT_EQ(gMachine.Accesses, expected);
}

TEST_F(HardwareAccess, DebugConsoleLinesGoToItsPort)
{
    InstallMachine();
    DebugConsoleLine("ok");
    DebugConsoleLineHex("s ", 0xAB);
    std::string written;
    for (const ACCESS& access : gMachine.Accesses) {
        ASSERT_EQ(access.Kind, "port write");
        ASSERT_EQ(access.Where, DEBUG_CONSOLE_PORT);
        written += static_cast<char>(access.Value);
    }
    EXPECT_EQ(written, "ok\ns 00000000000000ab\n");
}

TEST_F(HardwareAccess, WithoutAProtocolTheHostStopsAndALaterOneIsFound)
{
    EXPECT_DEATH(PortWrite8(0x80, 1), "without a hardware-access protocol");
    InstallMachine();
    PortWrite8(0x80, 1);
    ASSERT_EQ(gMachine.Accesses.size(), 1u);
}
