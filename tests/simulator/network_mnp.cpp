/*
 * Simulates a raw Ethernet port whose two directions meet in Poll. Going out, Transmit builds a
 * whole frame, records it and shows it to onSend, while its token stays pending until Poll
 * completes it. Coming in, QueueFrame stores a frame with its due time, and Poll hands due frames
 * to waiting Receive tokens. A delivered frame stays in m_deliveries until the driver signals its
 * recycle event and a later Poll drops it. Tokens belong to a child but the incoming queue is
 * shared, so the first child to poll with a token waiting takes the next due frame.
 */
#include "tests/simulator/network_mnp.h"

#include "tests/simulator/simulated_firmware.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

CSimulatedFirmware& Fw()
{
    return CSimulatedFirmware::Current();
}

CSimMnpNetwork* gSimMnp = nullptr;

// The type follows two six-byte addresses: 6 + 6 = 12.
constexpr size_t ETHERNET_TYPE_OFFSET = 12;
// Counts the payload without the header, so the largest frame Transmit accepts is 14 + 1500 = 1514
// bytes.
constexpr UINT32 ETHERNET_MTU = 1500;

bool Callable(const char* service)
{
    return SimNetworkCallable(service);
}

// The type is sent high byte first: bytes 0x08, 0x06 give 0x0806. The frame must hold at least 14
// bytes, which the callers check beforehand.
UINT16 FrameType(const std::vector<UINT8>& frame)
{
    return static_cast<UINT16>(frame[ETHERNET_TYPE_OFFSET] << 8 | frame[ETHERNET_TYPE_OFFSET + 1]);
}

} // namespace

// The lists hold the driver's own tokens in the order they were submitted. A token must stay valid
// until its event is signalled, because its status is written just before that.
struct CSimMnpNetwork::CHILD {
    EFI_MANAGED_NETWORK_PROTOCOL protocol{}; // first: the driver's pointer is the child's address
    EFI_HANDLE handle = nullptr;
    bool configured = false;
    EFI_MANAGED_NETWORK_CONFIG_DATA config{};
    std::vector<EFI_MANAGED_NETWORK_COMPLETION_TOKEN*> transmits;
    std::vector<EFI_MANAGED_NETWORK_COMPLETION_TOKEN*> receives;
};

// data points into frame, and the driver and the recycle event point at this object, so it must
// not move while it is delivered. That is why it lives on the heap.
struct CSimMnpNetwork::DELIVERY {
    EFI_MANAGED_NETWORK_RECEIVE_DATA data{};
    std::vector<UINT8> frame;
    bool recycled = false;
    EFI_EVENT RecycleEvent() const { return data.RecycleEvent; }
};

CSimMnpNetwork::CSimMnpNetwork()
    : m_binding(EFI_MANAGED_NETWORK_SERVICE_BINDING_PROTOCOL_GUID, CreateChild, DestroyChild),
      m_children("MNP", EFI_MANAGED_NETWORK_PROTOCOL_GUID)
{
    gSimMnp = this;
}

CSimMnpNetwork::~CSimMnpNetwork()
{
    gSimMnp = nullptr;
}

CSimMnpNetwork* CSimMnpNetwork::Current()
{
    return gSimMnp;
}

void CSimMnpNetwork::QueueFrame(std::vector<UINT8> frame, VIRTUAL_TIME delay)
{
    // Frames keep the order of the calls, not of their due times, and delivery looks at the front
    // alone. A frame queued with delay 50 holds back one queued right after it with delay 0 until
    // the 50 have passed.
    m_frames.push_back(PENDING_FRAME{Fw().Now() + delay, std::move(frame)});
}

size_t CSimMnpNetwork::UnrecycledDeliveries() const
{
    return m_deliveries.Unrecycled();
}

CSimMnpNetwork::CHILD* CSimMnpNetwork::ChildOf(EFI_MANAGED_NETWORK_PROTOCOL* self)
{
    return Current()->m_children.Find(self);
}

CSimMnpNetwork::CHILD* CSimMnpNetwork::Enter(const char* call, const void* self, EFI_STATUS& refusal,
                                             bool needsConfigure)
{
    CSimMnpNetwork* network = Current();
    return decltype(m_children)::EnterOn(network != nullptr ? &network->m_children : nullptr, call, self, refusal,
                                         needsConfigure);
}

