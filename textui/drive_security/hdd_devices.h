// The table of drives that support the ATA security feature set: one record per drive that the
// platform's drive-security driver publishes, with the names that the prompts and setup show.
#pragma once

#include "uefi.h"
#include "vendor/hdd_security.h"

struct HDD_SECURITY_DEVICE {
    HDD_SECURITY_PROTOCOL* Interface;
    EFI_HII_HANDLE HiiHandle; // the package the name strings were added to
    EFI_STRING_ID ModelNameId;
    EFI_STRING_ID DisplayNameId;
    UINT8 Locked; // at collection time; cleared by a successful unlock
    UINT8 UnlockedWithMaster;
    UINT8 Prompted;                           // the POST unlock pass has asked for this drive
    UINT8 Password[HDD_PASSWORD_BUFFER_SIZE]; // the password that unlocked the drive; disabling needs it
    EFI_HANDLE Controller;
};

// Read by the drive-security driver through the two pointers it is given.
extern HDD_SECURITY_DEVICE* gHddSecurityDevices;
extern UINT16 gHddSecurityDeviceCount;
extern UINT64 gHddSecurityCurrentDrive;

UINT16 CollectHddSecurityDevices();
// Collects first when there is no table; NULL when the index is not below the count.
HDD_SECURITY_DEVICE* GetHddSecurityDevice(UINT64 index);
// The drive's model text without its trailing blanks, as a new string.
bool GetHddModelName(EFI_HANDLE drive, CHAR16** model);
EFI_STRING_ID NewDeviceNameString(const CHAR16* text);
// Forgets every drive, wiping the stored passwords.
void FreeHddSecurityDevices();
