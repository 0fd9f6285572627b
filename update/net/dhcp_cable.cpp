#include "update/net/dhcp_cable.h"

#include "efi_globals.h"
#include "event_owner.h"
#include "pool_buffer.h"
#include "uefi/protocols/dhcp4.h"
#include "uefi/protocols/service_binding.h"
#include "update/net/net_debug_trace.h"

namespace {

constexpr UINT32 OPEN_GET_PROTOCOL = 0x02;
constexpr UINT32 OPEN_BY_DRIVER = 0x10;
constexpr UINTN DHCP_POLL_STALL_MICROSECONDS = 500'000;

constexpr UINT8 DHCP_PARAMETER_REQUEST_LIST = 55;
constexpr UINT8 DHCP_OPTION_SUBNET_MASK = 1;
constexpr UINT8 DHCP_OPTION_ROUTER = 3;
constexpr UINT8 DHCP_OPTION_DNS_SERVER = 6;

// Option 55 asking for mask, router and name server; laid out as the firmware reads options.
struct DHCP_PARAMETER_REQUEST {
    UINT8 opCode = DHCP_PARAMETER_REQUEST_LIST;
    UINT8 length = 3;
    UINT8 data[3] = {DHCP_OPTION_SUBNET_MASK, DHCP_OPTION_ROUTER, DHCP_OPTION_DNS_SERVER};
};

// The child of one exchange; the destructor stops DHCP before the event goes, then closes
// the protocol and destroys the child. The completion flag lives as long as the event that
// sets it: an exchange stopped after the wait still signals it.
struct DHCP_CHILD {
    EFI_HANDLE agent = nullptr;
    EFI_HANDLE controller = nullptr;
    EFI_SERVICE_BINDING_PROTOCOL* binding = nullptr;
    EFI_HANDLE handle = nullptr;
    EFI_DHCP4_PROTOCOL* dhcp = nullptr;
    volatile bool finished = false;
    CEventOwner done;
    bool started = false;

    ~DHCP_CHILD()
    {
        if (dhcp != nullptr && started) {
            (void)dhcp->Stop(dhcp);
        }
        done.Reset();
        if (dhcp != nullptr) {
            (void)gBS->CloseProtocol(handle, &EFI_DHCP4_PROTOCOL_GUID, agent, handle);
        }
        if (handle != nullptr && binding != nullptr) {
            (void)binding->DestroyChild(binding, handle);
        }
    }
};

void TraceAddress(const EFI_IPv4_ADDRESS& address)
{
    (void)NetDebugTrace("    %d.%d.%d.%d\n", address.Addr[0], address.Addr[1], address.Addr[2], address.Addr[3]);
}

EFI_STATUS OpenChild(DHCP_CHILD& child)
{
    EFI_STATUS status =
        gBS->OpenProtocol(child.controller, &EFI_DHCP4_SERVICE_BINDING_PROTOCOL_GUID,
                          reinterpret_cast<void**>(&child.binding), child.agent, child.controller, OPEN_GET_PROTOCOL);
    if (!EFI_ERROR(status)) {
        status = child.binding->CreateChild(child.binding, &child.handle);
    }
    if (!EFI_ERROR(status) && child.handle == nullptr) {
        status = EFI_LOAD_ERROR;
    }
    if (EFI_ERROR(status)) {
        (void)NetDebugTrace("Cable_Init create service child fail -%r!\n", status);
        return status;
    }
    status = gBS->OpenProtocol(child.handle, &EFI_DHCP4_PROTOCOL_GUID, reinterpret_cast<void**>(&child.dhcp),
                               child.agent, child.handle, OPEN_BY_DRIVER);
    if (!EFI_ERROR(status) && child.dhcp == nullptr) {
        status = EFI_LOAD_ERROR;
    }
    if (EFI_ERROR(status)) {
        child.dhcp = nullptr;
        (void)NetDebugTrace("Cable_Init open protocol fail -%r!\n", status);
    }
    return status;
}

EFI_STATUS RunExchange(DHCP_CHILD& child, EFI_DHCP4_MODE_DATA& mode)
{
    DHCP_PARAMETER_REQUEST request;
    EFI_DHCP4_PACKET_OPTION* options[] = {reinterpret_cast<EFI_DHCP4_PACKET_OPTION*>(&request)};
    EFI_DHCP4_CONFIG_DATA config = mode.ConfigData;
    config.OptionCount = 1;
    config.OptionList = options;
    if (EFI_STATUS status = child.dhcp->Configure(child.dhcp, &config); EFI_ERROR(status)) {
        (void)NetDebugTrace("Cable_Init DHCP configurature fail -%r!\n", status);
        return status;
    }
    child.finished = false;
    if (EFI_STATUS status =
            child.done.Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NetSetFlagNotify, const_cast<bool*>(&child.finished));
        EFI_ERROR(status)) {
        (void)NetDebugTrace("Cable_Init create event fail -%r!\n", status);
        return status;
    }
    if (EFI_STATUS status = child.dhcp->Start(child.dhcp, child.done.Get()); EFI_ERROR(status)) {
        (void)NetDebugTrace("Cable_Init start fail -%r!\n", status);
        return status;
    }
    child.started = true;
    // The exchange runs in the firmware's background; between looks the driver only stalls.
    const NET_WAIT_RESULT waited =
        PollWithLimit(child.finished, DHCP_WAIT_LIMIT, [] { return gBS->Stall(DHCP_POLL_STALL_MICROSECONDS); });
    if (waited != NET_WAIT_RESULT::Done) {
        (void)NetDebugTrace("Cable_Init timeout fail -%r!\n", EFI_TIMEOUT);
        return EFI_TIMEOUT;
    }
    return child.dhcp->GetModeData(child.dhcp, &mode);
}

} // namespace

