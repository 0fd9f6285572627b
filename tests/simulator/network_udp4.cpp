/*
 * Plays the UDP4 protocol with replies scripted by the test. Transmit records the datagram and
 * parks the token; Receive parks a token; Poll then completes the sends and pairs waiting receives
 * with replies that are due. Received data stays owned by the network until the driver signals the
 * recycle event, which marks the delivery, and a later Poll frees it. The callbacks get no network
 * pointer and find it through a global set by the constructor and cleared by the destructor, so
 * one network is current at a time.
 */
#include "tests/simulator/network_udp4.h"

#include "tests/simulator/simulated_firmware.h"

#include <algorithm>
#include <cstring>

namespace {

CSimulatedFirmware& Fw()
{
    return CSimulatedFirmware::Current();
}

CSimUdp4Network* gSimUdp4 = nullptr;

// Copies the address in memory order, so the first byte is the first part of the dotted form.
std::array<UINT8, 4> Bytes(const EFI_IPv4_ADDRESS& address)
{
    std::array<UINT8, 4> bytes{};
    std::memcpy(bytes.data(), &address, bytes.size());
    return bytes;
}

bool Callable(const char* service)
{
    return SimNetworkCallable(service);
}

} // namespace

struct CSimUdp4Network::CHILD {
    EFI_UDP4_PROTOCOL protocol{}; // first: the driver's pointer is the child's address
    EFI_HANDLE handle = nullptr;
    bool configured = false;
    // The driver's configuration by value, with the station port filled in; sends and deliveries
    // take their addresses from here.
    EFI_UDP4_CONFIG_DATA config{};
    std::vector<EFI_UDP4_COMPLETION_TOKEN*> transmits;
    std::vector<EFI_UDP4_COMPLETION_TOKEN*> receives;
};

// One reply in the driver's hands. The fragment in data points into bytes, so both must live until
// the driver has recycled it.
struct CSimUdp4Network::DELIVERY {
    EFI_UDP4_RECEIVE_DATA data{};
    std::vector<UINT8> bytes;
    bool recycled = false;
    EFI_EVENT RecycleEvent() const { return data.RecycleSignal; }
};

CSimUdp4Network::CSimUdp4Network()
    : m_binding(EFI_UDP4_SERVICE_BINDING_PROTOCOL_GUID, CreateChild, DestroyChild),
      m_children("UDP4", EFI_UDP4_PROTOCOL_GUID)
{
    gSimUdp4 = this;
}

CSimUdp4Network::~CSimUdp4Network()
{
    gSimUdp4 = nullptr;
}

CSimUdp4Network* CSimUdp4Network::Current()
{
    return gSimUdp4;
}

// The due time counts from now. Replies leave in queue order, so one with a long delay holds back
// those queued after it.
void CSimUdp4Network::QueueReply(std::vector<UINT8> payload, VIRTUAL_TIME delay)
{
    m_replies.push_back(PENDING_REPLY{Fw().Now() + delay, std::move(payload)});
}

// Lets a test find data that the driver received but did not give back.
size_t CSimUdp4Network::UnrecycledDeliveries() const
{
    return m_deliveries.Unrecycled();
}

CSimUdp4Network::CHILD* CSimUdp4Network::ChildOf(EFI_UDP4_PROTOCOL* self)
{
    CSimUdp4Network* network = Current();
    if (network == nullptr) {
        return nullptr;
    }
    return network->m_children.Find(self);
}

CSimUdp4Network::CHILD* CSimUdp4Network::Enter(const char* call, const void* self, EFI_STATUS& refusal,
                                               bool needsConfigure)
{
    CSimUdp4Network* network = Current();
    return decltype(m_children)::EnterOn(network != nullptr ? &network->m_children : nullptr, call, self, refusal,
                                         needsConfigure);
}

