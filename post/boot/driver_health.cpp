#include "post/boot/driver_health.h"

#include <algorithm>
#include <vector>

#include "efi_globals.h"
#include "engine/library/device_path.h"
#include "engine/library/pool.h"
#include "uefi/protocols/device_path.h"
#include "uefi/protocols/driver_health.h"
#include "uefi/protocols/hii.h"

namespace {

constexpr UINT32 OPENED_BY_CHILD_CONTROLLER = 0x08;
constexpr UINT32 OPENED_BY_DRIVER = 0x10;

// Whether a protocol of handle was opened, by driver or for a child, by the target or for it,
// directly or by an agent that is itself so opened. visited keeps a cycle of openers finite.
bool OpenedByChain(EFI_HANDLE handle, EFI_HANDLE target, std::vector<EFI_HANDLE>& visited)
{
    if (std::find(visited.begin(), visited.end(), handle) != visited.end()) {
        return false;
    }
    visited.push_back(handle);
    EFI_GUID** protocols = nullptr;
    UINTN protocolCount = 0;
    if (EFI_ERROR(gBS->ProtocolsPerHandle(handle, &protocols, &protocolCount))) {
        return false;
    }
    bool found = false;
    for (UINTN p = 0; p < protocolCount && !found; ++p) {
        EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* entries = nullptr;
        UINTN entryCount = 0;
        if (EFI_ERROR(gBS->OpenProtocolInformation(handle, protocols[p], &entries, &entryCount))) {
            continue;
        }
        for (UINTN e = 0; e < entryCount && !found; ++e) {
            if ((entries[e].Attributes & (OPENED_BY_DRIVER | OPENED_BY_CHILD_CONTROLLER)) == 0) {
                continue;
            }
            found = entries[e].AgentHandle == target || entries[e].ControllerHandle == target ||
                    OpenedByChain(entries[e].AgentHandle, target, visited);
        }
        (void)FreeAndClear(&entries);
    }
    (void)FreeAndClear(&protocols);
    return found;
}

} // namespace

bool IsDeviceUnderDriverHealth(EFI_HANDLE device)
{
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    if (device == nullptr ||
        EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &EFI_DRIVER_HEALTH_PROTOCOL_GUID, nullptr, &count, &handles))) {
        return false;
    }
    bool under = false;
    for (UINTN i = 0; i < count && !under; ++i) {
        std::vector<EFI_HANDLE> visited;
        under = OpenedByChain(handles[i], device, visited);
    }
    (void)FreeAndClear(&handles);
    return under;
}

EFI_STATUS ConnectDevicePathController(std::span<const UINT8> path)
{
    EFI_DEVICE_PATH_PROTOCOL* copy = DuplicateDevicePathBytes(path);
    if (copy == nullptr) {
        return EFI_OUT_OF_RESOURCES;
    }
    EFI_DEVICE_PATH_PROTOCOL* remaining = copy;
    EFI_HANDLE device = nullptr;
    const EFI_STATUS located = gBS->LocateDevicePath(&EFI_DEVICE_PATH_PROTOCOL_GUID, &remaining, &device);
    (void)FreeAndClear(&copy);
    if (EFI_ERROR(located)) {
        return located;
    }
    void* interface = nullptr;
    if (!IsDeviceUnderDriverHealth(device) ||
        EFI_ERROR(gBS->HandleProtocol(device, &EFI_DRIVER_HEALTH_PROTOCOL_GUID, &interface)) || interface == nullptr) {
        return EFI_UNSUPPORTED;
    }
    auto* health = static_cast<EFI_DRIVER_HEALTH_PROTOCOL*>(interface);
    EFI_DRIVER_HEALTH_STATUS status = EFI_DRIVER_HEALTH_STATUS_HEALTHY;
    EFI_STATUS result = health->GetHealthStatus(health, device, nullptr, &status, nullptr, nullptr);
    if (EFI_ERROR(result)) {
        return result;
    }
    void* browser = nullptr;
    result = gBS->LocateProtocol(&EFI_FORM_BROWSER2_PROTOCOL_GUID, nullptr, &browser);
    if (EFI_ERROR(result)) {
        return result;
    }
    if (status == EFI_DRIVER_HEALTH_STATUS_REPAIR_REQUIRED &&
        EFI_ERROR(health->Repair(health, device, nullptr, nullptr))) {
        return EFI_UNSUPPORTED;
    }
    if (EFI_ERROR(health->GetHealthStatus(health, device, nullptr, &status, nullptr, nullptr)) ||
        status != EFI_DRIVER_HEALTH_STATUS_HEALTHY) {
        return EFI_UNSUPPORTED;
    }
    return EFI_SUCCESS;
}
