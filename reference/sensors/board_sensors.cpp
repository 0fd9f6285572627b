#include "reference/sensors/board_sensors.h"

#include <algorithm>
#include <array>

#include "efi_globals.h"
#include "hardware.h"
#include "reference/hardware/hardware_monitor_chip.h"
#include "reference/sensors/memory_modules.h"
#include "vendor/board_sensors.h"
#include "vendor/board_variables.h"
#include "vendor/hardware_monitor.h"

namespace {

// The processor kind in the status register: a kind with UMC memory controllers.
constexpr UINT8 BOARD_STATUS = 0x03;

constexpr INT32 CORE_IDLE_MV = 1281;
constexpr INT32 CORE_MV_PER_DEGREE = 3;
constexpr INT32 CORE_IDLE_TENTHS_C = 380;
constexpr INT32 CORE_MIN_MV = 1250;
constexpr INT32 CORE_MAX_MV = 1425;

CHAR8 CPU_NAME[] = "VX-8 2740X Eight-Core Processor with Radiant Graphics";

// The clocks record, refreshed once a second: the processor boosts its multiplier while it is
// cool and gives the boost back as it warms.
BOARD_CLOCKS_PROTOCOL gClocks = {
    .CpuClockMhz = 3700,
    .ReferenceClockTenthMhz = 1000,
    .CpuMultiplierThousandths = 37000,
    .MemoryClockMhz = 3200,
    .MemorySizeMb = 16384,
};

constexpr UINT32 BASE_MULTIPLIER = 37000;
constexpr UINT32 BOOST_STEP = 250;
constexpr UINT32 BOOST_STEPS = 13;
constexpr INT32 BOOST_FULL_TENTHS_C = 450;
constexpr INT32 BOOST_TENTHS_C_PER_STEP = 25;
constexpr UINT64 CLOCK_REFRESH_100NS = 10000000;
EFI_EVENT gClockRefresh = nullptr;

void EFIAPI RefreshClocks(EFI_EVENT, void*)
{
    const INT32 cpu = BoardMonitorChip().Read().CpuTenthsC;
    const INT32 lost = std::clamp<INT32>((cpu - BOOST_FULL_TENTHS_C) / BOOST_TENTHS_C_PER_STEP, 0, BOOST_STEPS);
    gClocks.CpuMultiplierThousandths = BASE_MULTIPLIER + BOOST_STEP * (BOOST_STEPS - UINT32(lost));
    gClocks.CpuClockMhz = gClocks.ReferenceClockTenthMhz * gClocks.CpuMultiplierThousandths / 10000;
}

INT32 CoreMillivolts(const HWM_READINGS& readings)
{
    return std::clamp(CORE_IDLE_MV + (readings.CpuTenthsC - CORE_IDLE_TENTHS_C) * CORE_MV_PER_DEGREE / 10, CORE_MIN_MV,
                      CORE_MAX_MV);
}

INT32 EFIAPI ReadTemperature(UINT16 sensor)
{
    const HWM_READINGS readings = BoardMonitorChip().Read();
    switch (sensor) {
    case SensorCpuTemperature:
        return readings.CpuTenthsC;
    case SensorBoardTemperature:
        return readings.BoardTenthsC;
    default:
        return 0;
    }
}

INT32 EFIAPI ReadVoltage(UINT16 sensor)
{
    const HWM_READINGS readings = BoardMonitorChip().Read();
    // The supplies sag by a few millivolts as the processor works harder.
    const INT32 sag = (readings.CpuTenthsC - CORE_IDLE_TENTHS_C) / 40;
    switch (sensor) {
    case SensorCpuCoreVoltage:
        return CoreMillivolts(readings);
    case Sensor3v3Rail:
        return 3312 - sag;
    case Sensor5vRail:
        return 5040 - 2 * sag;
    case Sensor12vRail:
        return 12096 - 8 * sag;
    default:
        return 0;
    }
}

INT32 EFIAPI ReadFanSpeed(UINT16 sensor)
{
    const HWM_READINGS readings = BoardMonitorChip().Read();
    switch (sensor) {
    case SensorCpuFan:
        return readings.FanRpm[0];
    case SensorChassisFan:
        return readings.FanRpm[1];
    default:
        return 0;
    }
}

SENSOR_READ_PROTOCOL gSensors = {ReadTemperature, ReadVoltage, ReadFanSpeed};

EFI_STATUS EFIAPI GetCpuName(CHAR8* buffer, UINTN* size)
{
    if (size == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    const UINTN needed = sizeof(CPU_NAME);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return EFI_BUFFER_TOO_SMALL;
    }
    std::copy_n(CPU_NAME, needed, buffer);
    *size = needed;
    return EFI_SUCCESS;
}

CPU_NAME_PROTOCOL gCpuName = {GetCpuName};

template <UINT64 MILLIVOLTS>
EFI_STATUS EFIAPI ReadFixedRail(UINT64* millivolts)
{
    if (millivolts == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *millivolts = MILLIVOLTS;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ReadCoreRail(UINT64* millivolts)
{
    if (millivolts == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *millivolts = UINT64(CoreMillivolts(BoardMonitorChip().Read()));
    return EFI_SUCCESS;
}

struct RAIL {
    const EFI_GUID* Guid;
    VOLTAGE_RAIL_PROTOCOL Protocol;
};

std::array<RAIL, 9> gRails = {{
    {&RAIL_CPU_CORE_GUID, {ReadCoreRail}},
    {&RAIL_CPU_SOC_GUID, {ReadFixedRail<1050>}},
    {&RAIL_DRAM_GUID, {ReadFixedRail<1350>}},
    {&RAIL_DRAM_TERMINATION_GUID, {ReadFixedRail<675>}},
    {&RAIL_CHIPSET_CORE_GUID, {ReadFixedRail<1005>}},
    {&RAIL_CHIPSET_IO_GUID, {ReadFixedRail<1800>}},
    {&RAIL_VDDP_GUID, {ReadFixedRail<900>}},
    {&RAIL_STANDBY_GUID, {ReadFixedRail<3300>}},
    {&RAIL_PLL_GUID, {ReadFixedRail<1800>}},
}};

EFI_STATUS EFIAPI GetSlotInfo(UINT8 slot, DIMM_INFO_RECORD* record)
{
    if (record == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    return DescribeMemoryModule(slot, record);
}

VEXA_DIMM_INFO_PROTOCOL gDimms = {GetSlotInfo};

// The module's own profile: one, announced in its SPD data.
constexpr UINT8 PROFILE_CAPABILITY = 1;
constexpr UINT8 PROFILE_CHOICES = 2;
UINT8 gCurrentProfile = BOARD_PROFILE_UNSET;

UINT8 EFIAPI GetProfileCapability()
{
    return PROFILE_CAPABILITY;
}

EFI_STATUS EFIAPI SelectProfile(UINT8 index)
{
    if (index >= PROFILE_CHOICES) {
        return EFI_INVALID_PARAMETER;
    }
    gCurrentProfile = index;
    return EFI_SUCCESS;
}

UINT8 EFIAPI GetCurrentProfile()
{
    return gCurrentProfile;
}

VEXA_BOARD_PROTOCOL gBoard = {GetProfileCapability, SelectProfile, GetCurrentProfile, u"DDR4-3200 16-18-18-36 1.35V"};

EFI_STATUS EFIAPI ReadBoardRegister(BOARD_REGISTER_READ_PROTOCOL*, UINT16 reg, UINT8* value)
{
    if (value == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (reg != BOARD_STATUS_REGISTER) {
        return EFI_UNSUPPORTED;
    }
    *value = BOARD_STATUS;
    return EFI_SUCCESS;
}

BOARD_REGISTER_READ_PROTOCOL gBoardRegisters = {nullptr, ReadBoardRegister};

void SelectMonitorRegister(UINT8 bank, UINT8 reg)
{
    PortWrite8(HWM_INDEX_PORT, HWM_BANK_SELECT);
    PortWrite8(HWM_DATA_PORT, bank);
    PortWrite8(HWM_INDEX_PORT, reg);
}

EFI_STATUS EFIAPI ReadMonitor(UINT8 bank, UINT8 reg, UINT8* value)
{
    if (value == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    SelectMonitorRegister(bank, reg);
    *value = PortRead8(HWM_DATA_PORT);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI WriteMonitor(UINT8 bank, UINT8 reg, UINT8 value)
{
    SelectMonitorRegister(bank, reg);
    PortWrite8(HWM_DATA_PORT, value);
    return EFI_SUCCESS;
}

VEXA_HWM_ACCESS_PROTOCOL gMonitor = {{}, ReadMonitor, WriteMonitor};

// The monitor tells the fans apart by their wiring: the CPU fan has four wires (pulse width),
// the chassis fan three (voltage).
constexpr UINT8 HWM_FEATURES[SETUP_HWM_FEATURES_SIZE] = {0, 0, 1, 0, 0, 0, 0};

} // namespace

EFI_STATUS InstallBoardSensors()
{
    EFI_HANDLE handle = nullptr;
    const struct {
        const EFI_GUID* Guid;
        void* Interface;
    } protocols[] = {
        {&BOARD_CLOCKS_PROTOCOL_GUID, &gClocks},     {&SENSOR_READ_PROTOCOL_GUID, &gSensors},
        {&CPU_NAME_PROTOCOL_GUID, &gCpuName},        {&VEXA_DIMM_INFO_PROTOCOL_GUID, &gDimms},
        {&VEXA_BOARD_PROTOCOL_GUID, &gBoard},        {&BOARD_REGISTER_READ_PROTOCOL_GUID, &gBoardRegisters},
        {&VEXA_HWM_ACCESS_PROTOCOL_GUID, &gMonitor},
    };
    for (const auto& protocol : protocols) {
        const EFI_STATUS status =
            gBS->InstallProtocolInterface(&handle, protocol.Guid, EFI_NATIVE_INTERFACE, protocol.Interface);
        if (EFI_ERROR(status)) {
            return status;
        }
    }
    for (RAIL& rail : gRails) {
        const EFI_STATUS status =
            gBS->InstallProtocolInterface(&handle, rail.Guid, EFI_NATIVE_INTERFACE, &rail.Protocol);
        if (EFI_ERROR(status)) {
            return status;
        }
    }
    if (gClockRefresh == nullptr && !EFI_ERROR(gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK,
                                                                RefreshClocks, nullptr, &gClockRefresh))) {
        (void)gBS->SetTimer(gClockRefresh, TimerPeriodic, CLOCK_REFRESH_100NS);
    }
    return gRT->SetVariable(SETUP_HWM_FEATURES_NAME, &BOARD_SETUP_GUID, EFI_VARIABLE_NV_BS_RT, sizeof(HWM_FEATURES),
                            const_cast<UINT8*>(HWM_FEATURES));
}
