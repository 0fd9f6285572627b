// The product's PCI window reaching the machine's configuration space, through the MCFG
// window when the firmware publishes one and through the legacy ports when it does not.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "efi_globals.h"
#include "hardware.h"
#include "reference/hardware/board_hardware.h"
#include "tests/simulator/simulated_firmware.h"
#include "vendor/hardware_access.h"

namespace {

inline constexpr EFI_GUID ACPI_20_TABLE_GUID = {
    0x8868E871, 0xE4F1, 0x11D3, {0xBC, 0x22, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81}};

// The machine: records the accesses that reach it.
struct ACCESS {
    bool Mmio;
    bool Write;
    UINT64 Address;
    UINT32 Width;
    UINT64 Value;
};

struct RECORDING_MACHINE {
    VENDOR_HARDWARE_ACCESS_PROTOCOL Protocol;
    std::vector<ACCESS> Accesses;
};
RECORDING_MACHINE gMachine;

constexpr UINT64 MACHINE_READ_VALUE = 0x29C08086;

UINT32 EFIAPI RecordPortRead(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT16 port, HARDWARE_ACCESS_WIDTH width)
{
    gMachine.Accesses.push_back({false, false, port, width, 0});
    return static_cast<UINT32>(MACHINE_READ_VALUE);
}
void EFIAPI RecordPortWrite(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT16 port, HARDWARE_ACCESS_WIDTH width, UINT32 value)
{
    gMachine.Accesses.push_back({false, true, port, width, value});
}
UINT64 EFIAPI RecordMmioRead(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT64 address, HARDWARE_ACCESS_WIDTH width)
{
    gMachine.Accesses.push_back({true, false, address, width, 0});
    return MACHINE_READ_VALUE;
}
void EFIAPI RecordMmioWrite(VENDOR_HARDWARE_ACCESS_PROTOCOL*, UINT64 address, HARDWARE_ACCESS_WIDTH width, UINT64 value)
{
    gMachine.Accesses.push_back({true, true, address, width, value});
}

// An ACPI 2.0 root pointer, an XSDT and an MCFG whose window starts at 0xB0000000 for buses 0-7.
struct ACPI_TABLES {
    std::vector<UINT8> Rsdp = std::vector<UINT8>(36, 0);
    std::vector<UINT8> Xsdt = std::vector<UINT8>(44, 0);
    std::vector<UINT8> Mcfg = std::vector<UINT8>(60, 0);

    ACPI_TABLES()
    {
        std::memcpy(Mcfg.data(), "MCFG", 4);
        Put32(Mcfg, 4, static_cast<UINT32>(Mcfg.size()));
        Put64(Mcfg, 44, 0xB0000000);
        Mcfg[44 + 10] = 0; // start bus
        Mcfg[44 + 11] = 7; // end bus
        std::memcpy(Xsdt.data(), "XSDT", 4);
        Put32(Xsdt, 4, static_cast<UINT32>(Xsdt.size()));
        Put64(Xsdt, 36, reinterpret_cast<uintptr_t>(Mcfg.data()));
        std::memcpy(Rsdp.data(), "RSD PTR ", 8);
        Rsdp[15] = 2;
        Put64(Rsdp, 24, reinterpret_cast<uintptr_t>(Xsdt.data()));
    }
    static void Put32(std::vector<UINT8>& bytes, size_t at, UINT32 value) { std::memcpy(&bytes[at], &value, 4); }
    static void Put64(std::vector<UINT8>& bytes, size_t at, UINT64 value) { std::memcpy(&bytes[at], &value, 8); }
};

class PciAccess : public testing::Test {
protected:
    void SetUp() override
    {
        mFirmware.Hardware().Uninstall();
        gMachine = {};
        gMachine.Protocol = {.Revision = VENDOR_HARDWARE_ACCESS_REVISION,
                             .PortRead = RecordPortRead,
                             .PortWrite = RecordPortWrite,
                             .MmioRead = RecordMmioRead,
                             .MmioWrite = RecordMmioWrite};
        EFI_HANDLE handle = nullptr;
        ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                &gMachine.Protocol),
                  EFI_SUCCESS);
    }

    CSimulatedFirmware mFirmware;
    ACPI_TABLES mTables;
};

TEST_F(PciAccess, GoesThroughTheMcfgWindow)
{
    ASSERT_EQ(gBS->InstallConfigurationTable(&ACPI_20_TABLE_GUID, mTables.Rsdp.data()), EFI_SUCCESS);
    ASSERT_EQ(InstallBoardHardware(), EFI_SUCCESS);

    EXPECT_EQ(MmioRead32(0xF80F8000), MACHINE_READ_VALUE);
    MmioWrite16(0xF8708004, 0x0107);
    // Bus 8 lies beyond the real window: it reads as absent and takes no write.
    EXPECT_EQ(MmioRead32(0xF8800000), 0xFFFFFFFFu);
    MmioWrite32(0xF8800000, 1);
    // Other memory goes to the machine unchanged.
    EXPECT_EQ(MmioRead32(0xFED00000), MACHINE_READ_VALUE);

    ASSERT_EQ(gMachine.Accesses.size(), 3u);
    EXPECT_EQ(gMachine.Accesses[0].Address, 0xB00F8000u);
    EXPECT_EQ(gMachine.Accesses[1].Address, 0xB0708004u);
    EXPECT_EQ(gMachine.Accesses[1].Width, 2u);
    EXPECT_EQ(gMachine.Accesses[1].Value, 0x0107u);
    EXPECT_EQ(gMachine.Accesses[2].Address, 0xFED00000u);
}

TEST_F(PciAccess, FallsBackToTheLegacyPortsWithoutMcfg)
{
    ASSERT_EQ(InstallBoardHardware(), EFI_SUCCESS);

    // Bus 1, device 2, function 3, register 0x42 (16 bits): lane 2 of the data port.
    EXPECT_EQ(MmioRead16(0xF8113042), static_cast<UINT16>(MACHINE_READ_VALUE));
    ASSERT_EQ(gMachine.Accesses.size(), 2u);
    EXPECT_TRUE(gMachine.Accesses[0].Write);
    EXPECT_EQ(gMachine.Accesses[0].Address, 0xCF8u);
    EXPECT_EQ(gMachine.Accesses[0].Value, 0x80011340u);
    EXPECT_EQ(gMachine.Accesses[1].Address, 0xCFEu);
    EXPECT_EQ(gMachine.Accesses[1].Width, 2u);

    // The extended space and 64-bit reads are out of the ports' reach.
    gMachine.Accesses.clear();
    EXPECT_EQ(MmioRead32(0xF8000100), 0xFFFFFFFFu);
    EXPECT_EQ(MmioRead64(0xF8000000), ~0ULL);
    MmioWrite32(0xF8000100, 5);
    EXPECT_TRUE(gMachine.Accesses.empty());
}

} // namespace
