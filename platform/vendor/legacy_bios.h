// The legacy BIOS protocol of a platform with a compatibility module: its BBS table lists the
// legacy boot devices, GetBbsInfo hands it out with the IDE drives' information, and
// LegacyBoot starts one of its devices. The members this driver never calls keep their slots
// as untyped pointers so that the table lines up with the platform's.
#pragma once

#include <cstddef>

#include "uefi.h"

inline constexpr EFI_GUID LEGACY_BIOS_PROTOCOL_GUID = {
    0xDB9A1E3D, 0x45CB, 0x4ABB, {0x85, 0x3B, 0xE5, 0x38, 0x7F, 0xDB, 0x2E, 0x2D}};

// BBS device types (also the group types of LegacyDevOrder).
constexpr UINT16 BBS_TYPE_FLOPPY = 0x01;
constexpr UINT16 BBS_TYPE_HARD_DISK = 0x02;
constexpr UINT16 BBS_TYPE_CDROM = 0x03;
constexpr UINT16 BBS_TYPE_PCMCIA = 0x04;
constexpr UINT16 BBS_TYPE_USB = 0x05;
constexpr UINT16 BBS_TYPE_EMBEDDED_NETWORK = 0x06;
constexpr UINT16 BBS_TYPE_BEV = 0x80;
constexpr UINT16 BBS_TYPE_UNKNOWN = 0xFF;

// Boot priorities of BBS entries with a meaning of their own.
constexpr UINT16 BBS_PRIORITY_DO_NOT_BOOT = 0xFFFC;
constexpr UINT16 BBS_PRIORITY_LOWEST = 0xFFFD;
constexpr UINT16 BBS_PRIORITY_UNPRIORITIZED = 0xFFFE;
constexpr UINT16 BBS_PRIORITY_IGNORE = 0xFFFF;

#pragma pack(push, 1)
// One legacy boot device, as the compatibility module lays it out.
struct BBS_TABLE_ENTRY {
    UINT16 BootPriority;
    UINT32 Bus;
    UINT32 Device;
    UINT32 Function;
    UINT8 Class;
    UINT8 SubClass;
    UINT16 MfgStringOffset;
    UINT16 MfgStringSegment;
    UINT16 DeviceType;
    UINT16 StatusFlags;
    UINT16 BootHandlerOffset;
    UINT16 BootHandlerSegment;
    UINT16 DescStringOffset; // real-mode address of an ASCII description; 0:0 for none
    UINT16 DescStringSegment;
    UINT32 InitPerReserved;
    UINT32 AdditionalIrq13Handler;
    UINT32 AdditionalIrq18Handler;
    UINT32 AdditionalIrq19Handler;
    UINT32 AdditionalIrq40Handler;
    UINT8 AssignedDriveNumber;
    UINT32 AdditionalIrq41Handler;
    UINT32 AdditionalIrq46Handler;
    UINT32 IBV1; // with IBV2, the controller handle of the device
    UINT32 IBV2;
};
#pragma pack(pop)
static_assert(sizeof(BBS_TABLE_ENTRY) == 69);
static_assert(offsetof(BBS_TABLE_ENTRY, Bus) == 2);
static_assert(offsetof(BBS_TABLE_ENTRY, Device) == 6);
static_assert(offsetof(BBS_TABLE_ENTRY, Function) == 10);
static_assert(offsetof(BBS_TABLE_ENTRY, DeviceType) == 20);
static_assert(offsetof(BBS_TABLE_ENTRY, DescStringOffset) == 28);
static_assert(offsetof(BBS_TABLE_ENTRY, DescStringSegment) == 30);
static_assert(offsetof(BBS_TABLE_ENTRY, AssignedDriveNumber) == 52);
static_assert(offsetof(BBS_TABLE_ENTRY, IBV1) == 61);

// The controller handle held in an entry's two vendor fields.
inline EFI_HANDLE BbsEntryController(const BBS_TABLE_ENTRY& entry)
{
    const UINT64 value = (UINT64(entry.IBV2) << 32) | entry.IBV1;
    return reinterpret_cast<EFI_HANDLE>(static_cast<UINTN>(value));
}
inline void SetBbsEntryController(BBS_TABLE_ENTRY& entry, EFI_HANDLE controller)
{
    const UINT64 value = reinterpret_cast<UINTN>(controller);
    entry.IBV1 = static_cast<UINT32>(value);
    entry.IBV2 = static_cast<UINT32>(value >> 32);
}

// A real-mode segment:offset pair as a flat address; 0 stands for none.
constexpr UINTN RealModeAddress(UINT16 segment, UINT16 offset)
{
    return UINTN(segment) * 16 + offset;
}

constexpr UINTN HDD_IDENTIFY_WORDS = 256;

#pragma pack(push, 1)
// One IDE channel: its PCI place, ports and the IDENTIFY data of its two drives.
struct HDD_INFO {
    UINT16 Status;
    UINT32 Bus;
    UINT32 Device;
    UINT32 Function;
    UINT16 CommandBaseAddress;
    UINT16 ControlBaseAddress;
    UINT16 BusMasterAddress;
    UINT8 HddIrq;
    UINT16 IdentifyDrive[2][HDD_IDENTIFY_WORDS]; // master, then slave
};
#pragma pack(pop)
static_assert(sizeof(HDD_INFO) == 1045);
static_assert(offsetof(HDD_INFO, IdentifyDrive) == 21);

struct LEGACY_BIOS_PROTOCOL {
    void* Int86;
    void* FarCall86;
    void* CheckPciRom;
    void* InstallPciRom;
    // Boots the BBS device of highest priority; returns only on failure.
    EFI_STATUS(EFIAPI* LegacyBoot)
    (LEGACY_BIOS_PROTOCOL* self, void* bootOption, UINT32 loadOptionsSize, void* loadOptions);
    void* UpdateKeyboardLedStatus;
    // The IDE channels and the BBS table; both stay the protocol's own.
    EFI_STATUS(EFIAPI* GetBbsInfo)
    (LEGACY_BIOS_PROTOCOL* self, UINT16* hddCount, HDD_INFO** hddInfo, UINT16* bbsCount, BBS_TABLE_ENTRY** bbsTable);
    void* ShadowAllLegacyOproms;
    void* PrepareToBootEfi;
    void* GetLegacyRegion;
    void* CopyLegacyRegion;
    void* BootUnconventionalDevice;
};
