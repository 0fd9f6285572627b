#include "reference/drive_security/lockable_drive.h"

#include "efi_globals.h"
#include "reference/board_guid.h"

#include <cstring>

namespace {

constexpr UINT8 ACPI_NODE[12] = {ACPI_DEVICE_PATH, ACPI_DP, 12, 0, 0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0};
constexpr UINT8 PCI_NODE[6] = {HARDWARE_DEVICE_PATH, HW_PCI_DP, 6, 0, 0x02, 0x1F};
constexpr UINT8 SATA_NODE[10] = {MESSAGING_DEVICE_PATH, MSG_SATA_DP, 10, 0, 0, 0, 0xFF, 0xFF, 0, 0};

CLockableDrive& Drive(HDD_SECURITY_PROTOCOL* self)
{
    return *reinterpret_cast<CLockableDrive::SECURITY_INTERFACE*>(self)->Drive;
}

} // namespace

CLockableDrive::CLockableDrive(const CHAR16* model, UINT32 busType, UINT32 channel, bool masterUsable)
    : mMasterUsable(masterUsable), mChannel(channel)
{
    mSecurity.Protocol = {GetSecurityStatus, SetPassword, UnlockPassword, DisablePassword, FreezeLock, nullptr,
                          GetPasswordFlags,  mBusRecord,  busType,        nullptr,         nullptr};
    mSecurity.Drive = this;
    mDiskInfo.Drive = this;
    // Padded with blanks to the full model field, as the drive reports it.
    for (UINTN i = 0; i < HDD_MODEL_CHARS; ++i) {
        mModel[i] = u' ';
    }
    for (UINTN i = 0; model && model[i] && i < HDD_MODEL_CHARS; ++i) {
        mModel[i] = model[i];
    }
    mNames.Model = mModel;
    const NAME_RECORD* names = &mNames;
    const UINTN at = busType == HDD_BUS_TYPE_IDE ? HDD_BUS1_NAME_RECORD_OFFSET : HDD_BUS0_NAME_RECORD_OFFSET;
    std::memcpy(mBusRecord + at, &names, sizeof names);
    mDiskInfo.Protocol.WhichIde = WhichIde;
    std::memcpy(mPath.Acpi, ACPI_NODE, sizeof ACPI_NODE);
    std::memcpy(mPath.Pci, PCI_NODE, sizeof PCI_NODE);
    std::memcpy(mPath.Sata, SATA_NODE, sizeof SATA_NODE);
    mPath.End = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}};
}

CLockableDrive::PASSWORD CLockableDrive::FromText(const char* text)
{
    PASSWORD p{};
    for (UINTN i = 0; text && text[i] && i < HDD_PASSWORD_MAX_CHARS; ++i) {
        p[i] = UINT8(text[i]);
    }
    return p;
}

CLockableDrive::PASSWORD CLockableDrive::FromBuffer(const UINT8* buffer)
{
    PASSWORD p{};
    for (UINTN i = 0; buffer && i < HDD_PASSWORD_MAX_CHARS && buffer[i]; ++i) {
        p[i] = buffer[i];
    }
    return p;
}

void CLockableDrive::PowerOnFromMedium()
{
    MEDIUM medium{};
    UINTN size = sizeof medium;
    if (!mMedium || EFI_ERROR(gRT->GetVariable(mMedium, &REFERENCE_BOARD_VARIABLE_GUID, nullptr, &size, &medium)) ||
        size != sizeof medium) {
        medium = {};
    }
    mUser = FromBuffer(medium.User);
    mMaster = FromBuffer(medium.Master);
    mUserSet = mUser[0] != 0;
    mLocked = mUserSet;
    mFrozen = false;
    mFailedUnlocks = 0;
}

void CLockableDrive::WriteMedium() const
{
    if (!mMedium) {
        return;
    }
    MEDIUM medium{};
    std::memcpy(medium.User, mUser.data(), sizeof medium.User);
    std::memcpy(medium.Master, mMaster.data(), sizeof medium.Master);
    // A medium that cannot be written loses the change at the next power cycle, as a failing drive would.
    (void)gRT->SetVariable(mMedium, &REFERENCE_BOARD_VARIABLE_GUID, EFI_VARIABLE_NV_BS, sizeof medium, &medium);
}

void CLockableDrive::PowerOn(const char* user, const char* master)
{
    mUser = FromText(user);
    mMaster = FromText(master);
    mUserSet = user && user[0];
    mLocked = mUserSet;
    mFrozen = false;
    mFailedUnlocks = 0;
}

