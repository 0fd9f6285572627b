#include "reference/boot/legacy_bios.h"

#include <cstddef>

#include "efi_globals.h"

namespace {

constexpr UINT32 SATA_PCI_DEVICE = 0x1F;
constexpr UINT32 SATA_PCI_FUNCTION = 2;
constexpr UINT32 USB_PCI_DEVICE = 0x1D;
constexpr UINT32 NETWORK_PCI_DEVICE = 0x19;
constexpr UINT8 FIRST_HARD_DISK_DRIVE = 0x80;
constexpr UINT8 SECOND_HARD_DISK_DRIVE = 0x81;
constexpr UINT8 USB_STICK_DRIVE = 0x82;
constexpr UINT8 NO_DRIVE = 0;

// IDENTIFY word 76: the SATA capabilities; bit 1 tells a first-generation SATA link.
constexpr size_t IDENTIFY_SATA_CAPABILITIES = 76;
constexpr UINT16 SATA_GEN1_SUPPORTED = 0x0002;
constexpr size_t MASTER = 0;
constexpr size_t SLAVE = 1;
constexpr UINT16 HDD_CHANNEL_PRESENT = 0x0001;

} // namespace

CBoardLegacyBios::CBoardLegacyBios()
{
    mInterface.Protocol.LegacyBoot = LegacyBoot;
    mInterface.Protocol.GetBbsInfo = GetBbsInfo;
    mInterface.Bios = this;
    for (BBS_TABLE_ENTRY& entry : mBbs) {
        entry.BootPriority = BBS_PRIORITY_IGNORE;
        entry.DeviceType = BBS_TYPE_UNKNOWN;
    }
    AddDevice(FIRST_HARD_DISK, BBS_TYPE_HARD_DISK, SATA_PCI_DEVICE, SATA_PCI_FUNCTION, FIRST_HARD_DISK_DRIVE);
    AddDevice(SECOND_HARD_DISK, BBS_TYPE_HARD_DISK, SATA_PCI_DEVICE, SATA_PCI_FUNCTION, SECOND_HARD_DISK_DRIVE);
    AddDevice(CD_DRIVE, BBS_TYPE_CDROM, SATA_PCI_DEVICE, SATA_PCI_FUNCTION, NO_DRIVE);
    AddDevice(USB_STICK, BBS_TYPE_USB, USB_PCI_DEVICE, 0, USB_STICK_DRIVE);
    AddDevice(NETWORK_ROM, BBS_TYPE_EMBEDDED_NETWORK, NETWORK_PCI_DEVICE, 0, NO_DRIVE);

    // The SATA drives sit on the two channels the compatibility view gives them: the hard disks
    // as master and slave of the first, the CD drive as master of the second.
    for (HDD_INFO& channel : mHdd) {
        channel.Status = HDD_CHANNEL_PRESENT;
        channel.Device = SATA_PCI_DEVICE;
        channel.Function = SATA_PCI_FUNCTION;
    }
    mHdd[0].IdentifyDrive[MASTER][IDENTIFY_SATA_CAPABILITIES] = SATA_GEN1_SUPPORTED;
    mHdd[0].IdentifyDrive[SLAVE][IDENTIFY_SATA_CAPABILITIES] = SATA_GEN1_SUPPORTED;
    mHdd[1].IdentifyDrive[MASTER][IDENTIFY_SATA_CAPABILITIES] = SATA_GEN1_SUPPORTED;
}

void CBoardLegacyBios::AddDevice(UINT16 index, UINT16 type, UINT32 device, UINT32 function, UINT8 drive)
{
    BBS_TABLE_ENTRY& entry = mBbs[index];
    entry.BootPriority = BBS_PRIORITY_UNPRIORITIZED;
    entry.Device = device;
    entry.Function = function;
    entry.DeviceType = type;
    entry.AssignedDriveNumber = drive;
}

CBoardLegacyBios* CBoardLegacyBios::From(LEGACY_BIOS_PROTOCOL* self)
{
    static_assert(offsetof(INTERFACE, Protocol) == 0);
    return self == nullptr ? nullptr : reinterpret_cast<INTERFACE*>(self)->Bios;
}

EFI_STATUS EFIAPI CBoardLegacyBios::LegacyBoot(LEGACY_BIOS_PROTOCOL* self, void*, UINT32, void*)
{
    CBoardLegacyBios* bios = From(self);
    if (bios == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    ++bios->mBootAttempts;
    return EFI_UNSUPPORTED; // no real-mode path on this machine
}

EFI_STATUS EFIAPI CBoardLegacyBios::GetBbsInfo(LEGACY_BIOS_PROTOCOL* self, UINT16* hddCount, HDD_INFO** hddInfo,
                                               UINT16* bbsCount, BBS_TABLE_ENTRY** bbsTable)
{
    CBoardLegacyBios* bios = From(self);
    if (bios == nullptr || hddCount == nullptr || hddInfo == nullptr || bbsCount == nullptr || bbsTable == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *hddCount = IDE_CHANNELS;
    *hddInfo = bios->mHdd.data();
    *bbsCount = BBS_ENTRIES;
    *bbsTable = bios->mBbs.data();
    return EFI_SUCCESS;
}

CBoardLegacyBios& BoardLegacyBios()
{
    static CBoardLegacyBios bios;
    return bios;
}

EFI_STATUS InstallBoardLegacyBios()
{
    EFI_HANDLE handle = nullptr;
    return gBS->InstallProtocolInterface(&handle, &LEGACY_BIOS_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                         BoardLegacyBios().Interface());
}
