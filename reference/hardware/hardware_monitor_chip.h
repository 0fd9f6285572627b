// The board's hardware-monitor chip behind I/O ports 0x295 (index) and 0x296 (data): banks of
// byte registers selected by index 0x4E, two fan controllers that turn a temperature into a
// duty by the curve programmed into them, and the sensors they read. The machine around it is
// modelled too: the processor heats up under a load that wanders, the fans cool it as fast as
// they spin, and each fan runs up or down towards the speed its duty asks for, stalling below
// its minimum. Time is the time-stamp counter.
//
// The fan registers are kept in a variable of the board, so that a curve programmed before a
// reset is in force after it, as the board's firmware would program it again at start.
#pragma once

#include <array>

#include "reference/hardware/hardware_model.h"
#include "uefi.h"

inline constexpr UINT16 HWM_INDEX_PORT = 0x295;
inline constexpr UINT16 HWM_DATA_PORT = 0x296;
inline constexpr UINT8 HWM_BANK_SELECT = 0x4E;
inline constexpr UINT32 HWM_BANKS = 4;
inline constexpr UINT32 HWM_FANS = 2;

inline constexpr const CHAR16* HWM_REGISTERS_VARIABLE = u"BoardMonitorRegisters";

// What the chip measures, in the units of the board's sensor protocol.
struct HWM_READINGS {
    INT32 CpuTenthsC;
    INT32 BoardTenthsC;
    INT32 FanRpm[HWM_FANS];
    UINT32 FanDuty[HWM_FANS];
};

class CHardwareMonitorChip final : public CHardwareModel {
public:
    bool ClaimsPort(UINT16 port, HARDWARE_ACCESS_WIDTH width) const override
    {
        return (port == HWM_INDEX_PORT || port == HWM_DATA_PORT) && width == HardwareWidth8;
    }
    UINT32 ReadPort(UINT16 port, HARDWARE_ACCESS_WIDTH width) override;
    void WritePort(UINT16 port, HARDWARE_ACCESS_WIDTH width, UINT32 value) override;

    // The machine moved on to now.
    HWM_READINGS Read();
    // Whether the chassis header drives its fan by voltage (a board register chooses).
    void SetChassisFanDc(bool dc) { mChassisDc = dc; }

    UINT8 Register(UINT8 bank, UINT8 reg);
    void SetRegister(UINT8 bank, UINT8 reg, UINT8 value);

private:
    void Load();
    void Advance();
    UINT32 DutyAt(UINT32 fan, INT32 degrees);

    std::array<std::array<UINT8, 256>, HWM_BANKS> mBanks{};
    UINT8 mIndex = 0;
    bool mLoaded = false;
    bool mChassisDc = true;
    // The machine: temperatures in thousandths of a degree, fan speeds in RPM.
    INT64 mCpuMilliC = 0;
    INT64 mBoardMilliC = 0;
    INT64 mFanRpm[HWM_FANS] = {};
    UINT64 mLastTick = 0;
    UINT64 mElapsedMs = 0;
    UINT32 mNoise = 0x2545F491;
};

CHardwareMonitorChip& BoardMonitorChip();