EFI_STATUS EFIAPI CSimMnpNetwork::CreateChild(EFI_SERVICE_BINDING_PROTOCOL* self, EFI_HANDLE* childHandle)
{
    CSimMnpNetwork* network = Current();
    if (network == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    auto child = std::make_unique<CHILD>();
    // Filled by position, so the functions must stand in the order of the protocol's members.
    child->protocol =
        EFI_MANAGED_NETWORK_PROTOCOL{GetModeData, Configure, McastIpToMac, Groups, Transmit, Receive, Cancel, Poll};
    return network->m_children.Create(network->m_binding, self, childHandle, std::move(child));
}

EFI_STATUS EFIAPI CSimMnpNetwork::DestroyChild(EFI_SERVICE_BINDING_PROTOCOL* self, EFI_HANDLE childHandle)
{
    CSimMnpNetwork* network = Current();
    if (network == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    // The lambda returns null when the child may go, or else the reason why not.
    return network->m_children.Destroy(network->m_binding, self, childHandle, [](CHILD& child) {
        return child.transmits.empty() && child.receives.empty() ? nullptr
                                                                 : "with tokens still pending: cancel them first";
    });
}

EFI_STATUS EFIAPI CSimMnpNetwork::GetModeData(EFI_MANAGED_NETWORK_PROTOCOL* self,
                                              EFI_MANAGED_NETWORK_CONFIG_DATA* config, EFI_SIMPLE_NETWORK_MODE* snpMode)
{
    EFI_STATUS refusal = EFI_SUCCESS;
    CHILD* child = Enter("MNP GetModeData", self, refusal, false);
    if (child == nullptr) {
        return refusal;
    }
    // Filled before the configured test, so a driver can read the station address from an
    // unconfigured child although the call returns EFI_NOT_STARTED.
    if (snpMode != nullptr) {
        *snpMode = EFI_SIMPLE_NETWORK_MODE{};
        snpMode->HwAddressSize = SIM_MAC_BYTES;
        snpMode->MediaHeaderSize = SIM_ETHERNET_HEADER_BYTES;
        snpMode->MaxPacketSize = ETHERNET_MTU;
        std::memcpy(snpMode->CurrentAddress.Addr, STATION_MAC.data(), SIM_MAC_BYTES);
        std::memset(snpMode->BroadcastAddress.Addr, 0xFF, SIM_MAC_BYTES);
        std::memcpy(snpMode->PermanentAddress.Addr, STATION_MAC.data(), SIM_MAC_BYTES);
    }
    if (!child->configured) {
        return EFI_NOT_STARTED;
    }
    if (config != nullptr) {
        *config = child->config;
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CSimMnpNetwork::Configure(EFI_MANAGED_NETWORK_PROTOCOL* self, EFI_MANAGED_NETWORK_CONFIG_DATA* config)
{
    EFI_STATUS refusal = EFI_SUCCESS;
    CHILD* child = Enter("MNP Configure", self, refusal, false);
    if (child == nullptr) {
        return refusal;
    }
    if (config == nullptr) {
        for (auto* list : {&child->transmits, &child->receives}) {
            // The list is emptied before the first signal, so a handler that submits or cancels
            // tokens does not change the list being walked.
            for (EFI_MANAGED_NETWORK_COMPLETION_TOKEN* token : std::exchange(*list, {})) {
                // Written before the signal, because the handler reads the status to learn how its
                // token ended.
                token->Status = EFI_ABORTED;
                Fw().Events().Signal(token->Event);
            }
        }
        child->configured = false;
        return EFI_SUCCESS;
    }
    // Copied, so the driver's structure need not outlive the call. Tokens already pending stay
    // pending under the new settings.
    child->config = *config;
    child->configured = true;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CSimMnpNetwork::McastIpToMac(EFI_MANAGED_NETWORK_PROTOCOL*, BOOLEAN, EFI_IP_ADDRESS*,
                                               EFI_MAC_ADDRESS*)
{
    return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI CSimMnpNetwork::Groups(EFI_MANAGED_NETWORK_PROTOCOL*, BOOLEAN, EFI_MAC_ADDRESS*)
{
    return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI CSimMnpNetwork::Transmit(EFI_MANAGED_NETWORK_PROTOCOL* self,
                                           EFI_MANAGED_NETWORK_COMPLETION_TOKEN* token)
{
    if (!Callable("MNP Transmit")) {
        return EFI_UNSUPPORTED;
    }
    CHILD* child = ChildOf(self);
    if (child == nullptr || token == nullptr || token->Packet.TxData == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (!Fw().Events().IsEvent(token->Event)) {
        Fw().Violation("MNP Transmit with a token whose event is not an event");
        return EFI_INVALID_PARAMETER;
    }
    if (!child->configured) {
        return EFI_NOT_STARTED;
    }
    const EFI_MANAGED_NETWORK_TRANSMIT_DATA& tx = *token->Packet.TxData;
    std::vector<UINT8> frame;
    // With a destination address the header is built here from the separate fields. Without one,
    // the fragments must already begin with a complete header.
    if (tx.DestinationAddress != nullptr) {
        const UINT8* source = tx.SourceAddress != nullptr ? tx.SourceAddress->Addr : STATION_MAC.data();
        frame.insert(frame.end(), tx.DestinationAddress->Addr, tx.DestinationAddress->Addr + SIM_MAC_BYTES);
        frame.insert(frame.end(), source, source + SIM_MAC_BYTES);
        // High byte first, as FrameType reads it: 0x0800 becomes 0x08, 0x00.
        frame.push_back(UINT8(tx.ProtocolType >> 8));
        frame.push_back(UINT8(tx.ProtocolType));
    }
    size_t total = 0;
    for (UINT16 i = 0; i < tx.FragmentCount; ++i) {
        const auto* bytes = static_cast<const UINT8*>(tx.FragmentTable[i].FragmentBuffer);
        frame.insert(frame.end(), bytes, bytes + tx.FragmentTable[i].FragmentLength);
        total += tx.FragmentTable[i].FragmentLength;
    }
    // total counts fragment bytes alone. A header built here is not among them, so 46 data bytes
    // must give 46; a header supplied by the driver is, so they must give 14 + 46 = 60.
    const size_t expected = tx.DestinationAddress != nullptr ? tx.DataLength : size_t(tx.HeaderLength) + tx.DataLength;
    if (total != expected || frame.size() < SIM_ETHERNET_HEADER_BYTES ||
        frame.size() > SIM_ETHERNET_HEADER_BYTES + ETHERNET_MTU) {
        return EFI_INVALID_PARAMETER;
    }
    // Checked before the token is queued, so a Transmit that fails leaves nothing pending.
    const EFI_STATUS fault = Fw().Faults().Check(FAULT_KIND::Packet, {u"mnp", frame.size()});
    if (fault != EFI_SUCCESS && fault != EFI_NO_RESPONSE) {
        return fault;
    }
    token->Status = EFI_NOT_READY;
    child->transmits.push_back(token);
    // A frame lost on the wire still has its token completed by the next Poll, but it shows up
    // neither in Sent() nor in onSend.
    if (fault == EFI_SUCCESS) {
        CSimMnpNetwork& network = *Current();
        // Recorded before the callback, so onSend already finds the frame in Sent(). QueueFrame
        // called from there touches m_frames alone and leaves the reference valid.
        network.m_sent.push_back(frame);
        if (network.onSend) {
            network.onSend(network.m_sent.back());
        }
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CSimMnpNetwork::Receive(EFI_MANAGED_NETWORK_PROTOCOL* self,
                                          EFI_MANAGED_NETWORK_COMPLETION_TOKEN* token)
{
    if (!Callable("MNP Receive")) {
        return EFI_UNSUPPORTED;
    }
    CHILD* child = ChildOf(self);
    if (child == nullptr || token == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (!Fw().Events().IsEvent(token->Event)) {
        Fw().Violation("MNP Receive with a token whose event is not an event");
        return EFI_INVALID_PARAMETER;
    }
    if (!child->configured) {
        return EFI_NOT_STARTED;
    }
    // A token stands for one pending receive; queued twice, it would be completed twice and the
    // second frame would overwrite the first in it.
    if (std::find(child->receives.begin(), child->receives.end(), token) != child->receives.end()) {
        return EFI_ACCESS_DENIED;
    }
    token->Status = EFI_NOT_READY;
    // Even a frame that is already due waits for the next Poll.
    child->receives.push_back(token);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CSimMnpNetwork::Cancel(EFI_MANAGED_NETWORK_PROTOCOL* self,
                                         EFI_MANAGED_NETWORK_COMPLETION_TOKEN* token)
{
    EFI_STATUS refusal = EFI_SUCCESS;
    CHILD* child = Enter("MNP Cancel", self, refusal, true);
    if (child == nullptr) {
        return refusal;
    }
    return AbortSimChildTokens(*child, token);
}

void CSimMnpNetwork::DeliverTo(CHILD& child)
{
    // Without a waiting token the frames stay queued for a later Poll, while a frame that is not
    // yet due ends the loop.
    while (!child.receives.empty() && !m_frames.empty() && m_frames.front().due <= Fw().Now()) {
        std::vector<UINT8> frame = std::move(m_frames.front().bytes);
        m_frames.pop_front();
        // The length is tested first because FrameType reads bytes 12 and 13. A frame dropped here
        // is gone for every child and uses up no token: with a filter of 0x0800, a 0x0806 frame is
        // discarded and the next one is tried.
        if (frame.size() < SIM_ETHERNET_HEADER_BYTES ||
            (child.config.ProtocolTypeFilter != 0 && FrameType(frame) != child.config.ProtocolTypeFilter)) {
            continue; // filtered out before the client sees it
        }
        auto delivery = std::make_unique<DELIVERY>();
        delivery->frame = std::move(frame);
        EFI_MANAGED_NETWORK_RECEIVE_DATA& data = delivery->data;
        (void)Fw().Events().Create(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, RecycleNotify, delivery.get(), nullptr,
                                   &data.RecycleEvent);
        // Taken after the frame has moved into the delivery, since the pointers below must refer
        // to the buffer that stays alive.
        UINT8* bytes = delivery->frame.data();
        // A 60-byte frame gives PacketLength 60, HeaderLength 14 and DataLength 46.
        data.PacketLength = static_cast<UINT32>(delivery->frame.size());
        data.HeaderLength = SIM_ETHERNET_HEADER_BYTES;
        data.AddressLength = SIM_MAC_BYTES;
        data.DataLength = data.PacketLength - SIM_ETHERNET_HEADER_BYTES;
        data.BroadcastFlag = std::all_of(bytes, bytes + SIM_MAC_BYTES, [](UINT8 b) { return b == 0xFF; });
        data.ProtocolType = FrameType(delivery->frame);
        data.DestinationAddress = bytes;
        data.SourceAddress = bytes + SIM_MAC_BYTES;
        data.MediaHeader = bytes;
        data.PacketData = bytes + SIM_ETHERNET_HEADER_BYTES;
        EFI_MANAGED_NETWORK_COMPLETION_TOKEN* token = child.receives.front();
        // Removed before the signal, so the handler can submit the same token again without
        // EFI_ACCESS_DENIED. The loop then sees it and may fill it with the next due frame.
        child.receives.erase(child.receives.begin());
        token->Packet.RxData = &data;
        token->Status = EFI_SUCCESS;
        // Stored before the signal, so the handler may recycle the frame at once. Moving the
        // pointer leaves the object in place, and RxData stays valid.
        m_deliveries.Add(std::move(delivery));
        Fw().Events().Signal(token->Event);
    }
}

EFI_STATUS EFIAPI CSimMnpNetwork::Poll(EFI_MANAGED_NETWORK_PROTOCOL* self)
{
    EFI_STATUS refusal = EFI_SUCCESS;
    CHILD* child = Enter("MNP Poll", self, refusal, true);
    if (child == nullptr) {
        return refusal;
    }
    CSimMnpNetwork& network = *Current();
    network.m_deliveries.DropRecycled();
    // Taken before the lists are emptied, so a Poll that completes something does not count as
    // idle. A queued frame that is not yet due counts as busy too.
    const bool busy = !child->transmits.empty() || !network.m_frames.empty();
    // A handler that transmits again adds to the fresh list, so that token completes at the next
    // Poll and this loop ends.
    for (EFI_MANAGED_NETWORK_COMPLETION_TOKEN* token : std::exchange(child->transmits, {})) {
        token->Status = EFI_SUCCESS;
        Fw().Events().Signal(token->Event);
    }
    // Runs after the sends complete, so a reply that onSend queued without delay can arrive in the
    // same Poll, but after the completion of its request.
    network.DeliverTo(*child);
    Fw().Poll(!busy);
    return EFI_SUCCESS;
}

void EFIAPI CSimMnpNetwork::RecycleNotify(EFI_EVENT, void* context)
{
    // Sets a flag and frees nothing, because the delivery owns the event that is being notified;
    // Poll does the cleanup.
    static_cast<DELIVERY*>(context)->recycled = true;
}
