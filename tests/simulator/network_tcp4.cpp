/*
 * Plays the TCP4 protocol against one scripted peer. The protocol functions check the call, find
 * the child record and park the driver's token on it; apart from Cancel, tokens are completed in
 * Poll. There Progress settles the connect, then the sends, then hands due segments to waiting
 * receives, and last finishes a close. The functions are callbacks that get no network pointer, so
 * they reach it through a global that the constructor sets and the destructor clears; one network
 * can be current at a time. The remote address, sent bytes and segment queue belong to the
 * network, so its children share them.
 */
#include "tests/simulator/network_tcp4.h"

#include "tests/simulator/simulated_firmware.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

CSimulatedFirmware& Fw()
{
    return CSimulatedFirmware::Current();
}

CSimTcp4Network* gSimTcp4 = nullptr;

bool Callable(const char* service)
{
    return SimNetworkCallable(service);
}

// Tells whether a token can be taken. A NULL token is an ordinary refusal that the caller turns
// into a status; a token with a bad event is also reported as a violation, because its completion
// could not be signalled.
bool CheckToken(const char* service, const EFI_TCP4_COMPLETION_TOKEN* token)
{
    if (token == nullptr) {
        return false;
    }
    if (!Fw().Events().IsEvent(token->Event)) {
        Fw().Violation(std::string(service) + " with a token whose event is not an event");
        return false;
    }
    return true;
}

// The status is written before the signal, so code woken by the event reads the final result.
void Complete(EFI_TCP4_COMPLETION_TOKEN& token, EFI_STATUS status)
{
    token.Status = status;
    Fw().Events().Signal(token.Event);
}

} // namespace

// The state of one child. The tokens are the driver's own memory, held by pointer, and must stay
// valid until they are completed or cancelled.
struct CSimTcp4Network::CHILD {
    EFI_TCP4_PROTOCOL protocol{}; // first: the driver's pointer is the child's address
    EFI_HANDLE handle = nullptr;
    bool configured = false;
    bool connected = false;
    // Set when a receive consumes the queued close, not when the test queues it.
    bool peerClosed = false;
    EFI_TCP4_CONNECTION_TOKEN* connect = nullptr;
    EFI_TCP4_CLOSE_TOKEN* close = nullptr;
    std::vector<EFI_TCP4_IO_TOKEN*> transmits;
    std::vector<EFI_TCP4_IO_TOKEN*> receives;

    // Whether a token is still parked, close included. DestroyChild reports it as misuse, and Poll
    // uses it to judge whether work is left.
    bool Pending() const { return connect != nullptr || close != nullptr || !transmits.empty() || !receives.empty(); }
};

CSimTcp4Network::CSimTcp4Network()
    : m_binding(EFI_TCP4_SERVICE_BINDING_PROTOCOL_GUID, CreateChild, DestroyChild),
      m_children("TCP4", EFI_TCP4_PROTOCOL_GUID)
{
    gSimTcp4 = this;
}

// The members go after this body has run, so by the time the children are uninstalled Current()
// already returns NULL.
CSimTcp4Network::~CSimTcp4Network()
{
    gSimTcp4 = nullptr;
}

CSimTcp4Network* CSimTcp4Network::Current()
{
    return gSimTcp4;
}

// The due time is fixed here, from the current virtual time. Segments leave in queue order, not in
// order of due time: queued at time 0 with delays of 50 and then 10, the second waits behind the
// first until 50.
void CSimTcp4Network::QueueSegment(std::vector<UINT8> bytes, VIRTUAL_TIME delay)
{
    m_segments.push_back(SEGMENT{Fw().Now() + delay, std::move(bytes), false});
}

void CSimTcp4Network::QueueClose(VIRTUAL_TIME delay)
{
    m_segments.push_back(SEGMENT{Fw().Now() + delay, {}, true});
}

CSimTcp4Network::CHILD* CSimTcp4Network::ChildOf(EFI_TCP4_PROTOCOL* self)
{
    return Current()->m_children.Find(self);
}

// A missing network becomes EFI_INVALID_PARAMETER through the NULL children pointer. When NULL
// comes back, refusal holds the status to return.
CSimTcp4Network::CHILD* CSimTcp4Network::Enter(const char* call, const void* self, EFI_STATUS& refusal,
                                               bool needsConfigure)
{
    CSimTcp4Network* network = Current();
    return decltype(m_children)::EnterOn(network != nullptr ? &network->m_children : nullptr, call, self, refusal,
                                         needsConfigure);
}

