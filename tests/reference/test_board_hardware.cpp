// The board's hardware-access protocol: the parts of the machine that QEMU lacks.
#include <gtest/gtest.h>

#include "hardware.h"
#include "reference/board_guid.h"
#include "reference/hardware/board_hardware.h"
#include "reference/hardware/extended_cmos.h"
#include "reference/hardware/post_code_port.h"
#include "reference/hardware/reset_control.h"
#include "tests/simulator/simulated_firmware.h"

namespace {

// Drives the installed board hardware through PortWrite8 and PortRead8, with a fresh simulated
// firmware behind it for each test. A CMOS access first selects a register at the index port and
// then moves the byte at the data port, and the tests check the result both by reading back and in
// the variable that holds the bank. A reset does not return to the caller: it surfaces as a thrown
// SIM_RESET, which the reset tests catch to look at its type.
constexpr UINT8 CMOS_FLAG_REGISTER = 0x84;

class BoardHardware : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InstallBoardHardware(), EFI_SUCCESS); }

    // The index must be written first, because the data port acts on whichever register was
    // selected last. The selection stays in place afterwards.
    UINT8 ReadCmos(UINT8 index)
    {
        PortWrite8(EXTENDED_CMOS_INDEX_PORT, index);
        return PortRead8(EXTENDED_CMOS_DATA_PORT);
    }

    void WriteCmos(UINT8 index, UINT8 value)
    {
        PortWrite8(EXTENDED_CMOS_INDEX_PORT, index);
        PortWrite8(EXTENDED_CMOS_DATA_PORT, value);
    }

    std::optional<std::vector<uint8_t>> StoredBank()
    {
        // Goes to the variable store directly, past the ports, so a test sees what was really
        // stored and not what the port code may hold in memory.
        return mFirmware.Variables().Data(EXTENDED_CMOS_VARIABLE, REFERENCE_BOARD_VARIABLE_GUID);
    }

    CSimulatedFirmware mFirmware;
};

TEST_F(BoardHardware, CmosRegistersRoundTripThroughNvram)
{
    // Nothing has stored a bank in the new firmware yet, and a register without a stored value
    // reads as 0.
    EXPECT_EQ(ReadCmos(CMOS_FLAG_REGISTER), 0);
    WriteCmos(CMOS_FLAG_REGISTER, 0x02);
    WriteCmos(0xFF, 0x5A);
    // Has to come before the next ReadCmos, which selects another register: here the index port
    // still holds 0xFF from the last WriteCmos.
    EXPECT_EQ(PortRead8(EXTENDED_CMOS_INDEX_PORT), 0xFF);
    EXPECT_EQ(ReadCmos(CMOS_FLAG_REGISTER), 0x02);
    EXPECT_EQ(ReadCmos(0xFF), 0x5A);

    const auto bank = StoredBank();
    ASSERT_TRUE(bank);
    ASSERT_EQ(bank->size(), EXTENDED_CMOS_SIZE);
    EXPECT_EQ((*bank)[CMOS_FLAG_REGISTER], 0x02);
    EXPECT_EQ((*bank)[0xFF], 0x5A);
}

TEST_F(BoardHardware, CmosStartsFromTheStoredBank)
{
    std::vector<uint8_t> bank(EXTENDED_CMOS_SIZE, 0);
    bank[CMOS_FLAG_REGISTER] = 0x03;
    // SetUp has already installed the hardware, so this bank is only seen if it is loaded at a
    // register access and not at installation.
    mFirmware.Variables().Put(EXTENDED_CMOS_VARIABLE, REFERENCE_BOARD_VARIABLE_GUID, EFI_VARIABLE_NV_BS, bank);
    EXPECT_EQ(ReadCmos(CMOS_FLAG_REGISTER), 0x03);
    // The setup utility's hook at reset: clear bit 1.
    WriteCmos(CMOS_FLAG_REGISTER, ReadCmos(CMOS_FLAG_REGISTER) & ~0x02);
    // 0x03 with bit 1 cleared leaves 0x01, so bit 0 must survive the write.
    EXPECT_EQ((*StoredBank())[CMOS_FLAG_REGISTER], 0x01);
}

TEST_F(BoardHardware, ADamagedBankReadsAsCleared)
{
    // The bank has 17 bytes and not EXTENDED_CMOS_SIZE. Registers 0 and 16 are its first and last
    // bytes; both must read 0 and not 0xEE, so a bank of the wrong size is dropped whole, not used
    // in part.
    mFirmware.Variables().Put(EXTENDED_CMOS_VARIABLE, REFERENCE_BOARD_VARIABLE_GUID, EFI_VARIABLE_NV_BS,
                              std::vector<uint8_t>(17, 0xEE));
    EXPECT_EQ(ReadCmos(0), 0);
    EXPECT_EQ(ReadCmos(16), 0);
}

TEST_F(BoardHardware, AnUnchangedRegisterIsNotWrittenAgain)
{
    WriteCmos(0x10, 7);
    // Counted after the first write, so that only the repeated one could add to the log.
    const size_t writes = mFirmware.Variables().writeLog.size();
    WriteCmos(0x10, 7);
    EXPECT_EQ(mFirmware.Variables().writeLog.size(), writes);
}

TEST_F(BoardHardware, PostCodesAreKept)
{
    PortWrite8(POST_CODE_PORT, 0xA5);
    EXPECT_EQ(PortRead8(POST_CODE_PORT), 0xA5);
}

TEST_F(BoardHardware, ResetControlResetsThroughTheFirmware)
{
    // Without RESET_CONTROL_RESET_CPU the write only sets the other bits, which read back
    // unchanged; adding that bit below is what triggers the reset.
    PortWrite8(RESET_CONTROL_PORT, RESET_CONTROL_FULL_RESET | RESET_CONTROL_SYSTEM_RESET);
    EXPECT_EQ(PortRead8(RESET_CONTROL_PORT), RESET_CONTROL_FULL_RESET | RESET_CONTROL_SYSTEM_RESET);
    try {
        PortWrite8(RESET_CONTROL_PORT, RESET_CONTROL_FULL_RESET | RESET_CONTROL_SYSTEM_RESET | RESET_CONTROL_RESET_CPU);
        // Reached only when the port write returns, that is, when no reset was thrown.
        ADD_FAILURE() << "no reset";
    } catch (const SIM_RESET& reset) {
        EXPECT_EQ(reset.type, EfiResetCold);
    }
}

TEST_F(BoardHardware, AWarmResetWithoutTheFullResetBit)
{
    try {
        // The same trigger bit as in the test above, but without RESET_CONTROL_FULL_RESET, gives a
        // warm reset in place of a cold one.
        PortWrite8(RESET_CONTROL_PORT, RESET_CONTROL_RESET_CPU);
        ADD_FAILURE() << "no reset";
    } catch (const SIM_RESET& reset) {
        EXPECT_EQ(reset.type, EfiResetWarm);
    }
}

} // namespace
