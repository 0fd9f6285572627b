// The drive-security state that setup's drive page shows, in "IDESecDev" and in the working
// cache of engine variable 6, and the page's password questions: set, check and clear.
#pragma once

#include "uefi.h"

struct CONTROL_RECORD;

#pragma pack(push, 1)
struct HDD_SECURITY_CONFIG {
    UINT16 DriveCount;
    UINT16 Supported;
    UINT16 Enabled;
    UINT16 Locked;
    UINT16 Frozen;
    UINT16 FlagBit17;
    UINT16 MasterUsable;
    UINT16 MasterState; // 1 when locked, unlocked with the master password, or flag bit 17 clear
    UINT16 BoardMaster; // a copy of MasterUsable when the board asks for it
    CHAR16 UserPassword[32];
    CHAR16 MasterPassword[32];
};
#pragma pack(pop)
static_assert(sizeof(HDD_SECURITY_CONFIG) == 146);
static_assert(offsetof(HDD_SECURITY_CONFIG, UserPassword) == 18);
static_assert(offsetof(HDD_SECURITY_CONFIG, MasterPassword) == 82);

constexpr UINT16 HDD_USER_PASSWORD_OFFSET = 18;

inline constexpr EFI_GUID HDD_SECURITY_HANDLED_GUID = {
    0x1FD29BE6, 0x70D0, 0x42A4, {0xA6, 0xE7, 0xE5, 0xD1, 0x0E, 0x6A, 0xC3, 0x76}};
inline constexpr EFI_GUID HDD_SECURITY_SCAN_END_GUID = {
    0x6DE538E4, 0xE391, 0x4881, {0x80, 0x6C, 0xC8, 0xF9, 0x66, 0xFB, 0xEE, 0x35}};
inline constexpr EFI_GUID SI_BOARD_ITEM_CONTROL_GUID = {
    0x0024FD50, 0x3BC1, 0x436C, {0xBD, 0xDD, 0x2C, 0x92, 0x51, 0x5C, 0x12, 0x85}};

// Set by the handler that registers the notification; the first pass takes every ready drive.
extern UINT8 gHddSecurityFirstPass;

void ReadHddSecurityStatus(HDD_SECURITY_CONFIG* config, UINT64 index);
void RefreshHddSecurityVariable();
EFI_STRING_ID GetHddDriveNameId(UINT64 index);
// 1 when the drive took the change.
UINT8 SetHddPasswordOnDevice(UINT32 index, CHAR16* text, bool user);
EFI_STATUS CheckHddPassword(const CONTROL_RECORD* question, CHAR16* text, UINT8 verify);
// EFI_DEVICE_ERROR when the drive refuses; EFI_UNSUPPORTED for a question of another variable.
EFI_STATUS SetHddPassword(const CONTROL_RECORD* control, CHAR16* text);
// Notify function of the drive-ready registration; context points at the registration key.
void EFIAPI OnHddSecurityProtocol(EFI_EVENT event, void* context);
