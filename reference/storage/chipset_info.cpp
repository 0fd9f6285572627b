/*
 * Publishes one static information record, which points at a constant link record, as a protocol
 * interface on a handle of its own.
 */
#include "reference/storage/chipset_info.h"

#include <cstddef>

#include "efi_globals.h"

namespace {

constexpr EFI_GUID CHIPSET_INFO_PROTOCOL_GUID = {
    0xDB4A79AC, 0x5BBB, 0x4625, {0xA6, 0x9E, 0xFE, 0xBF, 0x9D, 0x6D, 0x95, 0xEB}};

// The chipset's link record: its revision and lanes, and at byte 29 the root port's entry.
struct CHIPSET_LINK_RECORD {
    UINT32 Revision;
    UINT8 LaneCount;
    // 4 + 1 + 24 bytes put the next field at offset 29.
    UINT8 Reserved[24];
    UINT8 RootPort;
    UINT8 Reserved2[2];
};
static_assert(offsetof(CHIPSET_LINK_RECORD, RootPort) == 29);

struct CHIPSET_INFO {
    UINT32 Revision;
    UINT32 DeviceId;
    UINT8 Reserved[16];
    const CHIPSET_LINK_RECORD* Link;
};
static_assert(offsetof(CHIPSET_INFO, Link) == 24);

constexpr UINT8 ROOT_PORT_DEVICE1_FUNCTION3 = 7;
constexpr CHIPSET_LINK_RECORD LINK = {1, 4, {}, ROOT_PORT_DEVICE1_FUNCTION3, {}};
CHIPSET_INFO gChipsetInfo = {1, 0x43B8, {}, &LINK};

} // namespace

EFI_STATUS InstallChipsetInfo()
{
    // A null handle makes the boot services create a new one; the record is static because the
    // protocol database keeps its address.
    EFI_HANDLE handle = nullptr;
    return gBS->InstallProtocolInterface(&handle, &CHIPSET_INFO_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &gChipsetInfo);
}