EFI_STATUS EFIAPI CSimTcp4Network::CreateChild(EFI_SERVICE_BINDING_PROTOCOL* self, EFI_HANDLE* childHandle)
{
    CSimTcp4Network* network = Current();
    if (network == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    auto child = std::make_unique<CHILD>();
    child->protocol =
        EFI_TCP4_PROTOCOL{GetModeData, Configure, Routes, Connect, Accept, Transmit, Receive, Close, Cancel, Poll};
    return network->m_children.Create(network->m_binding, self, childHandle, std::move(child));
}

EFI_STATUS EFIAPI CSimTcp4Network::DestroyChild(EFI_SERVICE_BINDING_PROTOCOL* self, EFI_HANDLE childHandle)
{
    CSimTcp4Network* network = Current();
    if (network == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    // The message does not stop the destroy: the child is still removed, and the tokens it held
    // are dropped without being completed.
    return network->m_children.Destroy(network->m_binding, self, childHandle, [](CHILD& child) {
        return child.Pending() ? "with tokens still pending: cancel them first" : nullptr;
    });
}

// The output parameters are ignored; the status alone tells whether the child is configured.
EFI_STATUS EFIAPI CSimTcp4Network::GetModeData(EFI_TCP4_PROTOCOL* self, EFI_TCP4_CONNECTION_STATE*,
                                               EFI_TCP4_CONFIG_DATA*, EFI_IP4_MODE_DATA*,
                                               EFI_MANAGED_NETWORK_CONFIG_DATA*, EFI_SIMPLE_NETWORK_MODE*)
{
    EFI_STATUS refusal = EFI_SUCCESS;
    CHILD* child = Enter("TCP4 GetModeData", self, refusal, false);
    if (child == nullptr) {
        return refusal;
    }
    return child->configured ? EFI_SUCCESS : EFI_NOT_STARTED;
}

EFI_STATUS EFIAPI CSimTcp4Network::Configure(EFI_TCP4_PROTOCOL* self, EFI_TCP4_CONFIG_DATA* config)
{
    EFI_STATUS refusal = EFI_SUCCESS;
    CHILD* child = Enter("TCP4 Configure", self, refusal, false);
    if (child == nullptr) {
        return refusal;
    }
    // A NULL config resets the child, which allows a new Configure; without the reset a second one
    // is refused below.
    if (config == nullptr) {
        child->configured = false;
        child->connected = false;
        return EFI_SUCCESS;
    }
    if (child->configured) {
        return EFI_ACCESS_DENIED;
    }
    CSimTcp4Network& network = *Current();
    // The remote end is stored on the network for the test to read, so the latest child configured
    // decides what it sees.
    std::memcpy(network.m_remote.data(), config->AccessPoint.RemoteAddress.Addr, network.m_remote.size());
    network.m_remotePort = config->AccessPoint.RemotePort;
    child->configured = true;
    return EFI_SUCCESS;
}

// Checks the arguments and the state but stores no route.
EFI_STATUS EFIAPI CSimTcp4Network::Routes(EFI_TCP4_PROTOCOL* self, BOOLEAN, EFI_IPv4_ADDRESS* subnet,
                                          EFI_IPv4_ADDRESS* mask, EFI_IPv4_ADDRESS* gateway)
{
    if (!Callable("TCP4 Routes")) {
        return EFI_UNSUPPORTED;
    }
    CHILD* child = ChildOf(self);
    if (child == nullptr || subnet == nullptr || mask == nullptr || gateway == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    return child->configured ? EFI_SUCCESS : EFI_NOT_STARTED;
}

// Parks the token; the peer setting is looked at in the next Poll, so a test may still change it
// after this call.
EFI_STATUS EFIAPI CSimTcp4Network::Connect(EFI_TCP4_PROTOCOL* self, EFI_TCP4_CONNECTION_TOKEN* token)
{
    if (!Callable("TCP4 Connect")) {
        return EFI_UNSUPPORTED;
    }
    CHILD* child = ChildOf(self);
    // The token is tested before its member's address is taken, so that CheckToken receives a real
    // NULL for a missing token.
    if (child == nullptr || !CheckToken("TCP4 Connect", token ? &token->CompletionToken : nullptr)) {
        return EFI_INVALID_PARAMETER;
    }
    if (!child->configured) {
        return EFI_NOT_STARTED;
    }
    // One connect at a time, and none on a connection that is already up.
    if (child->connected || child->connect != nullptr) {
        return EFI_ACCESS_DENIED;
    }
    token->CompletionToken.Status = EFI_NOT_READY;
    child->connect = token;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CSimTcp4Network::Accept(EFI_TCP4_PROTOCOL*, EFI_TCP4_LISTEN_TOKEN*)
{
    return EFI_UNSUPPORTED;
}

// Joins the fragments into one buffer, records it as sent and parks the token until the next Poll.
// Each refusal comes before the token is touched, so a failed call leaves nothing pending.
EFI_STATUS EFIAPI CSimTcp4Network::Transmit(EFI_TCP4_PROTOCOL* self, EFI_TCP4_IO_TOKEN* token)
{
    if (!Callable("TCP4 Transmit")) {
        return EFI_UNSUPPORTED;
    }
    CHILD* child = ChildOf(self);
    if (child == nullptr || !CheckToken("TCP4 Transmit", token ? &token->CompletionToken : nullptr) ||
        token->Packet.TxData == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (!child->configured || !child->connected) {
        return EFI_NOT_STARTED;
    }
    const EFI_TCP4_TRANSMIT_DATA& tx = *token->Packet.TxData;
    std::vector<UINT8> bytes;
    for (UINT32 i = 0; i < tx.FragmentCount; ++i) {
        const auto* fragment = static_cast<const UINT8*>(tx.FragmentTable[i].FragmentBuffer);
        bytes.insert(bytes.end(), fragment, fragment + tx.FragmentTable[i].FragmentLength);
    }
    // The fragments must add up to the declared length: 3 and 5 bytes need a DataLength of 8.
    if (bytes.size() != tx.DataLength) {
        return EFI_INVALID_PARAMETER;
    }
    if (EFI_STATUS fault = Fw().Faults().Check(FAULT_KIND::Packet, {u"tcp4", bytes.size()}); fault != EFI_SUCCESS) {
        return fault;
    }
    token->CompletionToken.Status = EFI_NOT_READY;
    child->transmits.push_back(token);
    CSimTcp4Network& network = *Current();
    network.m_sentBytes.insert(network.m_sentBytes.end(), bytes.begin(), bytes.end());
    // Runs inside Transmit, before the token completes. An answer queued here without delay is
    // already due, so the next Poll can deliver it if a receive is waiting.
    if (network.onSend) {
        network.onSend(bytes);
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CSimTcp4Network::Receive(EFI_TCP4_PROTOCOL* self, EFI_TCP4_IO_TOKEN* token)
{
    if (!Callable("TCP4 Receive")) {
        return EFI_UNSUPPORTED;
    }
    CHILD* child = ChildOf(self);
    if (child == nullptr || !CheckToken("TCP4 Receive", token ? &token->CompletionToken : nullptr) ||
        token->Packet.RxData == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (!child->configured || !child->connected) {
        return EFI_NOT_STARTED;
    }
    // The close came out of the queue in order, so the segments queued before it have been read.
    // The token is not parked.
    if (child->peerClosed) {
        return EFI_CONNECTION_FIN;
    }
    token->CompletionToken.Status = EFI_NOT_READY;
    child->receives.push_back(token);
    return EFI_SUCCESS;
}

// Parks the token; Progress ends the connection on the next Poll.
EFI_STATUS EFIAPI CSimTcp4Network::Close(EFI_TCP4_PROTOCOL* self, EFI_TCP4_CLOSE_TOKEN* token)
{
    if (!Callable("TCP4 Close")) {
        return EFI_UNSUPPORTED;
    }
    CHILD* child = ChildOf(self);
    if (child == nullptr || !CheckToken("TCP4 Close", token ? &token->CompletionToken : nullptr)) {
        return EFI_INVALID_PARAMETER;
    }
    if (!child->configured) {
        return EFI_NOT_STARTED;
    }
    token->CompletionToken.Status = EFI_NOT_READY;
    child->close = token;
    return EFI_SUCCESS;
}

// Aborts the connect, transmit and receive tokens that match, or all of these when token is NULL.
// A close token is not considered.
EFI_STATUS EFIAPI CSimTcp4Network::Cancel(EFI_TCP4_PROTOCOL* self, EFI_TCP4_COMPLETION_TOKEN* token)
{
    EFI_STATUS refusal = EFI_SUCCESS;
    CHILD* child = Enter("TCP4 Cancel", self, refusal, true);
    if (child == nullptr) {
        return refusal;
    }
    bool found = false;
    auto matches = [token](EFI_TCP4_COMPLETION_TOKEN* candidate) { return token == nullptr || candidate == token; };
    if (child->connect != nullptr && matches(&child->connect->CompletionToken)) {
        Complete(child->connect->CompletionToken, EFI_ABORTED);
        child->connect = nullptr;
        found = true;
    }
    // The call stands left of the || so that it runs even when the connect token has already
    // matched; the other way round, a cancel of everything would skip the lists.
    found = AbortSimTokens(
                {&child->transmits, &child->receives},
                [&matches](auto* pending) { return matches(&pending->CompletionToken); },
                [](auto* pending) { Complete(pending->CompletionToken, EFI_ABORTED); }) ||
            found;
    return found ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// Moves one child forward by whatever can happen at the current time. State is updated before each
// completion is signalled, so code reacting to the event sees the child as it now is.
void CSimTcp4Network::Progress(CHILD& child)
{
    if (child.connect != nullptr && peer != SIM_TCP_PEER::Silent) {
        child.connected = peer == SIM_TCP_PEER::Accepts;
        EFI_TCP4_CONNECTION_TOKEN* token = child.connect;
        child.connect = nullptr;
        Complete(token->CompletionToken, child.connected ? EFI_SUCCESS : EFI_CONNECTION_REFUSED);
    }
    // The list is emptied first, so a token posted in response to a completion lands in the new
    // list and waits for the next Poll.
    for (EFI_TCP4_IO_TOKEN* token : std::exchange(child.transmits, {})) {
        Complete(token->CompletionToken, EFI_SUCCESS);
    }
    // Pairs the oldest receive with the oldest segment, as long as both exist and the segment is
    // due.
    while (!child.receives.empty() && !m_segments.empty() && m_segments.front().due <= Fw().Now()) {
        SEGMENT& segment = m_segments.front();
        EFI_TCP4_IO_TOKEN* token = child.receives.front();
        child.receives.erase(child.receives.begin());
        if (segment.close) {
            child.peerClosed = true;
            m_segments.pop_front();
            Complete(token->CompletionToken, EFI_CONNECTION_FIN);
            // No more data will come, so the other waiting receives end in the same way.
            for (EFI_TCP4_IO_TOKEN* other : std::exchange(child.receives, {})) {
                Complete(other->CompletionToken, EFI_CONNECTION_FIN);
            }
            break;
        }
        EFI_TCP4_RECEIVE_DATA& rx = *token->Packet.RxData;
        size_t copied = 0;
        // Spreads the segment over the fragments and sets each one used to the length it got. With
        // 10 bytes and fragments of 4 and 4, 8 are copied and 2 stay at the front of the queue; a
        // following receive with one fragment of 4 gets those 2, and its length becomes 2.
        for (UINT32 i = 0; i < rx.FragmentCount && copied < segment.bytes.size(); ++i) {
            const size_t take = std::min<size_t>(rx.FragmentTable[i].FragmentLength, segment.bytes.size() - copied);
            std::memcpy(rx.FragmentTable[i].FragmentBuffer, segment.bytes.data() + copied, take);
            rx.FragmentTable[i].FragmentLength = static_cast<UINT32>(take);
            copied += take;
        }
        rx.DataLength = static_cast<UINT32>(copied);
        segment.bytes.erase(segment.bytes.begin(), segment.bytes.begin() + static_cast<std::ptrdiff_t>(copied));
        if (segment.bytes.empty()) {
            m_segments.pop_front();
        }
        Complete(token->CompletionToken, EFI_SUCCESS);
    }
    // Comes last so that parked sends and data already due are completed before the connection
    // ends. Receives still waiting get EFI_CONNECTION_FIN; the child stays configured.
    if (child.close != nullptr && child.transmits.empty()) {
        EFI_TCP4_CLOSE_TOKEN* token = child.close;
        child.close = nullptr;
        for (EFI_TCP4_IO_TOKEN* other : std::exchange(child.receives, {})) {
            Complete(other->CompletionToken, EFI_CONNECTION_FIN);
        }
        child.connected = false;
        Complete(token->CompletionToken, EFI_SUCCESS);
    }
}

EFI_STATUS EFIAPI CSimTcp4Network::Poll(EFI_TCP4_PROTOCOL* self)
{
    EFI_STATUS refusal = EFI_SUCCESS;
    CHILD* child = Enter("TCP4 Poll", self, refusal, true);
    if (child == nullptr) {
        return refusal;
    }
    CSimTcp4Network& network = *Current();
    // Judged before Progress, which may complete the last token or use up the last segment; a poll
    // that did such work would otherwise count as idle. Segments not yet due count as well.
    const bool busy = child->Pending() && !network.m_segments.empty();
    network.Progress(*child);
    Fw().Poll(!busy);
    return EFI_SUCCESS;
}
