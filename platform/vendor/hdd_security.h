// The drive-security protocol that the platform's drive-security driver installs on every drive
// supporting the ATA security feature set, and the GUIDs around it. Member order is the interface.
#pragma once

#include "uefi/base.h"

inline constexpr EFI_GUID HDD_SECURITY_PROTOCOL_GUID = {
    0xF4F63529, 0x281E, 0x4040, {0xA3, 0x13, 0xC1, 0xD6, 0x76, 0x63, 0x84, 0xBE}};
// Installed (with a NULL interface) on a drive handle once its security protocol is ready.
inline constexpr EFI_GUID HDD_SECURITY_READY_PROTOCOL_GUID = {
    0xAD77AE29, 0x4C20, 0x4FDD, {0x85, 0x04, 0x81, 0x76, 0x61, 0x9B, 0x67, 0x6A}};

// Status word bits, as in ATA IDENTIFY word 128.
constexpr UINT16 HDD_STATUS_SUPPORTED = 0x0001;
constexpr UINT16 HDD_STATUS_ENABLED = 0x0002;
constexpr UINT16 HDD_STATUS_LOCKED = 0x0004;
constexpr UINT16 HDD_STATUS_FROZEN = 0x0008;
constexpr UINT16 HDD_STATUS_COUNT_EXPIRED = 0x0010;

// Password flags.
constexpr UINT32 HDD_FLAG_MASTER_USABLE = 1U << 16;
constexpr UINT32 HDD_FLAG_BIT17 = 1U << 17;

// Control word: bit 0 selects the user (0) or master (1) password.
constexpr UINT16 HDD_CONTROL_USER = 0;
constexpr UINT16 HDD_CONTROL_MASTER = 1;

// A password buffer: up to 32 ASCII characters, zero-filled.
constexpr UINTN HDD_PASSWORD_BUFFER_SIZE = 33;
constexpr UINTN HDD_PASSWORD_MAX_CHARS = 32;

// Bus types.
constexpr UINT32 HDD_BUS_TYPE_0 = 0;
constexpr UINT32 HDD_BUS_TYPE_IDE = 1; // answers the disk-information protocol's WhichIde
constexpr UINT32 HDD_BUS_TYPE_2 = 2;

// Where the bus drivers' device records keep the drive's name record, and the model text in it.
constexpr UINTN HDD_BUS0_NAME_RECORD_OFFSET = 0x2A0;
constexpr UINTN HDD_BUS1_NAME_RECORD_OFFSET = 0x228;
constexpr UINTN HDD_BUS2_CHILD_RECORD_OFFSET = 0x28;
constexpr UINTN HDD_BUS2_NAME_RECORD_OFFSET = 0x178;
constexpr UINTN HDD_NAME_RECORD_MODEL_OFFSET = 8;
constexpr UINTN HDD_MODEL_CHARS = 40;

struct HDD_SECURITY_PROTOCOL {
    EFI_STATUS(EFIAPI* GetSecurityStatus)(HDD_SECURITY_PROTOCOL* self, UINT16* status);
    EFI_STATUS(EFIAPI* SetPassword)(HDD_SECURITY_PROTOCOL* self, UINT16 control, UINT8* password, UINT16 revision);
    EFI_STATUS(EFIAPI* UnlockPassword)(HDD_SECURITY_PROTOCOL* self, UINT16 control, UINT8* password);
    EFI_STATUS(EFIAPI* DisablePassword)(HDD_SECURITY_PROTOCOL* self, UINT16 control, UINT8* password);
    EFI_STATUS(EFIAPI* FreezeLock)(HDD_SECURITY_PROTOCOL* self);
    void* Reserved;
    EFI_STATUS(EFIAPI* GetPasswordFlags)(HDD_SECURITY_PROTOCOL* self, UINT32* flags);
    void* BusDeviceRecord;
    UINT32 BusType;
    // Filled by the setup driver when it collects the drive; the security driver reads the table through them.
    UINT16* DeviceCount;
    void** Devices;
};
