// The platform's POST error report: a driver of the platform keeps error marks found during
// POST (a failed CMOS, a changed configuration) and can ask the user whether to enter setup;
// a policy driver decides whether the marks are acted on. Only the members below are used.
#pragma once

#include <cstddef>

#include "uefi.h"

inline constexpr EFI_GUID PLATFORM_POST_ERROR_PROTOCOL_GUID = {
    0x3EBBF3E6, 0x455B, 0x4526, {0x86, 0x45, 0xAE, 0x5D, 0xF3, 0x27, 0xFB, 0xCD}};
inline constexpr EFI_GUID PLATFORM_POST_ERROR_POLICY_PROTOCOL_GUID = {
    0xE9B69347, 0x0A01, 0x43BE, {0x99, 0xC1, 0x85, 0xC0, 0xE1, 0x46, 0xD4, 0xE0}};

// The answer of Ask that means "enter setup", besides an answer byte of 1.
constexpr EFI_STATUS POST_ERROR_ENTER_SETUP = 0x88000001;

struct PLATFORM_POST_ERROR_PROTOCOL {
    UINT8 Reserved0;
    UINT8 ErrorMark; // 1 = set
    UINT8 SecondErrorMark;
    UINT8 Reserved1[5];
    // Tells the user of the errors; *answer 1 asks for setup.
    EFI_STATUS(EFIAPI* Ask)(UINT8* answer);
    void* Reserved2[2];
    // Reads the marks again.
    EFI_STATUS(EFIAPI* Refresh)();
};
static_assert(offsetof(PLATFORM_POST_ERROR_PROTOCOL, ErrorMark) == 1);
static_assert(offsetof(PLATFORM_POST_ERROR_PROTOCOL, SecondErrorMark) == 2);
static_assert(offsetof(PLATFORM_POST_ERROR_PROTOCOL, Ask) == 8);
static_assert(offsetof(PLATFORM_POST_ERROR_PROTOCOL, Refresh) == 0x20);

struct PLATFORM_POST_ERROR_POLICY_PROTOCOL {
    // Success: the marks of errors are to be acted on.
    EFI_STATUS(EFIAPI* ShouldReport)(PLATFORM_POST_ERROR_PROTOCOL* errors);
};

// Acts on the platform's POST error marks, when the platform has them: may ask the user and
// request setup. Called once per POST, before the board's boot-flow action.
void CheckPlatformPostErrors();
