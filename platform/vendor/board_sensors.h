// The board's measuring protocols: clocks, sensors, the processor's name, power rails, memory
// modules, the board's memory-profile service and its status register. Other drivers of the
// board install them; the setup utility locates them on every use and shows nothing in their
// place when one is missing. Their functions take no interface argument unless they say so.
#pragma once

#include <cstddef>

#include "uefi.h"

// A record of five 32-bit values, refreshed by its driver.
inline constexpr EFI_GUID BOARD_CLOCKS_PROTOCOL_GUID = {
    0xC95F8BD2, 0x6C07, 0x488D, {0x95, 0xD3, 0x60, 0x35, 0x97, 0xAC, 0xFA, 0xBF}};

struct BOARD_CLOCKS_PROTOCOL {
    UINT32 CpuClockMhz;
    UINT32 ReferenceClockTenthMhz;
    UINT32 CpuMultiplierThousandths;
    UINT32 MemoryClockMhz;
    UINT32 MemorySizeMb;
};
static_assert(sizeof(BOARD_CLOCKS_PROTOCOL) == 20);

inline constexpr EFI_GUID SENSOR_READ_PROTOCOL_GUID = {
    0x4F52A445, 0x7682, 0x45AB, {0xCE, 0xB2, 0x15, 0x2E, 0x0C, 0x2D, 0xB4, 0xE6}};

// Sensor ids of the board.
enum BOARD_SENSOR_ID : UINT16 {
    SensorNone = 0,
    SensorCpuTemperature = 2543,
    SensorBoardTemperature = 2545,
    SensorCpuFan = 2547,
    SensorChassisFan = 2549,
    SensorCpuCoreVoltage = 2551,
    Sensor3v3Rail = 2553,
    Sensor5vRail = 2555,
    Sensor12vRail = 2557,
};

// Temperatures in tenths of a degree Celsius, voltages in millivolts, fans in RPM. An unknown
// id reads 0.
struct SENSOR_READ_PROTOCOL {
    INT32(EFIAPI* ReadTemperature)(UINT16 sensor);
    INT32(EFIAPI* ReadVoltage)(UINT16 sensor);
    INT32(EFIAPI* ReadFanSpeed)(UINT16 sensor);
};

// One instance per rail, each under its own GUID.
struct VOLTAGE_RAIL_PROTOCOL {
    EFI_STATUS(EFIAPI* ReadMillivolts)(UINT64* millivolts);
};

inline constexpr EFI_GUID CPU_NAME_PROTOCOL_GUID = {
    0x36C2E9CE, 0xCAE6, 0x47FC, {0xB1, 0xDA, 0x04, 0xCF, 0xF5, 0xCA, 0x57, 0xC0}};

// The processor's marketing name: size is the buffer's size in bytes on entry and the name's
// (with its terminator) on return; EFI_BUFFER_TOO_SMALL when it does not fit.
struct CPU_NAME_PROTOCOL {
    EFI_STATUS(EFIAPI* GetName)(CHAR8* buffer, UINTN* size);
};

inline constexpr EFI_GUID VEXA_DIMM_INFO_PROTOCOL_GUID = {
    0x2B1A35EE, 0xE799, 0x40B4, {0xA7, 0xBB, 0xB3, 0xEA, 0x35, 0x35, 0xD1, 0xC7}};

inline constexpr size_t DIMM_MANUFACTURER_CHARS = 52;

struct DIMM_INFO_RECORD {
    CHAR16 Manufacturer[DIMM_MANUFACTURER_CHARS]; // zero-terminated when shorter
    UINT64 SizeMb;
    UINT64 SpeedMhz;
};
static_assert(offsetof(DIMM_INFO_RECORD, SizeMb) == 104);
static_assert(offsetof(DIMM_INFO_RECORD, SpeedMhz) == 112);

// EFI_NOT_FOUND for an empty or unknown slot.
struct VEXA_DIMM_INFO_PROTOCOL {
    EFI_STATUS(EFIAPI* GetSlotInfo)(UINT8 slot, DIMM_INFO_RECORD* record);
};

