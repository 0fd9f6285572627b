// Device-path nodes. Paths come from outside (Boot#### and other drivers): walk them with
// the bounded reader of platform/byte_reader.h, never by trusting the node lengths.
#pragma once

#include "uefi/base.h"

// Defines the header that starts every node of a device path, with the type and subtype values
// that tell nodes apart. A path is a run of packed nodes, each giving its own length, closed by an
// end node.
inline constexpr EFI_GUID EFI_DEVICE_PATH_PROTOCOL_GUID = {
    0x09576E91, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

#pragma pack(push, 1)
struct EFI_DEVICE_PATH_PROTOCOL {
    UINT8 Type;
    UINT8 SubType;
    // Little-endian, header included: a 20-byte node holds 0x14, 0x00. Two bytes rather than a
    // UINT16, as nodes may lie at odd addresses.
    UINT8 Length[2];
};
static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4);

struct MEDIA_FW_VOL_FILEPATH_DEVICE_PATH {
    EFI_DEVICE_PATH_PROTOCOL Header;
    EFI_GUID FvFileName;
};
static_assert(sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH) == 20);
#pragma pack(pop)

constexpr UINT8 HARDWARE_DEVICE_PATH = 0x01;
constexpr UINT8 ACPI_DEVICE_PATH = 0x02;
constexpr UINT8 MESSAGING_DEVICE_PATH = 0x03;
constexpr UINT8 MEDIA_DEVICE_PATH = 0x04;
constexpr UINT8 BBS_DEVICE_PATH = 0x05;
constexpr UINT8 END_DEVICE_PATH_TYPE = 0x7F;

constexpr UINT8 END_ENTIRE_DEVICE_PATH_SUBTYPE = 0xFF;
// Ends one instance of a path that holds several; another follows. Only subtype 0xFF closes the
// whole path.
constexpr UINT8 END_INSTANCE_DEVICE_PATH_SUBTYPE = 0x01;

constexpr UINT8 HW_PCI_DP = 0x01;
constexpr UINT8 HW_VENDOR_DP = 0x04;
constexpr UINT8 ACPI_DP = 0x01;
constexpr UINT8 MSG_ATAPI_DP = 0x01;
constexpr UINT8 MSG_SCSI_DP = 0x02;
constexpr UINT8 MSG_USB_DP = 0x05;
constexpr UINT8 MSG_MAC_ADDR_DP = 0x0B;
constexpr UINT8 MSG_IPv4_DP = 0x0C;
constexpr UINT8 MSG_SATA_DP = 0x12;
constexpr UINT8 MSG_NVME_NAMESPACE_DP = 0x17;
constexpr UINT8 MEDIA_HARDDRIVE_DP = 0x01;
constexpr UINT8 MEDIA_CDROM_DP = 0x02;
constexpr UINT8 MEDIA_VENDOR_DP = 0x03;
constexpr UINT8 MEDIA_FILEPATH_DP = 0x04;
constexpr UINT8 MEDIA_PIWG_FW_FILE_DP = 0x06;
constexpr UINT8 MEDIA_PIWG_FW_VOL_DP = 0x07;
constexpr UINT8 BBS_BBS_DP = 0x01;

constexpr UINTN END_DEVICE_PATH_LENGTH = sizeof(EFI_DEVICE_PATH_PROTOCOL);
