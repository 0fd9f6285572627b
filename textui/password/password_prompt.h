// The POST and setup password check on the text screen, and the three screen routines that the
// drive unlock prompt shares with it: the prompt box, a prompt line, and masked line input.
#pragma once

#include "uefi.h"

enum PASSWORD_LEVEL : UINT32 {
    PASSWORD_LEVEL_NONE = 0, // refused, or not decided yet
    PASSWORD_LEVEL_USER = 1,
    PASSWORD_LEVEL_ADMIN = 2,
};

// The access level of this boot.
extern UINT32 gPasswordType;

inline constexpr EFI_GUID SYSTEM_ACCESS_GUID = {
    0xE770BB69, 0xBCB4, 0x4D04, {0x9E, 0x97, 0x23, 0xFF, 0x94, 0x56, 0xFE, 0xAC}};
inline constexpr EFI_GUID PASSWORD_CHECK_START_GUID = {
    0x073E7E01, 0x2611, 0x4E85, {0xB8, 0x96, 0xA3, 0xB6, 0x76, 0x7C, 0xBA, 0x00}};
inline constexpr EFI_GUID USER_ACCESS_GRANTED_GUID = {
    0xAB1404CA, 0x4801, 0x4208, {0x98, 0xBF, 0x30, 0xD5, 0x21, 0xDA, 0xD4, 0xD3}};
inline constexpr EFI_GUID ADMIN_ACCESS_GRANTED_GUID = {
    0x541D5A75, 0x95EE, 0x43C7, {0x9E, 0x5D, 0x23, 0x94, 0xDC, 0x48, 0x62, 0x49}};
inline constexpr EFI_GUID PASSWORD_REJECTED_GUID = {
    0xD69240C0, 0xDD40, 0x4F2D, {0x98, 0x63, 0x48, 0x48, 0xDA, 0x6E, 0x61, 0x5F}};
inline constexpr EFI_GUID PASSWORD_CHECK_END_GUID = {
    0xB9B038B0, 0xE2B6, 0x4AAB, {0x94, 0x35, 0x41, 0x65, 0xEC, 0xFE, 0xD0, 0x32}};

constexpr UINT32 STATUS_PASSWORD_CHECK_STARTED = 0x03051006;
constexpr UINT32 STATUS_PASSWORD_REFUSED = 0x03051001;

constexpr UINT16 STRING_ENTER_PASSWORD = 19;
constexpr UINT16 STRING_INVALID_PASSWORD = 20;
constexpr UINT16 NO_TITLE = 0xFFFF;

// Runs the whole prompt; each failed attempt counts the caller's attempts down by one.
UINT32 CheckPostPassword(UINT64* attempts);
void SetSystemAccess(UINT32 level);
EFI_STATUS DrawPasswordPromptBox(UINT16 titleId, UINT64 inputWidth, UINT64* column, UINT64* row);
EFI_STATUS ShowPasswordPromptLine(UINT64 width, UINT16 stringId, UINT64 column, UINT64 row, UINT8 waitForEnter);
// EFI_SUCCESS after Enter (the buffer holds the text), EFI_ABORTED after Esc (the buffer is empty).
EFI_STATUS ReadMaskedLine(CHAR16* buffer, UINT64 maximum, UINT64 column, UINT64 row);