EFI_STATUS EFIAPI CSimUdp4Network::CreateChild(EFI_SERVICE_BINDING_PROTOCOL* self, EFI_HANDLE* childHandle)
{
    CSimUdp4Network* network = Current();
    if (network == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    auto child = std::make_unique<CHILD>();
    child->protocol = EFI_UDP4_PROTOCOL{GetModeData, Configure, Groups, Routes, Transmit, Receive, Cancel, Poll};
    return network->m_children.Create(network->m_binding, self, childHandle, std::move(child));
}

EFI_STATUS EFIAPI CSimUdp4Network::DestroyChild(EFI_SERVICE_BINDING_PROTOCOL* self, EFI_HANDLE childHandle)
{
    CSimUdp4Network* network = Current();
    if (network == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    // Pending tokens are reported as misuse, yet the child is removed all the same and its tokens
    // are not completed.
    return network->m_children.Destroy(network->m_binding, self, childHandle, [](CHILD& child) {
        return child.transmits.empty() && child.receives.empty() ? nullptr
                                                                 : "with tokens still pending: cancel them first";
    });
}

EFI_STATUS EFIAPI CSimUdp4Network::GetModeData(EFI_UDP4_PROTOCOL* self, EFI_UDP4_CONFIG_DATA* config,
                                               EFI_IP4_MODE_DATA*, EFI_MANAGED_NETWORK_CONFIG_DATA*,
                                               EFI_SIMPLE_NETWORK_MODE*)
{
    EFI_STATUS refusal = EFI_SUCCESS;
    CHILD* child = Enter("UDP4 GetModeData", self, refusal, true);
    if (child == nullptr) {
        return refusal;
    }
    // The copy shows the port in use, so a driver that configured port 0 can learn which one it
    // was given.
    if (config != nullptr) {
        *config = child->config;
    }
    return EFI_SUCCESS;
}

// A NULL config resets the child. A configured child must be reset before it takes new settings.
EFI_STATUS EFIAPI CSimUdp4Network::Configure(EFI_UDP4_PROTOCOL* self, EFI_UDP4_CONFIG_DATA* config)
{
    EFI_STATUS refusal = EFI_SUCCESS;
    CHILD* child = Enter("UDP4 Configure", self, refusal, false);
    if (child == nullptr) {
        return refusal;
    }
    if (config == nullptr) {
        child->configured = false;
        return EFI_SUCCESS;
    }
    if (child->configured) {
        return EFI_ALREADY_STARTED;
    }
    child->config = *config;
    // Port 0 asks the service to choose, and the simulated one hands out the same fixed port each
    // time.
    if (child->config.StationPort == 0) {
        child->config.StationPort = ASSIGNED_PORT;
    }
    child->configured = true;
    return EFI_SUCCESS;
}

// Multicast groups are not simulated.
EFI_STATUS EFIAPI CSimUdp4Network::Groups(EFI_UDP4_PROTOCOL*, BOOLEAN, EFI_IPv4_ADDRESS*)
{
    return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI CSimUdp4Network::Routes(EFI_UDP4_PROTOCOL* self, BOOLEAN deleteRoute, EFI_IPv4_ADDRESS* subnet,
                                          EFI_IPv4_ADDRESS* mask, EFI_IPv4_ADDRESS* gateway)
{
    if (!Callable("UDP4 Routes")) {
        return EFI_UNSUPPORTED;
    }
    CHILD* child = ChildOf(self);
    if (child == nullptr || subnet == nullptr || mask == nullptr || gateway == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (!child->configured) {
        return EFI_NOT_STARTED;
    }
    // Counts additions for the test; a delete is accepted but does not lower the count, and no
    // route is stored.
    if (!deleteRoute) {
        ++Current()->m_routesAdded;
    }
    return EFI_SUCCESS;
}

// Builds the datagram from the configuration and the fragments, then puts it through the fault
// injector before the token is taken. The token completes in the next Poll, not here.
EFI_STATUS EFIAPI CSimUdp4Network::Transmit(EFI_UDP4_PROTOCOL* self, EFI_UDP4_COMPLETION_TOKEN* token)
{
    if (!Callable("UDP4 Transmit")) {
        return EFI_UNSUPPORTED;
    }
    CHILD* child = ChildOf(self);
    if (child == nullptr || token == nullptr || token->Packet.TxData == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (!Fw().Events().IsEvent(token->Event)) {
        Fw().Violation("UDP4 Transmit with a token whose event is not an event");
        return EFI_INVALID_PARAMETER;
    }
    if (!child->configured) {
        return EFI_NOT_STARTED;
    }
    const EFI_UDP4_TRANSMIT_DATA& tx = *token->Packet.TxData;
    SIM_DATAGRAM datagram;
    datagram.source = Bytes(child->config.StationAddress);
    datagram.sourcePort = child->config.StationPort;
    datagram.destination = Bytes(child->config.RemoteAddress);
    datagram.destinationPort = child->config.RemotePort;
    // Session data overrides the configured destination for this datagram; the source stays the
    // configured one.
    if (tx.UdpSessionData != nullptr) {
        datagram.destination = Bytes(tx.UdpSessionData->DestinationAddress);
        datagram.destinationPort = tx.UdpSessionData->DestinationPort;
    }
    UINT32 total = 0;
    for (UINT32 i = 0; i < tx.FragmentCount; ++i) {
        const auto* bytes = static_cast<const UINT8*>(tx.FragmentTable[i].FragmentBuffer);
        datagram.payload.insert(datagram.payload.end(), bytes, bytes + tx.FragmentTable[i].FragmentLength);
        total += tx.FragmentTable[i].FragmentLength;
    }
    // The fragments must add up to the declared length: 4 and 6 bytes need a DataLength of 10.
    if (total != tx.DataLength) {
        return EFI_INVALID_PARAMETER;
    }
    const EFI_STATUS fault = Fw().Faults().Check(FAULT_KIND::Packet, {u"udp4", datagram.payload.size()});
    // EFI_NO_RESPONSE plays a datagram lost on the way: the driver's send still succeeds, as UDP
    // gives no sign of loss, but the datagram is not recorded and onSend does not run. Other
    // faults fail the call with the token untouched.
    if (fault != EFI_SUCCESS && fault != EFI_NO_RESPONSE) {
        return fault;
    }
    token->Status = EFI_NOT_READY;
    child->transmits.push_back(token);
    if (fault == EFI_SUCCESS) {
        CSimUdp4Network& network = *Current();
        network.m_sent.push_back(datagram);
        // Called within Transmit, so a reply queued here without delay is due by the next Poll.
        if (network.onSend) {
            network.onSend(network.m_sent.back());
        }
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CSimUdp4Network::Receive(EFI_UDP4_PROTOCOL* self, EFI_UDP4_COMPLETION_TOKEN* token)
{
    if (!Callable("UDP4 Receive")) {
        return EFI_UNSUPPORTED;
    }
    CHILD* child = ChildOf(self);
    if (child == nullptr || token == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (!Fw().Events().IsEvent(token->Event)) {
        Fw().Violation("UDP4 Receive with a token whose event is not an event");
        return EFI_INVALID_PARAMETER;
    }
    if (!child->configured) {
        return EFI_NOT_STARTED;
    }
    // A token parked twice would be completed twice, with the second delivery overwriting the
    // first one's RxData pointer.
    if (std::find(child->receives.begin(), child->receives.end(), token) != child->receives.end()) {
        return EFI_ACCESS_DENIED;
    }
    token->Status = EFI_NOT_READY;
    child->receives.push_back(token);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CSimUdp4Network::Cancel(EFI_UDP4_PROTOCOL* self, EFI_UDP4_COMPLETION_TOKEN* token)
{
    EFI_STATUS refusal = EFI_SUCCESS;
    CHILD* child = Enter("UDP4 Cancel", self, refusal, true);
    if (child == nullptr) {
        return refusal;
    }
    // A NULL token aborts what is pending in both lists; EFI_NOT_FOUND means that nothing matched.
    return AbortSimChildTokens(*child, token);
}

void CSimUdp4Network::CompleteTransmits(CHILD& child)
{
    for (EFI_UDP4_COMPLETION_TOKEN* token : child.transmits) {
        token->Status = EFI_SUCCESS;
        Fw().Events().Signal(token->Event);
    }
    child.transmits.clear();
}

// Hands due replies to waiting receives, oldest to oldest. Without a waiting receive a reply stays
// queued, so it is not lost when the driver is late.
void CSimUdp4Network::DeliverTo(CHILD& child)
{
    while (!child.receives.empty() && !m_replies.empty() && m_replies.front().due <= Fw().Now()) {
        auto delivery = std::make_unique<DELIVERY>();
        delivery->bytes = std::move(m_replies.front().payload);
        m_replies.pop_front();
        // The record is on the heap and keeps its address when its owner is moved into
        // m_deliveries. The event's context, the RxData pointer and the fragment pointer below
        // rely on that.
        EFI_UDP4_RECEIVE_DATA& data = delivery->data;
        (void)Fw().Events().Create(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, RecycleNotify, delivery.get(), nullptr,
                                   &data.RecycleSignal);
        // A queued reply holds only payload and due time, so the addresses come from the child's
        // configuration: its remote end is the source and its station the destination.
        data.UdpSession.SourceAddress = child.config.RemoteAddress;
        data.UdpSession.SourcePort = child.config.RemotePort;
        data.UdpSession.DestinationAddress = child.config.StationAddress;
        data.UdpSession.DestinationPort = child.config.StationPort;
        data.DataLength = static_cast<UINT32>(delivery->bytes.size());
        data.FragmentCount = 1;
        data.FragmentTable[0] = {data.DataLength, delivery->bytes.data()};
        EFI_UDP4_COMPLETION_TOKEN* token = child.receives.front();
        child.receives.erase(child.receives.begin());
        token->Packet.RxData = &data;
        token->Status = EFI_SUCCESS;
        // The delivery is stored and the token filled in before the signal, so the driver can read
        // the data or recycle it as soon as it learns of it.
        m_deliveries.Add(std::move(delivery));
        Fw().Events().Signal(token->Event);
    }
}

void CSimUdp4Network::DropRecycled()
{
    m_deliveries.DropRecycled();
}

// Frees recycled data, completes sends, then delivers, so a send is signalled before the reply it
// led to.
EFI_STATUS EFIAPI CSimUdp4Network::Poll(EFI_UDP4_PROTOCOL* self)
{
    EFI_STATUS refusal = EFI_SUCCESS;
    CHILD* child = Enter("UDP4 Poll", self, refusal, true);
    if (child == nullptr) {
        return refusal;
    }
    CSimUdp4Network& network = *Current();
    network.DropRecycled();
    // Taken before the work below empties the lists, so a poll that completes the last send or
    // delivers the last reply still counts as busy. Replies not yet due count too.
    const bool busy = !child->transmits.empty() || !network.m_replies.empty();
    network.CompleteTransmits(*child);
    network.DeliverTo(*child);
    Fw().Poll(!busy);
    return EFI_SUCCESS;
}

// Runs on the driver's recycle signal. It sets a flag and leaves the freeing to DropRecycled,
// since the record owns the very event that is being handled.
void EFIAPI CSimUdp4Network::RecycleNotify(EFI_EVENT, void* context)
{
    static_cast<DELIVERY*>(context)->recycled = true;
}
