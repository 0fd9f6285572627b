// Live memory timings and rail voltages behind the board's read-only questions.
#include <gtest/gtest.h>

#include <string>

#include "board/memory/memory_readings.h"
#include "engine/library/pool.h"
#include "reference/hardware/board_hardware.h"
#include "reference/sensors/board_sensors.h"
#include "tests/simulator/simulated_firmware.h"
#include "vendor/board_sensors.h"

namespace {

constexpr UINT64 PCI_WINDOW = 0xF8000000;
constexpr UINT64 SMN_DATA = PCI_WINDOW + 0xBC;
constexpr UINT64 DCT_FUNCTION2 = PCI_WINDOW + 0xC2000;

UINT8 gStatus = 0;
EFI_STATUS EFIAPI FakeStatus(BOARD_REGISTER_READ_PROTOCOL*, UINT16 reg, UINT8* value)
{
    if (reg != BOARD_STATUS_REGISTER) {
        return EFI_UNSUPPORTED;
    }
    *value = gStatus;
    return EFI_SUCCESS;
}
BOARD_REGISTER_READ_PROTOCOL gFakeRegisters = {nullptr, FakeStatus};

UINT64 gRailMillivolts = 0;
EFI_STATUS EFIAPI FakeRail(UINT64* millivolts)
{
    *millivolts = gRailMillivolts;
    return EFI_SUCCESS;
}
VOLTAGE_RAIL_PROTOCOL gFakeRail = {FakeRail};

class CMemoryReadings : public ::testing::Test {
protected:
    CSimulatedFirmware mFirmware;

    // A board whose status register names a processor kind; registers come from the
    // simulated machine, which answers every SMN read with the one data value.
    void FitProcessor(UINT8 kind)
    {
        gStatus = kind;
        mFirmware.Protocols().Add(nullptr, BOARD_REGISTER_READ_PROTOCOL_GUID, &gFakeRegisters);
    }

    std::u16string Text(UINT16 key, UINT8 mode)
    {
        CHAR16* text = nullptr;
        EXPECT_EQ(GetBoardControlText(key, mode, &text), EFI_SUCCESS);
        std::u16string result = text != nullptr ? text : u"(null)";
        (void)FreeAndClear(&text);
        return result;
    }
};

TEST_F(CMemoryReadings, UmcTimingsPerChannel)
{
    FitProcessor(4);
    mFirmware.Hardware().SetMmio(SMN_DATA, 0x000007FF);
    UINT8 kind = 0;
    ASSERT_TRUE(IsBoardTextControl(2271, &kind));
    EXPECT_EQ(kind, BoardTextMemory);
    EXPECT_EQ(Text(2271, BoardTextChannelA), u" 2047");
    // An unknown key on a UMC kind is no question of the board's, and shows nothing.
    EXPECT_FALSE(IsBoardTextControl(2121, &kind));
    EXPECT_EQ(Text(2121, BoardTextChannelA), u"");
    EXPECT_EQ(Text(2271, BoardTextEmpty2), u"");
    EXPECT_EQ(Text(2271, BoardTextZeroField), u"  0");
}

TEST_F(CMemoryReadings, DctTimingsAndTerminations)
{
    FitProcessor(1 | 0x80);
    UINT8 kind = 0;
    UINT8 flag = 0;
    ASSERT_EQ(ReadBoardStatusRegister(&kind, &flag), EFI_SUCCESS);
    EXPECT_EQ(kind, ProcessorKindDct);
    EXPECT_EQ(flag, 0x80);

    mFirmware.Hardware().SetMmio(DCT_FUNCTION2 + 0x40, 1);
    mFirmware.Hardware().SetMmio(DCT_FUNCTION2 + 0x48, 0);
    mFirmware.Hardware().SetMmio(DCT_FUNCTION2 + 0x94, 1u << 20);
    ASSERT_TRUE(IsBoardTextControl(2121, &kind));
    EXPECT_EQ(Text(2121, BoardTextChannelA), u"    2");
    ASSERT_TRUE(IsBoardTextControl(2124, &kind));
    // A controller that never says its data is ready gives 0, and the question does not hang.
    EXPECT_EQ(Text(2124, BoardTextChannelB), u"    0");
    EXPECT_EQ(Text(2300, BoardTextChannelA), u"xxxxx");

    // Without memory in the channels the texts are empty.
    mFirmware.Hardware().SetMmio(DCT_FUNCTION2 + 0x40, 0);
    ASSERT_TRUE(IsBoardTextControl(2121, &kind));
    EXPECT_EQ(gChannelPresent[0], 0);
    EXPECT_EQ(Text(2121, BoardTextChannelA), u"");
}

TEST_F(CMemoryReadings, RailVoltages)
{
    UINT8 kind = 0;
    ASSERT_TRUE(IsBoardTextControl(1993, &kind));
    EXPECT_EQ(kind, BoardTextRailVoltage);
    EXPECT_FALSE(IsBoardTextControl(1994, &kind));
    EXPECT_EQ(Text(1876, BoardTextRail), u"0.000V");

    mFirmware.Protocols().Add(nullptr, RAIL_CPU_CORE_GUID, &gFakeRail);
    for (const auto& [millivolts, text] : {std::pair<UINT64, std::u16string>{1005, u"1.005V"},
                                           {1050, u"1.050V"},
                                           {1500, u"1.500V"},
                                           {12096, u"12.096V"},
                                           {0, u"0.000V"}}) {
        gRailMillivolts = millivolts;
        EXPECT_EQ(Text(1876, BoardTextRail), text);
    }
    EXPECT_EQ(Text(1902, BoardTextRail), u"0.000V");
}

TEST_F(CMemoryReadings, TheReferenceBoardsMemoryController)
{
    ASSERT_EQ(InstallBoardHardware(), EFI_SUCCESS);
    ASSERT_EQ(InstallBoardSensors(), EFI_SUCCESS);
    UINT8 kind = 0;
    ASSERT_TRUE(IsBoardTextControl(2053, &kind));
    EXPECT_EQ(Text(2053, BoardTextChannelA), u"   16");
    EXPECT_EQ(Text(2271, BoardTextChannelA), u"  560");
    // Channel B holds no module.
    EXPECT_EQ(Text(2053, BoardTextChannelB), u"");
    EXPECT_EQ(Text(1984, BoardTextRail), u"1.350V");
    EXPECT_TRUE(IsFamily17hModel08());
}

} // namespace