inline constexpr EFI_GUID VEXA_BOARD_PROTOCOL_GUID = {
    0x20E28787, 0xDF32, 0x4BDA, {0xB7, 0xE7, 0xCB, 0xBD, 0xA3, 0x37, 0x1E, 0xF8}};

inline constexpr size_t BOARD_PROFILE_TEXT_CHARS = 32;
inline constexpr UINT8 BOARD_PROFILE_UNSET = 0xFF;

// The memory-profile service. Capability 0: no profiles; 1 and 2: one profile; 3: two. The
// text names the profile the modules announce.
struct VEXA_BOARD_PROTOCOL {
    UINT8(EFIAPI* GetProfileCapability)();
    EFI_STATUS(EFIAPI* SelectProfile)(UINT8 index);
    UINT8(EFIAPI* GetCurrentProfile)(); // BOARD_PROFILE_UNSET before any choice
    CHAR16 ProfileText[BOARD_PROFILE_TEXT_CHARS];
};
static_assert(offsetof(VEXA_BOARD_PROTOCOL, ProfileText) == 24);

inline constexpr EFI_GUID BOARD_REGISTER_READ_PROTOCOL_GUID = {
    0x9851740C, 0x22E0, 0x440D, {0x90, 0x90, 0xEF, 0x2D, 0x71, 0xC2, 0x51, 0xC9}};

// The status register: the low nibble is the processor kind, bit 7 a board flag.
inline constexpr UINT16 BOARD_STATUS_REGISTER = 0x83B0;

struct BOARD_REGISTER_READ_PROTOCOL {
    void* Reserved;
    EFI_STATUS(EFIAPI* Read)(BOARD_REGISTER_READ_PROTOCOL* self, UINT16 reg, UINT8* value);
};

// The rails that have a protocol of their own.
inline constexpr EFI_GUID RAIL_CPU_CORE_GUID = {
    0x2AE82C66, 0x56F0, 0x47CC, {0xAC, 0x88, 0x64, 0x13, 0xDF, 0x3D, 0x2B, 0x13}};
inline constexpr EFI_GUID RAIL_CPU_SOC_GUID = {
    0x6AFC9097, 0x9A43, 0x4BDC, {0x80, 0xBF, 0x48, 0x71, 0x67, 0x96, 0x7D, 0xB8}};
inline constexpr EFI_GUID RAIL_DRAM_GUID = {
    0x6895BF48, 0x92A7, 0x4AAE, {0xBD, 0xC8, 0x7E, 0x8B, 0x12, 0x31, 0xC4, 0xFF}};
inline constexpr EFI_GUID RAIL_DRAM_TERMINATION_GUID = {
    0xD9E31335, 0x3EAE, 0x43A0, {0x92, 0x7D, 0x35, 0x3E, 0x73, 0x0E, 0x9C, 0x02}};
inline constexpr EFI_GUID RAIL_CHIPSET_CORE_GUID = {
    0x7A820971, 0x026C, 0x4413, {0x85, 0x09, 0xD1, 0x28, 0x27, 0x4A, 0x2B, 0x7B}};
inline constexpr EFI_GUID RAIL_CHIPSET_IO_GUID = {
    0x100B7135, 0x7E0D, 0x4F78, {0xA0, 0x11, 0x5C, 0xBD, 0x68, 0x39, 0xE9, 0x2A}};
inline constexpr EFI_GUID RAIL_VDDP_GUID = {
    0x9655D846, 0x8F47, 0x4C1C, {0xBC, 0x18, 0x97, 0xC1, 0x83, 0x73, 0x93, 0xAE}};
inline constexpr EFI_GUID RAIL_STANDBY_GUID = {
    0xBA096440, 0x09FB, 0x4703, {0xA9, 0xFB, 0x10, 0xEF, 0x9C, 0xA4, 0x07, 0x78}};
inline constexpr EFI_GUID RAIL_PLL_GUID = {
    0xB5C460EC, 0xF065, 0x4B46, {0xA4, 0x6C, 0x57, 0xA5, 0x79, 0xB0, 0xBD, 0xA3}};
