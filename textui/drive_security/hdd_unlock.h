// Unlocking locked drives at POST, and freezing drive security before a boot.
#pragma once

#include "textui/drive_security/hdd_devices.h"

inline constexpr EFI_GUID HDD_UNLOCK_PROMPT_START_GUID = {
    0x8E8D584A, 0x6E32, 0x44BF, {0xB9, 0x6E, 0x1D, 0x27, 0x07, 0xC4, 0xEB, 0x5C}};
inline constexpr EFI_GUID HDD_UNLOCK_PROMPT_END_GUID = {
    0xE22AF903, 0xFD6F, 0x4D22, {0x94, 0xCE, 0xF8, 0x49, 0xC6, 0x14, 0xC3, 0x45}};
inline constexpr EFI_GUID IDE_SEC_DEV_GUID = {
    0x3DD0DE67, 0x02D7, 0x4129, {0x91, 0x4A, 0x9F, 0x37, 0x7C, 0xC3, 0x4B, 0x0D}};
constexpr UINT32 STATUS_HDD_PASSWORD_REFUSED = 0x03051004;

// Set once a drive accepted the freeze lock before a boot; never cleared.
extern UINT8 gHddFrozen;

// At most 3 user attempts, then the master password (when usable) up to 5 attempts in all.
void PromptHddUnlock(EFI_STRING_ID titleId, HDD_SECURITY_DEVICE* device);
// Upper-cases the text in place. EFI_ACCESS_DENIED when the drive refuses it.
EFI_STATUS UnlockHddWithPassword(CHAR16* text, HDD_SECURITY_DEVICE* device, bool user);
// Builds the drive's password buffer: the low bytes of the text, zero-filled.
void BuildHddPasswordBuffer(const CHAR16* text, UINT8 (&buffer)[HDD_PASSWORD_BUFFER_SIZE]);
void PromptHddPasswords();
void NotifyHddSecurityDevices();
// Stores "IDESecDev" as zeros with the drive count in its first word.
void WriteEmptyHddSecurityVariable(UINT16 count);
