#include "reference/hardware/hardware_monitor_chip.h"

#include <algorithm>

#include "efi_globals.h"
#include "hardware.h"
#include "reference/board_guid.h"

namespace {

// The counter's nominal rate; the board's clock runs at 2 GHz.
constexpr UINT64 TSC_PER_MS = 2000000;
constexpr UINT64 STEP_MS = 100;
// A longer gap (the machine was not asked for a while) is taken in at most this many steps:
// by then everything has settled anyway.
constexpr UINT64 MAX_STEPS = 600;

constexpr INT64 MILLI = 1000;
constexpr INT64 AMBIENT_MILLI_C = 27 * MILLI;
// The processor's rise over the room per percent of load, with its cooler's fan at full speed
// (0.35 of it is the heatsink alone).
constexpr INT64 RISE_MILLI_C_PER_LOAD = 550;
constexpr INT64 COOLER_STILL_SHARE = 35;
constexpr INT64 CPU_TIME_CONSTANT_MS = 8000;
constexpr INT64 BOARD_TIME_CONSTANT_MS = 60000;
constexpr INT64 BOARD_BASE_MILLI_C = 26 * MILLI;
// The load wanders between 15 and 60 percent over forty seconds.
constexpr UINT64 LOAD_PERIOD_MS = 40000;
constexpr INT64 LOAD_MIN = 15;
constexpr INT64 LOAD_SPAN = 45;

struct FAN_MODEL {
    INT64 MaxRpm;
    UINT32 StallDuty; // below this the fan stands still
    INT64 SpinUpMs;
    INT64 SpinDownMs;
};
constexpr FAN_MODEL CPU_FAN_MODEL = {2200, 40, 1200, 2500};
// A three-wire fan: on the voltage output it stalls below about 40 percent; on the pulse
// output, which it cannot follow, it runs flat out.
constexpr FAN_MODEL CHASSIS_FAN_MODEL = {1500, 105, 1500, 3000};

constexpr UINT8 FAN_BASE = 0x60;
constexpr UINT8 FAN_STRIDE = 8;
constexpr UINT8 SECOND_STRIDE = 16;
constexpr UINT8 SLOPE_MODE = 0x80;
constexpr UINT8 SLOPE_MASK = 0x7F;
constexpr UINT8 SECOND_ENABLE = 0x80;
constexpr UINT8 SIGN_BIT_7 = 0x40;
constexpr INT32 SLOPE_EIGHTHS = 8;
constexpr UINT32 MAX_DUTY = 255;
constexpr UINT32 STORED_BANKS[] = {0, 2};

// The firmware's curves when the board starts without stored ones.
struct START_CURVE {
    UINT8 StartTemp;
    UINT8 FullTemp;
    UINT8 StartDuty;
    UINT8 Slope;
};
constexpr START_CURVE START_CURVES[HWM_FANS] = {{35, 80, 90, 29}, {40, 80, 120, 27}};

INT64 Approach(INT64 value, INT64 target, INT64 stepMs, INT64 timeConstantMs)
{
    return value + (target - value) * stepMs / (timeConstantMs + stepMs);
}

// A fan close to its target speed is at it: a slowing fan comes to a stop.
constexpr INT64 FAN_SETTLED_RPM = 30;
INT64 ApproachSpeed(INT64 rpm, INT64 target, INT64 stepMs, INT64 timeConstantMs)
{
    const INT64 next = Approach(rpm, target, stepMs, timeConstantMs);
    return next - target < FAN_SETTLED_RPM && target - next < FAN_SETTLED_RPM ? target : next;
}

} // namespace

CHardwareMonitorChip& BoardMonitorChip()
{
    static CHardwareMonitorChip chip;
    return chip;
}

