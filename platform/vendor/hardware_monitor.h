// The hardware monitor's register access, and the fan tables that the setup utility publishes
// for other drivers. The monitor's registers are bytes in numbered banks; its functions take
// no interface argument.
#pragma once

#include <cstddef>

#include "uefi.h"

inline constexpr EFI_GUID VEXA_HWM_ACCESS_PROTOCOL_GUID = {
    0x6903637D, 0xEDB3, 0x4B98, {0xA0, 0xC3, 0xD4, 0xAC, 0x7E, 0x87, 0x8B, 0xC3}};

struct VEXA_HWM_ACCESS_PROTOCOL {
    void* Reserved[4];
    EFI_STATUS(EFIAPI* Read)(UINT8 bank, UINT8 reg, UINT8* value);
    EFI_STATUS(EFIAPI* Write)(UINT8 bank, UINT8 reg, UINT8 value);
};
static_assert(offsetof(VEXA_HWM_ACCESS_PROTOCOL, Read) == 4 * sizeof(void*));

// Fan-controller registers of hardware fan n (1 or 2). Bank 0 holds each fan's first slope at
// 0x60 + 8 (n - 1); bank 2 its second slope at 16 (n - 1).
inline constexpr UINT8 HWM_BANK_FAN_SLOPE = 0;
inline constexpr UINT8 HWM_BANK_FAN_SECOND_SLOPE = 2;
inline constexpr UINT8 HWM_FAN_BASE = 0x60;
inline constexpr UINT8 HWM_FAN_STRIDE = 8;
inline constexpr UINT8 HWM_SECOND_SLOPE_STRIDE = 16;
enum HWM_FAN_REGISTER : UINT8 {
    HwmFanControl = 0,    // 0x80: slope mode; otherwise the start temperature of a two-point curve
    HwmFanStartTemp = 1,  // degrees Celsius
    HwmFanFullTemp = 2,   // degrees Celsius
    HwmFanStartDuty = 3,  // 0-255
    HwmFanSlope = 4,      // duty units per degree, three fraction bits; bit 7 kept
    HwmFanStepDown = 5,
};
enum HWM_SECOND_SLOPE_REGISTER : UINT8 {
    HwmSecondSlopeTemp = 0x10,
    HwmSecondSlopeDelta = 0x11, // bit 7 enables; signed delta to the first slope below
    HwmSecondSlopeStep = 0x13,
    HwmSecondSlopeReserved15 = 0x15,
    HwmSecondSlopeReserved19 = 0x19,
};
// Latching: bit 7 of bank 0 register 0x14 + n, then a pulse on bit 7 of bank 0 register 0x0A.
inline constexpr UINT8 HWM_FAN_LATCH_BASE = 0x14;
inline constexpr UINT8 HWM_UPDATE_REGISTER = 0x0A;
inline constexpr UINT8 HWM_LATCH_BIT = 0x80;
inline constexpr UINT8 HWM_FAN_SLOPE_MODE = 0x80;

// Board registers that choose the chassis fan's output: bit 3 of the first selects the
// voltage (DC) output, bit 3 of the second the pulse-width one when clear.
inline constexpr UINT64 CHASSIS_FAN_OUTPUT_REGISTER = 0xFEC30000;
inline constexpr UINT64 CHASSIS_FAN_PWM_REGISTER = 0xFEC30008;
inline constexpr UINT32 CHASSIS_FAN_OUTPUT_BIT = 1u << 3;

inline constexpr EFI_GUID VEXA_FAN_PROTOCOL_GUID = {
    0x668A01C6, 0x3A88, 0x4C0A, {0x91, 0x52, 0xA1, 0xB8, 0x3F, 0xB8, 0x41, 0x96}};