EFI_STATUS CLockableDrive::Install(EFI_HANDLE* handle)
{
    EFI_STATUS status =
        gBS->InstallProtocolInterface(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &mPath);
    if (!EFI_ERROR(status) && mSecurity.Protocol.BusType == HDD_BUS_TYPE_IDE) {
        status = gBS->InstallProtocolInterface(handle, &EFI_DISK_INFO_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &mDiskInfo);
    }
    if (!EFI_ERROR(status)) {
        status = gBS->InstallProtocolInterface(handle, &HDD_SECURITY_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                               &mSecurity.Protocol);
    }
    if (!EFI_ERROR(status)) {
        status =
            gBS->InstallProtocolInterface(handle, &HDD_SECURITY_READY_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, nullptr);
    }
    return status;
}

bool CLockableDrive::Matches(UINT16 control, const UINT8* password) const
{
    const PASSWORD& wanted = (control & HDD_CONTROL_MASTER) ? mMaster : mUser;
    return FromBuffer(password) == wanted;
}

EFI_STATUS EFIAPI CLockableDrive::GetSecurityStatus(HDD_SECURITY_PROTOCOL* self, UINT16* status)
{
    const CLockableDrive& d = Drive(self);
    *status = HDD_STATUS_SUPPORTED | (d.mUserSet ? HDD_STATUS_ENABLED : 0) | (d.mLocked ? HDD_STATUS_LOCKED : 0) |
              (d.mFrozen ? HDD_STATUS_FROZEN : 0) |
              (d.mFailedUnlocks >= MAX_FAILED_UNLOCKS ? HDD_STATUS_COUNT_EXPIRED : 0);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CLockableDrive::SetPassword(HDD_SECURITY_PROTOCOL* self, UINT16 control, UINT8* password,
                                              UINT16 /*revision*/)
{
    CLockableDrive& d = Drive(self);
    if (d.mLocked || d.mFrozen) {
        return EFI_ACCESS_DENIED;
    }
    if (control & HDD_CONTROL_MASTER) {
        d.mMaster = FromBuffer(password);
    } else {
        d.mUser = FromBuffer(password);
        d.mUserSet = true;
    }
    d.WriteMedium();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CLockableDrive::UnlockPassword(HDD_SECURITY_PROTOCOL* self, UINT16 control, UINT8* password)
{
    CLockableDrive& d = Drive(self);
    if (d.mFailedUnlocks >= MAX_FAILED_UNLOCKS || d.mFrozen) {
        return EFI_ACCESS_DENIED;
    }
    if ((control & HDD_CONTROL_MASTER) && !d.mMasterUsable) {
        return EFI_ACCESS_DENIED;
    }
    if (!d.Matches(control, password)) {
        ++d.mFailedUnlocks;
        return EFI_ACCESS_DENIED;
    }
    d.mLocked = false;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CLockableDrive::DisablePassword(HDD_SECURITY_PROTOCOL* self, UINT16 control, UINT8* password)
{
    CLockableDrive& d = Drive(self);
    if (d.mLocked || d.mFrozen || !d.Matches(control, password)) {
        return EFI_ACCESS_DENIED;
    }
    d.mUser = {};
    d.mUserSet = false;
    d.WriteMedium();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CLockableDrive::FreezeLock(HDD_SECURITY_PROTOCOL* self)
{
    Drive(self).mFrozen = true;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CLockableDrive::GetPasswordFlags(HDD_SECURITY_PROTOCOL* self, UINT32* flags)
{
    *flags = Drive(self).mMasterUsable ? HDD_FLAG_MASTER_USABLE : 0;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CLockableDrive::WhichIde(EFI_DISK_INFO_PROTOCOL* self, UINT32* channel, UINT32* device)
{
    const CLockableDrive* d = reinterpret_cast<DISK_INFO_INTERFACE*>(self)->Drive;
    *channel = d->mChannel;
    *device = 0;
    return EFI_SUCCESS;
}

EFI_STATUS InstallBoardLockableDrive()
{
    static CLockableDrive drive(u"VEXA REFERENCE DISK", HDD_BUS_TYPE_0, 0, true);
    drive.KeepPasswordsIn(u"BoardDriveSecurity");
    drive.PowerOnFromMedium();
    EFI_HANDLE handle = nullptr;
    return drive.Install(&handle);
}