void CHardwareMonitorChip::Load()
{
    if (mLoaded) {
        return;
    }
    mLoaded = true;
    for (UINT32 fan = 0; fan < HWM_FANS; ++fan) {
        const UINT8 a = UINT8(FAN_BASE + FAN_STRIDE * fan);
        mBanks[0][a] = SLOPE_MODE;
        mBanks[0][a + 1] = START_CURVES[fan].StartTemp;
        mBanks[0][a + 2] = START_CURVES[fan].FullTemp;
        mBanks[0][a + 3] = START_CURVES[fan].StartDuty;
        mBanks[0][a + 4] = START_CURVES[fan].Slope;
    }
    std::array<UINT8, 2 * 256> stored{};
    UINTN size = stored.size();
    // A copy of another size is not the chip's: the firmware's curves hold.
    if (!EFI_ERROR(
            gRT->GetVariable(HWM_REGISTERS_VARIABLE, &REFERENCE_BOARD_VARIABLE_GUID, nullptr, &size, stored.data())) &&
        size == stored.size()) {
        std::copy_n(stored.begin(), 256, mBanks[0].begin());
        std::copy_n(stored.begin() + 256, 256, mBanks[2].begin());
    }
    mCpuMilliC = AMBIENT_MILLI_C + 8 * MILLI;
    mBoardMilliC = BOARD_BASE_MILLI_C + 5 * MILLI;
    mLastTick = ReadTimeStampCounter();
}

UINT8 CHardwareMonitorChip::Register(UINT8 bank, UINT8 reg)
{
    Load();
    return bank < HWM_BANKS ? mBanks[bank][reg] : 0xFF;
}

void CHardwareMonitorChip::SetRegister(UINT8 bank, UINT8 reg, UINT8 value)
{
    Load();
    if (bank >= HWM_BANKS || mBanks[bank][reg] == value) {
        return;
    }
    mBanks[bank][reg] = value;
    if (bank != STORED_BANKS[0] && bank != STORED_BANKS[1]) {
        return;
    }
    std::array<UINT8, 2 * 256> stored{};
    std::copy(mBanks[0].begin(), mBanks[0].end(), stored.begin());
    std::copy(mBanks[2].begin(), mBanks[2].end(), stored.begin() + 256);
    // A register write has no status: when NVRAM refuses, the chip still runs the new curve.
    (void)gRT->SetVariable(HWM_REGISTERS_VARIABLE, &REFERENCE_BOARD_VARIABLE_GUID, EFI_VARIABLE_NV_BS, stored.size(),
                           stored.data());
}

UINT32 CHardwareMonitorChip::ReadPort(UINT16 port, HARDWARE_ACCESS_WIDTH)
{
    if (port == HWM_INDEX_PORT) {
        return mIndex;
    }
    if (mIndex == HWM_BANK_SELECT) {
        return mBanks[0][HWM_BANK_SELECT];
    }
    return Register(mBanks[0][HWM_BANK_SELECT], mIndex);
}

void CHardwareMonitorChip::WritePort(UINT16 port, HARDWARE_ACCESS_WIDTH, UINT32 value)
{
    if (port == HWM_INDEX_PORT) {
        mIndex = UINT8(value);
        return;
    }
    if (mIndex == HWM_BANK_SELECT) {
        mBanks[0][HWM_BANK_SELECT] = UINT8(value % HWM_BANKS);
        return;
    }
    SetRegister(mBanks[0][HWM_BANK_SELECT], mIndex, UINT8(value));
}

// The duty that the fan's curve gives at a temperature.
UINT32 CHardwareMonitorChip::DutyAt(UINT32 fan, INT32 degrees)
{
    const auto& bank0 = mBanks[0];
    const auto& bank2 = mBanks[2];
    const UINT32 a = FAN_BASE + FAN_STRIDE * fan;
    const UINT32 b = SECOND_STRIDE * fan;
    const UINT8 control = bank0[a];
    // Any other control value is a temperature below which the fan is switched off.
    if (control != SLOPE_MODE && degrees < INT32(control)) {
        return 0;
    }
    const INT32 start = bank0[a + 1];
    const INT32 full = bank0[a + 2];
    const INT32 startDuty = bank0[a + 3];
    const INT32 slope = bank0[a + 4] & SLOPE_MASK;
    if (degrees <= start) {
        return UINT32(startDuty);
    }
    if (full > start && degrees >= full) {
        return MAX_DUTY;
    }
    INT32 duty = startDuty + slope * (degrees - start) / SLOPE_EIGHTHS;
    const UINT8 second = bank2[b + 0x11];
    const INT32 bend = bank2[b + 0x10];
    if ((second & SECOND_ENABLE) != 0 && bend > start && degrees > bend) {
        INT32 delta = second & SLOPE_MASK;
        if ((delta & SIGN_BIT_7) != 0) {
            delta -= 2 * SIGN_BIT_7;
        }
        duty = startDuty + slope * (bend - start) / SLOPE_EIGHTHS +
               std::max(0, slope + delta) * (degrees - bend) / SLOPE_EIGHTHS;
    }
    return UINT32(std::clamp<INT32>(duty, 0, MAX_DUTY));
}

