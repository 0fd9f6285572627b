/*
 * Plays a DHCPv4 client service from a script: the driver creates a child through the service
 * binding, configures it, starts an exchange and reads the result with GetModeData. Start arms a
 * timer with the scripted delay, and ExchangeDone later moves the child to its end state and
 * signals the driver's completion event. The protocol functions are static and get no network
 * argument, so they reach the live network through a global pointer that the constructor sets and
 * the destructor clears.
 */
#include "tests/simulator/network_dhcp4.h"

#include "tests/simulator/simulated_firmware.h"

#include <algorithm>
#include <cstring>

namespace {

CSimulatedFirmware& Fw()
{
    return CSimulatedFirmware::Current();
}

// One network may exist at a time: the constructor overwrites this pointer and the destructor sets
// it back to null.
CSimDhcp4Network* gSimDhcp4 = nullptr;

constexpr UINT8 DHCP_PARAMETER_REQUEST_LIST = 55;

bool Callable(const char* service)
{
    return SimNetworkCallable(service);
}

EFI_IPv4_ADDRESS Address(const std::array<UINT8, 4>& bytes)
{
    EFI_IPv4_ADDRESS address{};
    std::memcpy(address.Addr, bytes.data(), bytes.size());
    return address;
}

EFI_STATUS EFIAPI RenewRebind(EFI_DHCP4_PROTOCOL*, BOOLEAN, EFI_EVENT)
{
    return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI Release(EFI_DHCP4_PROTOCOL*)
{
    return EFI_UNSUPPORTED;
}

} // namespace

// state is what GetModeData reports, while running says whether an exchange is open. Without a
// server both stay at Selecting and true until Stop.
struct CSimDhcp4Network::CHILD {
    EFI_DHCP4_PROTOCOL protocol{}; // first: the driver's pointer is the child's address
    EFI_HANDLE handle = nullptr;
    bool configured = false;
    EFI_DHCP4_STATE state = Dhcp4Stopped;
    EFI_EVENT completion = nullptr;
    // Created by Start with this child as its context, so it must be closed before the child goes
    // away.
    EFI_EVENT timer = nullptr;
    bool running = false;
    // A copy taken when the child becomes bound, so a later change of the network's lease does not
    // alter an address already granted.
    std::optional<SIM_DHCP4_LEASE> lease;
};

CSimDhcp4Network::CSimDhcp4Network()
    : m_binding(EFI_DHCP4_SERVICE_BINDING_PROTOCOL_GUID, CreateChild, DestroyChild),
      m_children("DHCP4", EFI_DHCP4_PROTOCOL_GUID)
{
    gSimDhcp4 = this;
}

CSimDhcp4Network::~CSimDhcp4Network()
{
    // Each timer holds a raw pointer to its child, so one left open could run ExchangeDone on a
    // child that no longer exists.
    for (auto& child : m_children) {
        if (child->timer != nullptr && Fw().Events().IsEvent(child->timer)) {
            Fw().Events().Close(child->timer);
        }
    }
    gSimDhcp4 = nullptr;
}

CSimDhcp4Network* CSimDhcp4Network::Current()
{
    return gSimDhcp4;
}

CSimDhcp4Network::CHILD* CSimDhcp4Network::ChildOf(EFI_DHCP4_PROTOCOL* self)
{
    return Current()->m_children.Find(self);
}

// Callers return refusal whenever the result is null. A missing network is passed on as a null
// list, so the shared check handles that case too.
CSimDhcp4Network::CHILD* CSimDhcp4Network::Enter(const char* call, const void* self, EFI_STATUS& refusal,
                                                 bool needsConfigure)
{
    CSimDhcp4Network* network = Current();
    return decltype(m_children)::EnterOn(network != nullptr ? &network->m_children : nullptr, call, self, refusal,
                                         needsConfigure);
}

EFI_STATUS EFIAPI CSimDhcp4Network::CreateChild(EFI_SERVICE_BINDING_PROTOCOL* self, EFI_HANDLE* childHandle)
{
    CSimDhcp4Network* network = Current();
    if (network == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    auto child = std::make_unique<CHILD>();
    child->protocol.GetModeData = GetModeData;
    child->protocol.Configure = Configure;
    child->protocol.Start = Start;
    child->protocol.RenewRebind = RenewRebind;
    child->protocol.Release = Release;
    child->protocol.Stop = Stop;
    // Both are needed: alreadyBound without a lease leaves the new child Stopped.
    if (network->alreadyBound && network->lease) {
        child->state = Dhcp4Bound;
        child->lease = network->lease;
    }
    return network->m_children.Create(network->m_binding, self, childHandle, std::move(child));
}

EFI_STATUS EFIAPI CSimDhcp4Network::DestroyChild(EFI_SERVICE_BINDING_PROTOCOL* self, EFI_HANDLE childHandle)
{
    CSimDhcp4Network* network = Current();
    if (network == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    return network->m_children.Destroy(network->m_binding, self, childHandle, [](CHILD& child) {
        // A finished exchange leaves its fired timer open, so there can be one to close even when
        // nothing runs.
        if (child.timer != nullptr) {
            Fw().Events().Close(child.timer);
        }
        return child.running ? "while its exchange runs: stop it first" : nullptr;
    });
}

EFI_STATUS EFIAPI CSimDhcp4Network::GetModeData(EFI_DHCP4_PROTOCOL* self, EFI_DHCP4_MODE_DATA* mode)
{
    if (!Callable("DHCP4 GetModeData")) {
        return EFI_UNSUPPORTED;
    }
    CHILD* child = ChildOf(self);
    if (child == nullptr || mode == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *mode = EFI_DHCP4_MODE_DATA{};
    mode->State = child->state;
    // The child keeps its lease after Stop, so the state is tested as well. In any other state the
    // three addresses stay zero.
    if (child->state == Dhcp4Bound && child->lease) {
        mode->ClientAddress = Address(child->lease->address);
        mode->SubnetMask = Address(child->lease->mask);
        mode->RouterAddress = Address(child->lease->router);
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CSimDhcp4Network::Configure(EFI_DHCP4_PROTOCOL* self, EFI_DHCP4_CONFIG_DATA* config)
{
    EFI_STATUS refusal = EFI_SUCCESS;
    CHILD* child = Enter("DHCP4 Configure", self, refusal, false);
    if (child == nullptr) {
        return refusal;
    }
    // Tested before anything changes, so a refused call keeps the earlier request list.
    if (child->running) {
        return EFI_ACCESS_DENIED;
    }
    CSimDhcp4Network& network = *Current();
    // The list belongs to the network, not the child: the last accepted Configure wins, and one
    // with null leaves it empty.
    network.m_requested.clear();
    if (config != nullptr) {
        for (UINT32 i = 0; i < config->OptionCount; ++i) {
            const EFI_DHCP4_PACKET_OPTION* option = config->OptionList[i];
            if (option != nullptr && option->OpCode == DHCP_PARAMETER_REQUEST_LIST) {
                // Length counts the data bytes: data 1, 3, 6 with Length 3 gives a list of those
                // three codes. If the option is repeated, the last one wins.
                network.m_requested.assign(option->Data, option->Data + option->Length);
            }
        }
    }
    child->configured = config != nullptr;
    child->state = config != nullptr ? Dhcp4Init : Dhcp4Stopped;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CSimDhcp4Network::Start(EFI_DHCP4_PROTOCOL* self, EFI_EVENT completion)
{
    EFI_STATUS refusal = EFI_SUCCESS;
    CHILD* child = Enter("DHCP4 Start", self, refusal, true);
    if (child == nullptr) {
        return refusal;
    }
    if (child->running) {
        return EFI_ALREADY_STARTED;
    }
    // A null completion event is allowed; the driver then learns the outcome by asking
    // GetModeData.
    if (completion != nullptr && !Fw().Events().IsEvent(completion)) {
        Fw().Violation("DHCP4 Start with a completion event that is not an event");
        return EFI_INVALID_PARAMETER;
    }
    child->completion = completion;
    child->state = Dhcp4Selecting;
    child->running = true;
    CSimDhcp4Network& network = *Current();
    if (!network.lease) {
        return EFI_SUCCESS; // no server: the exchange never ends by itself
    }
    // The timer of an earlier, finished exchange is still open here and would be lost when Create
    // stores the new one.
    if (child->timer != nullptr) {
        Fw().Events().Close(child->timer);
    }
    (void)Fw().Events().Create(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, ExchangeDone, child, nullptr,
                               &child->timer);
    (void)CEventService::SetTimer(child->timer, TimerRelative, network.delay);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CSimDhcp4Network::Stop(EFI_DHCP4_PROTOCOL* self)
{
    EFI_STATUS refusal = EFI_SUCCESS;
    CHILD* child = Enter("DHCP4 Stop", self, refusal, false);
    if (child == nullptr) {
        return refusal;
    }
    // Closed first, so that ExchangeDone cannot bind the child after it was stopped.
    if (child->timer != nullptr) {
        Fw().Events().Close(child->timer);
        child->timer = nullptr;
    }
    // An exchange stopped while it runs is aborted, and its completion event says so.
    EFI_EVENT aborted = child->running ? child->completion : nullptr;
    // The child is reset before the event is signalled, so a notify function already sees it
    // stopped and may start it again.
    child->completion = nullptr;
    child->running = false;
    child->state = Dhcp4Stopped;
    if (aborted != nullptr && Fw().Events().IsEvent(aborted)) {
        Fw().Events().Signal(aborted);
    }
    return EFI_SUCCESS;
}

void EFIAPI CSimDhcp4Network::ExchangeDone(EFI_EVENT, void* context)
{
    auto* child = static_cast<CHILD*>(context);
    CSimDhcp4Network& network = *Current();
    // Cleared before the signal, so the completion handler can call Start or Configure without
    // being refused.
    child->running = false;
    if (network.completesUnbound) {
        // An older lease stays in the child, but GetModeData does not report it in this state.
        child->state = Dhcp4Init;
    } else {
        child->state = Dhcp4Bound;
        child->lease = network.lease;
    }
    if (child->completion != nullptr) {
        if (!Fw().Events().IsEvent(child->completion)) {
            Fw().Violation("DHCP4 completion event closed while its exchange ran");
            return;
        }
        Fw().Events().Signal(child->completion);
    }
}
