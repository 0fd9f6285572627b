// The board's setup variables that the setup utility's board code and the board's own drivers
// both read by offset: "Setup", the fan settings and curves, the tuning store and the
// secure-boot choice, with the fan calibration the board's monitor driver leaves behind.
#pragma once

#include <cstddef>

#include "uefi.h"

inline constexpr EFI_GUID BOARD_SETUP_GUID = {
    0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
inline constexpr const CHAR16* BOARD_SETUP_NAME = u"Setup";
inline constexpr UINTN BOARD_SETUP_SIZE = 459;

// Bytes of "Setup" with a meaning for the board code.
enum BOARD_SETUP_OFFSET : UINTN {
    SetupCpuVoltageMode = 15,   // also preset by the overview's tuning mode
    SetupOnScreenKeyboard = 22, // 1: the board offers its on-screen keyboard from the next start
    SetupTpmDevice = 42,
    SetupCsmSelection = 441, // 0 automatic, 1 disabled, 2 enabled
    SetupCsmState = 442,     // 1 enabled, 2 disabled
    SetupCsmPolicyFirst = 447,
    SetupCsmPolicyCount = 5,
    SetupTuningMode = 456, // 0-2 presets, 3 the user's own
    SetupPageSlideOff = 457,
};

// The fan settings, one 18-byte block per fan: the CPU fan's at 0, the chassis fan's at 18.
inline constexpr const CHAR16* DAX_FAN_NAME = u"DaxFan";
inline constexpr UINTN DAX_FAN_BLOCK_SIZE = 18;
inline constexpr UINTN DAX_FAN_SIZE = 2 * DAX_FAN_BLOCK_SIZE;
// The last byte that is read: the chassis fan's option byte.
inline constexpr UINTN DAX_FAN_MINIMUM_SIZE = DAX_FAN_BLOCK_SIZE + 16;

enum DAX_FAN_OFFSET : UINTN {
    DaxFanControl = 0,    // 0 none (full speed), 1 automatic, 2 voltage (DC), 3 pulse width (PWM)
    DaxFanProfile = 1,    // 0-3
    DaxFanLowerLimit = 4, // (value + 1) x 100 RPM; 0 no limit
    DaxFanManualT3 = 5,
    DaxFanManualP3 = 6,  // percent
    DaxFanManualT2 = 7,  // +1 for the DC type
    DaxFanManualP2 = 9,  // +1 for the DC type
    DaxFanManualT1 = 11, // +1 for the DC type
    DaxFanManualP1 = 13, // +1 for the DC type
    DaxFanOption = 15,   // the chassis block only
};

// The base curves and profile steps of the preset fan curves.
inline constexpr const CHAR16* DAX_FAN_CONFIG_NAME = u"DaxFanConfig";
inline constexpr UINTN DAX_FAN_CONFIG_SIZE = 56;
inline constexpr UINTN DAX_FAN_BASE_CURVE_SIZE = 9; // T0-T4, P0-P3
enum DAX_FAN_CONFIG_OFFSET : UINTN {
    DaxFanConfigCpuPwm = 0,
    DaxFanConfigCpuDc = 9,
    DaxFanConfigChassisPwm = 18,
    DaxFanConfigChassisDc = 27,
    DaxFanConfigPwmDecrements = 36,
    DaxFanConfigDcDecrements = 41,
    DaxFanConfigPwmIncrements = 46,
    DaxFanConfigDcIncrements = 51,
};

inline constexpr EFI_GUID OCMR_SETTINGS_GUID = {
    0xC05FBA7D, 0x7A92, 0x49E0, {0xBC, 0xEE, 0x23, 0x3B, 0x14, 0xDC, 0xA8, 0x03}};
inline constexpr const CHAR16* OCMR_SETTINGS_NAME = u"VARSTORE_OCMR_SETTINGS_NAME";
inline constexpr UINTN OCMR_SETTINGS_SIZE = 32;
inline constexpr UINTN OcmrTuningSwitch = 20; // follows the overview's tuning mode

inline constexpr EFI_GUID SECURE_BOOT_SETUP_GUID = {
    0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}};
inline constexpr const CHAR16* SECURE_BOOT_SETUP_NAME = u"SecureBootSetup";
inline constexpr UINTN SECURE_BOOT_SETUP_SIZE = 1;

// Left by the monitor's driver: the calibrated minimum duty of each fan in percent, and the
// fan type each calibration holds for (1 DC, 2 PWM).
inline constexpr EFI_GUID FAN_CALIBRATE_DATA_GUID = {
    0x948343AC, 0xA700, 0x4FAB, {0x91, 0xC1, 0xAC, 0x27, 0xC1, 0x6A, 0x0C, 0xC3}};
inline constexpr const CHAR16* FAN_CALIBRATE_DATA_NAME = u"FanCalibrateData";
inline constexpr const CHAR16* FAN_CALIBRATE_FLAG_NAME = u"FanCalibrateFlag"; // under BOARD_SETUP_GUID
inline constexpr UINT32 FAN_CALIBRATED_DC = 1;
inline constexpr UINT32 FAN_CALIBRATED_PWM = 2;
// Seven bytes under BOARD_SETUP_GUID: byte 0 (CPU fan) and 2 (chassis fan) are 1 for a fan
// the monitor found to be a DC fan.
inline constexpr const CHAR16* SETUP_HWM_FEATURES_NAME = u"SetupHWMFeatures";
inline constexpr UINTN SETUP_HWM_FEATURES_SIZE = 7;
inline constexpr UINTN HwmFeaturesCpuFan = 0;
inline constexpr UINTN HwmFeaturesChassisFan = 2;