void CHardwareMonitorChip::Advance()
{
    Load();
    const UINT64 now = ReadTimeStampCounter();
    const UINT64 elapsedMs = now > mLastTick ? (now - mLastTick) / TSC_PER_MS : 0;
    UINT64 steps = std::min(elapsedMs / STEP_MS, MAX_STEPS);
    if (steps == 0) {
        return;
    }
    mLastTick += (elapsedMs / STEP_MS) * STEP_MS * TSC_PER_MS;
    const FAN_MODEL* models[HWM_FANS] = {&CPU_FAN_MODEL, &CHASSIS_FAN_MODEL};
    while (steps-- > 0) {
        mElapsedMs += STEP_MS;
        const UINT64 phase = mElapsedMs % LOAD_PERIOD_MS;
        const INT64 triangle = INT64(phase < LOAD_PERIOD_MS / 2 ? phase : LOAD_PERIOD_MS - phase);
        const INT64 load = LOAD_MIN + LOAD_SPAN * triangle / INT64(LOAD_PERIOD_MS / 2);
        const INT32 degrees = INT32(mCpuMilliC / MILLI);
        for (UINT32 fan = 0; fan < HWM_FANS; ++fan) {
            const FAN_MODEL& model = *models[fan];
            UINT32 duty = DutyAt(fan, degrees);
            if (fan == 1 && !mChassisDc && duty != 0) {
                duty = MAX_DUTY;
            }
            const INT64 target = duty < model.StallDuty ? 0 : model.MaxRpm * INT64(duty) / INT64(MAX_DUTY);
            mFanRpm[fan] =
                ApproachSpeed(mFanRpm[fan], target, STEP_MS, target > mFanRpm[fan] ? model.SpinUpMs : model.SpinDownMs);
        }
        const INT64 airflow = COOLER_STILL_SHARE + (100 - COOLER_STILL_SHARE) * mFanRpm[0] / CPU_FAN_MODEL.MaxRpm;
        const INT64 cpuTarget = AMBIENT_MILLI_C + load * RISE_MILLI_C_PER_LOAD * 100 / airflow;
        mCpuMilliC = Approach(mCpuMilliC, cpuTarget, STEP_MS, CPU_TIME_CONSTANT_MS);
        const INT64 draught = 50 + 50 * mFanRpm[1] / CHASSIS_FAN_MODEL.MaxRpm;
        const INT64 boardTarget = BOARD_BASE_MILLI_C + (mCpuMilliC - AMBIENT_MILLI_C) * 25 / draught;
        mBoardMilliC = Approach(mBoardMilliC, boardTarget, STEP_MS, BOARD_TIME_CONSTANT_MS);
    }
}

HWM_READINGS CHardwareMonitorChip::Read()
{
    Advance();
    // A little sensor noise: a few tenths of a degree, a few revolutions.
    mNoise ^= mNoise << 13;
    mNoise ^= mNoise >> 17;
    mNoise ^= mNoise << 5;
    const INT32 jitter = INT32(mNoise % 5) - 2;
    HWM_READINGS readings{};
    readings.CpuTenthsC = INT32(mCpuMilliC / 100) + jitter;
    readings.BoardTenthsC = INT32(mBoardMilliC / 100) + jitter / 2;
    for (UINT32 fan = 0; fan < HWM_FANS; ++fan) {
        readings.FanRpm[fan] = mFanRpm[fan] == 0 ? 0 : INT32(mFanRpm[fan]) + jitter * 3;
        readings.FanDuty[fan] = DutyAt(fan, INT32(mCpuMilliC / MILLI));
    }
    return readings;
}
