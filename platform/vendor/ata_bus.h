// The firmware's ATA device-bus protocol, as far as the engine uses it: the list of ATA devices
// on one controller with their IDENTIFY DEVICE data, and the method that sends a non-data
// command to one of them.
#pragma once

#include "uefi.h"

inline constexpr EFI_GUID ATA_BUS_PROTOCOL_GUID = {
    0xB2FA4764, 0x3B6E, 0x43D3, {0x91, 0xDF, 0x87, 0xD1, 0x5A, 0x3E, 0x56, 0x68}};

constexpr UINTN ATA_IDENTIFY_WORDS = 256;

// One device on the bus; the list ends at a NULL Next.
struct ATA_DEVICE_RECORD {
    ATA_DEVICE_RECORD* Next;
    UINT16 Identify[ATA_IDENTIFY_WORDS];  // IDENTIFY DEVICE data, word by word
};

#pragma pack(push, 1)
// The task-file record of a command without data transfer.
struct ATA_NON_DATA_COMMAND {
    UINT8 Reserved1[12];
    UINT8 Features;
    UINT8 Reserved2;
    UINT16 SectorCount;
    UINT8 Reserved3[7];
    UINT8 Command;
    UINT8 Reserved4[25];
};
#pragma pack(pop)
static_assert(sizeof(ATA_NON_DATA_COMMAND) == 49);
static_assert(offsetof(ATA_NON_DATA_COMMAND, Features) == 12);
static_assert(offsetof(ATA_NON_DATA_COMMAND, SectorCount) == 14);
static_assert(offsetof(ATA_NON_DATA_COMMAND, Command) == 23);

struct ATA_BUS_PROTOCOL {
    ATA_DEVICE_RECORD* Devices;
    EFI_STATUS(EFIAPI* NonDataCommand)(ATA_BUS_PROTOCOL* self, ATA_DEVICE_RECORD* device,
                                       const ATA_NON_DATA_COMMAND* command);
};
