#include "engine/hooks/drive_settings.h"

#include "efi_globals.h"
#include "pool_buffer.h"
#include "vendor/ata_bus.h"

namespace {

// IDENTIFY DEVICE words and bits that tell a secured, unlocked SATA drive which keeps its
// settings across a reset.
constexpr UINTN IDENTIFY_SATA_CAPABILITIES = 76;
constexpr UINT16 NOT_SATA = 0xFFFF;
constexpr UINTN IDENTIFY_SATA_FEATURES = 78;
constexpr UINT16 SETTINGS_PRESERVATION_SUPPORTED = 0x0040;
constexpr UINTN IDENTIFY_SECURITY_STATUS = 128;
constexpr UINT16 SECURITY_ENABLED = 0x0002;
constexpr UINT16 SECURITY_LOCKED = 0x0004;

constexpr UINT8 SET_FEATURES = 0xEF;
constexpr UINT8 DISABLE_SATA_FEATURE = 0x90;
constexpr UINT16 SOFTWARE_SETTINGS_PRESERVATION = 6;
// The handle counter is a byte.
constexpr UINTN MAX_BUS_HANDLES = 255;

bool KeepsUnlockedSettings(const ATA_DEVICE_RECORD& device)
{
    const UINT16* identify = device.Identify;
    return identify[IDENTIFY_SATA_CAPABILITIES] != NOT_SATA &&
           (identify[IDENTIFY_SATA_FEATURES] & SETTINGS_PRESERVATION_SUPPORTED) != 0 &&
           (identify[IDENTIFY_SECURITY_STATUS] & SECURITY_ENABLED) != 0 &&
           (identify[IDENTIFY_SECURITY_STATUS] & SECURITY_LOCKED) == 0;
}

} // namespace

EFI_STATUS DisableDriveSettingsPreservation()
{
    CPoolBuffer<EFI_HANDLE> handles;
    UINTN count = 0;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &ATA_BUS_PROTOCOL_GUID, nullptr, &count, handles.Adopt())) ||
        count == 0) {
        return EFI_SUCCESS;
    }
    ATA_NON_DATA_COMMAND command{};
    command.Features = DISABLE_SATA_FEATURE;
    command.SectorCount = SOFTWARE_SETTINGS_PRESERVATION;
    command.Command = SET_FEATURES;
    for (UINTN i = 0; i < count && i < MAX_BUS_HANDLES; ++i) {
        void* interface = nullptr;
        if (EFI_ERROR(gBS->HandleProtocol(handles[i], &ATA_BUS_PROTOCOL_GUID, &interface))) {
            continue;
        }
        auto* bus = static_cast<ATA_BUS_PROTOCOL*>(interface);
        for (ATA_DEVICE_RECORD* device = bus->Devices; device != nullptr; device = device->Next) {
            if (KeepsUnlockedSettings(*device)) {
                (void)bus->NonDataCommand(bus, device, &command); // the reset comes either way
            }
        }
    }
    return EFI_SUCCESS;
}
