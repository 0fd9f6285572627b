#include "reference/network/ip4_config.h"

#include <new>

#include "efi_globals.h"
#include "pool_buffer.h"
#include "reference/network/interface_watch.h"
#include "uefi/protocols/ip4_config.h"
#include "uefi/protocols/ip4_config2.h"

namespace {

// One interface's protocol; the interface itself comes first, so that a caller's pointer to it
// leads back to the record.
struct IP4_CONFIG_INSTANCE {
    EFI_IP4_CONFIG_PROTOCOL Protocol;
    EFI_IP4_CONFIG2_PROTOCOL* Config2 = nullptr;
    bool Started = false;
    bool Configured = false; // the done event was signalled
    EFI_EVENT DoneEvent = nullptr;
    EFI_EVENT ReconfigEvent = nullptr;
    EFI_EVENT ChangeEvent = nullptr; // told by the interface when its information changes
};

IP4_CONFIG_INSTANCE* InstanceOf(EFI_IP4_CONFIG_PROTOCOL* self)
{
    return reinterpret_cast<IP4_CONFIG_INSTANCE*>(self);
}

// The interface's information, with its route table behind it, in a pool buffer of the caller.
EFI_STATUS ReadInterfaceInfo(EFI_IP4_CONFIG2_PROTOCOL* config2, CPoolBuffer<UINT8>& buffer)
{
    UINTN size = 0;
    EFI_STATUS status = config2->GetData(config2, Ip4Config2DataTypeInterfaceInfo, &size, nullptr);
    if (status != EFI_BUFFER_TOO_SMALL) {
        return EFI_ERROR(status) ? status : EFI_DEVICE_ERROR;
    }
    if (size < sizeof(EFI_IP4_CONFIG2_INTERFACE_INFO)) {
        return EFI_DEVICE_ERROR;
    }
    if (!buffer.AllocateZeroed(size)) {
        return EFI_OUT_OF_RESOURCES;
    }
    status = config2->GetData(config2, Ip4Config2DataTypeInterfaceInfo, &size, buffer.Get());
    if (EFI_ERROR(status)) {
        return status;
    }
    // The route table must lie inside the buffer, where it is read.
    const auto* info = reinterpret_cast<const EFI_IP4_CONFIG2_INTERFACE_INFO*>(buffer.Get());
    if (info->RouteTableSize == 0) {
        return EFI_SUCCESS;
    }
    const auto* first = reinterpret_cast<const UINT8*>(info->RouteTable);
    const UINT8* end = buffer.Get() + size;
    const bool inside = first >= buffer.Get() + sizeof(*info) && first <= end &&
                        UINTN(end - first) / sizeof(EFI_IP4_ROUTE_TABLE) >= info->RouteTableSize;
    return inside ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

bool HasAddress(const EFI_IP4_CONFIG2_INTERFACE_INFO& info)
{
    const UINT8* a = info.StationAddress.Addr;
    return (a[0] | a[1] | a[2] | a[3]) != 0;
}

// The first address tells that the configuration is done; a later change, that it was redone.
void EFIAPI OnInterfaceChanged(EFI_EVENT, void* context)
{
    auto* instance = static_cast<IP4_CONFIG_INSTANCE*>(context);
    if (!instance->Started) {
        return;
    }
    CPoolBuffer<UINT8> buffer;
    if (EFI_ERROR(ReadInterfaceInfo(instance->Config2, buffer)) ||
        !HasAddress(*reinterpret_cast<const EFI_IP4_CONFIG2_INTERFACE_INFO*>(buffer.Get()))) {
        return;
    }
    if (!instance->Configured) {
        instance->Configured = true;
        (void)gBS->SignalEvent(instance->DoneEvent);
    } else {
        (void)gBS->SignalEvent(instance->ReconfigEvent);
    }
}

EFI_STATUS EFIAPI Start(EFI_IP4_CONFIG_PROTOCOL* self, EFI_EVENT doneEvent, EFI_EVENT reconfigEvent)
{
    if (self == nullptr || doneEvent == nullptr || reconfigEvent == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    IP4_CONFIG_INSTANCE* instance = InstanceOf(self);
    if (instance->Started) {
        return EFI_ALREADY_STARTED;
    }
    EFI_STATUS status =
        gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnInterfaceChanged, instance, &instance->ChangeEvent);
    if (EFI_ERROR(status)) {
        return status;
    }
    status = instance->Config2->RegisterDataNotify(instance->Config2, Ip4Config2DataTypeInterfaceInfo,
                                                   instance->ChangeEvent);
    if (EFI_ERROR(status)) {
        (void)gBS->CloseEvent(instance->ChangeEvent);
        instance->ChangeEvent = nullptr;
        return status;
    }
    instance->DoneEvent = doneEvent;
    instance->ReconfigEvent = reconfigEvent;
    instance->Configured = false;
    instance->Started = true;
    // An interface that already has its address is done at once.
    (void)gBS->SignalEvent(instance->ChangeEvent);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Stop(EFI_IP4_CONFIG_PROTOCOL* self)
{
    if (self == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    IP4_CONFIG_INSTANCE* instance = InstanceOf(self);
    if (!instance->Started) {
        return EFI_NOT_STARTED;
    }
    (void)instance->Config2->UnregisterDataNotify(instance->Config2, Ip4Config2DataTypeInterfaceInfo,
                                                  instance->ChangeEvent);
    (void)gBS->CloseEvent(instance->ChangeEvent);
    instance->ChangeEvent = nullptr;
    instance->DoneEvent = nullptr;
    instance->ReconfigEvent = nullptr;
    instance->Started = false;
    instance->Configured = false;
    return EFI_SUCCESS;
}

// The record, then its route table; the record's pointer leads into the caller's buffer.
EFI_STATUS EFIAPI GetData(EFI_IP4_CONFIG_PROTOCOL* self, UINTN* configDataSize, EFI_IP4_IPCONFIG_DATA* configData)
{
    if (self == nullptr || configDataSize == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    IP4_CONFIG_INSTANCE* instance = InstanceOf(self);
    if (!instance->Started) {
        return EFI_NOT_STARTED;
    }
    CPoolBuffer<UINT8> buffer;
    const EFI_STATUS status = ReadInterfaceInfo(instance->Config2, buffer);
    if (EFI_ERROR(status)) {
        return status;
    }
    const auto* info = reinterpret_cast<const EFI_IP4_CONFIG2_INTERFACE_INFO*>(buffer.Get());
    if (!HasAddress(*info)) {
        return EFI_NOT_READY;
    }
    const UINTN needed = sizeof(EFI_IP4_IPCONFIG_DATA) + UINTN(info->RouteTableSize) * sizeof(EFI_IP4_ROUTE_TABLE);
    if (configData == nullptr || *configDataSize < needed) {
        *configDataSize = needed;
        return EFI_BUFFER_TOO_SMALL;
    }
    auto* routes = reinterpret_cast<EFI_IP4_ROUTE_TABLE*>(configData + 1);
    const EFI_IP4_ROUTE_TABLE* source = info->RouteTable;
    for (UINT32 i = 0; i < info->RouteTableSize; ++i) {
        routes[i] = source[i];
    }
    configData->StationAddress = info->StationAddress;
    configData->SubnetMask = info->SubnetMask;
    configData->RouteTableSize = info->RouteTableSize;
    configData->RouteTable = info->RouteTableSize == 0 ? nullptr : routes;
    *configDataSize = needed;
    return EFI_SUCCESS;
}

void InstallOn(EFI_HANDLE handle)
{
    void* existing = nullptr;
    if (!EFI_ERROR(gBS->HandleProtocol(handle, &EFI_IP4_CONFIG_PROTOCOL_GUID, &existing))) {
        return;
    }
    void* config2 = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handle, &EFI_IP4_CONFIG2_PROTOCOL_GUID, &config2))) {
        return;
    }
    void* storage = nullptr;
    if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, sizeof(IP4_CONFIG_INSTANCE), &storage))) {
        return;
    }
    auto* instance = new (storage) IP4_CONFIG_INSTANCE{{Start, Stop, GetData}};
    instance->Config2 = static_cast<EFI_IP4_CONFIG2_PROTOCOL*>(config2);
    if (EFI_ERROR(gBS->InstallProtocolInterface(&handle, &EFI_IP4_CONFIG_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                &instance->Protocol))) {
        (void)gBS->FreePool(storage);
    }
}

INTERFACE_WATCH gWatch = {&EFI_IP4_CONFIG2_PROTOCOL_GUID, InstallOn};

} // namespace

EFI_STATUS InstallIp4ConfigProtocols()
{
    return StartInterfaceWatch(gWatch);
}