EFI_STATUS EFIAPI CableDeviceHandle(VEXA_CABLE_PROTOCOL*, UINTN* count, EFI_HANDLE** handles)
{
    const EFI_STATUS status =
        gBS->LocateHandleBuffer(ByProtocol, &EFI_DHCP4_SERVICE_BINDING_PROTOCOL_GUID, nullptr, count, handles);
    if (EFI_ERROR(status)) {
        (void)NetDebugTrace("Locate Handle Buffer support Ip4 Config2 = %r\n", status);
    }
    return status;
}

EFI_STATUS EFIAPI CableInit(VEXA_CABLE_PROTOCOL* self, EFI_HANDLE controller, EFI_IP4_IPCONFIG_DATA* result)
{
    if (self == nullptr || controller == nullptr || result == nullptr) {
        (void)NetDebugTrace("Cable_Init invalid parameters!\n");
        return EFI_INVALID_PARAMETER;
    }
    DHCP_CHILD child;
    child.agent = self->ImageHandle;
    child.controller = controller;
    if (EFI_STATUS status = OpenChild(child); EFI_ERROR(status)) {
        return status;
    }
    EFI_DHCP4_MODE_DATA mode{};
    if (EFI_STATUS status = child.dhcp->GetModeData(child.dhcp, &mode); EFI_ERROR(status)) {
        return status;
    }
    if (mode.State == Dhcp4Bound) {
        (void)NetDebugTrace("Cable_Init DHCP already complete!\n");
    } else if (EFI_STATUS status = RunExchange(child, mode); EFI_ERROR(status)) {
        return status;
    }
    if (mode.State != Dhcp4Bound) {
        (void)NetDebugTrace("Cable_Init no lease, state %d\n", static_cast<int>(mode.State));
        return EFI_NO_MAPPING;
    }
    CPoolBuffer<EFI_IP4_ROUTE_TABLE> route;
    if (!route.AllocateZeroed(1)) {
        return EFI_OUT_OF_RESOURCES;
    }
    route->GatewayAddress = mode.RouterAddress;
    result->StationAddress = mode.ClientAddress;
    result->SubnetMask = mode.SubnetMask;
    result->RouteTableSize = 1;
    result->RouteTable = route.Release();
    (void)NetDebugTrace("Cable_Init start success:\n");
    TraceAddress(result->StationAddress);
    TraceAddress(result->SubnetMask);
    TraceAddress(result->RouteTable->GatewayAddress);
    return EFI_SUCCESS;
}
