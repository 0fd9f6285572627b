// The reference board's lockable drive: a drive-security protocol over a drive that keeps a user
// and a master password, locks at power-on when a user password is set, counts failed unlocks
// and freezes before a boot. It carries a disk-information protocol, a device path through a PCI
// node and a bus record with its model name, as a real drive-security driver would give it.
#pragma once

#include "uefi.h"
#include "uefi/protocols/device_path.h"
#include "uefi/protocols/disk_info.h"
#include "vendor/hdd_security.h"

#include <array>

// The reference board's one lockable drive, on its own handle; its medium is the board variable
// "BoardDriveSecurity".
[[nodiscard]] EFI_STATUS InstallBoardLockableDrive();

class CLockableDrive {
public:
    // The interfaces carry the drive after them, so their members find it.
    struct SECURITY_INTERFACE {
        HDD_SECURITY_PROTOCOL Protocol;
        CLockableDrive* Drive;
    };
    struct DISK_INFO_INTERFACE {
        EFI_DISK_INFO_PROTOCOL Protocol;
        CLockableDrive* Drive;
    };

    CLockableDrive(const CHAR16* model, UINT32 busType, UINT32 channel, bool masterUsable);

    // Sets the passwords the drive powers on with; a user password locks it.
    void PowerOn(const char* user, const char* master);
    [[nodiscard]] EFI_STATUS Install(EFI_HANDLE* handle);

    HDD_SECURITY_PROTOCOL* Interface() { return &mSecurity.Protocol; }
    bool Locked() const { return mLocked; }
    bool Frozen() const { return mFrozen; }
    UINT32 FailedUnlocks() const { return mFailedUnlocks; }
    const UINT8* UserPassword() const { return mUser.data(); }

    static constexpr UINT32 MAX_FAILED_UNLOCKS = 5;

    // Where the drive keeps its passwords between power cycles (its medium); none keeps them in memory.
    void KeepPasswordsIn(const CHAR16* variableName) { mMedium = variableName; }
    // Powers on with the passwords its medium holds (none: no password, unlocked).
    void PowerOnFromMedium();

private:
    static EFI_STATUS EFIAPI GetSecurityStatus(HDD_SECURITY_PROTOCOL* self, UINT16* status);
    static EFI_STATUS EFIAPI SetPassword(HDD_SECURITY_PROTOCOL* self, UINT16 control, UINT8* password, UINT16 revision);
    static EFI_STATUS EFIAPI UnlockPassword(HDD_SECURITY_PROTOCOL* self, UINT16 control, UINT8* password);
    static EFI_STATUS EFIAPI DisablePassword(HDD_SECURITY_PROTOCOL* self, UINT16 control, UINT8* password);
    static EFI_STATUS EFIAPI FreezeLock(HDD_SECURITY_PROTOCOL* self);
    static EFI_STATUS EFIAPI GetPasswordFlags(HDD_SECURITY_PROTOCOL* self, UINT32* flags);
    static EFI_STATUS EFIAPI WhichIde(EFI_DISK_INFO_PROTOCOL* self, UINT32* channel, UINT32* device);

    using PASSWORD = std::array<UINT8, HDD_PASSWORD_BUFFER_SIZE>;
    static PASSWORD FromText(const char* text);
    static PASSWORD FromBuffer(const UINT8* buffer);
    bool Matches(UINT16 control, const UINT8* password) const;

    PASSWORD mUser{};
    PASSWORD mMaster{};
    bool mUserSet = false;
    bool mLocked = false;
    bool mFrozen = false;
    bool mMasterUsable;
    UINT32 mFailedUnlocks = 0;
    UINT32 mChannel;
    const CHAR16* mMedium = nullptr;

    // The medium's record: the user password (all zero when none) and the master password.
    struct MEDIUM {
        UINT8 User[HDD_PASSWORD_BUFFER_SIZE];
        UINT8 Master[HDD_PASSWORD_BUFFER_SIZE];
    };
    void WriteMedium() const;

    // The bus driver's records: the name record sits where the bus type says, the model at byte 8.
    struct NAME_RECORD {
        UINT64 Reserved;
        const CHAR16* Model;
    };
    NAME_RECORD mNames{};
    CHAR16 mModel[HDD_MODEL_CHARS + 1] = {};
    alignas(8) UINT8 mBusRecord[HDD_BUS0_NAME_RECORD_OFFSET + sizeof(void*)] = {};

    SECURITY_INTERFACE mSecurity{};
    DISK_INFO_INTERFACE mDiskInfo{};
#pragma pack(push, 1)
    struct DRIVE_PATH {
        UINT8 Acpi[12];
        UINT8 Pci[6];
        UINT8 Sata[10];
        EFI_DEVICE_PATH_PROTOCOL End;
    } mPath{};
#pragma pack(pop)
};
