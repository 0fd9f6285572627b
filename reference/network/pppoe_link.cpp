#include "reference/network/pppoe_link.h"

#include <array>
#include <cstring>

#include "efi_globals.h"
#include "pool_buffer.h"
#include "reference/network/interface_watch.h"
#include "uefi/protocols/simple_network.h"
#include "vendor/pppoe_data.h"

namespace {

constexpr UINT16 ETHER_TYPE_IPV4 = 0x0800;
constexpr UINT16 ETHER_TYPE_ARP = 0x0806;
constexpr UINT16 ETHER_TYPE_PPPOE_SESSION = 0x8864;
constexpr UINT8 PPPOE_VERSION_TYPE = 0x11;
constexpr UINT8 PPPOE_SESSION_DATA = 0x00;
constexpr UINT16 PPP_IPV4 = 0x0021;
constexpr size_t MAC_SIZE = 6;
constexpr size_t ETHERNET_HEADER = 14;
constexpr size_t PPPOE_HEADER = 6;
constexpr size_t PPP_PROTOCOL_FIELD = 2;
constexpr size_t SESSION_HEADER = ETHERNET_HEADER + PPPOE_HEADER + PPP_PROTOCOL_FIELD;
constexpr size_t IPV4_MINIMUM_HEADER = 20;
constexpr size_t ARP_SIZE = 28;
constexpr UINT16 ARP_REQUEST = 1;
constexpr UINT16 ARP_REPLY = 2;
constexpr size_t MAX_INTERFACES = 8;
constexpr size_t MAX_IN_FLIGHT = 64;

// A frame sent in place of the caller's: the caller's buffer is handed back when ours is done.
// A frame answered here (an address request) is done at once: Sent is null.
struct IN_FLIGHT {
    void* Sent;
    void* Callers;
};

struct LINKED_INTERFACE {
    EFI_SIMPLE_NETWORK_PROTOCOL* Snp;
    EFI_SIMPLE_NETWORK_GET_STATUS GetStatus;
    EFI_SIMPLE_NETWORK_TRANSMIT Transmit;
    EFI_SIMPLE_NETWORK_RECEIVE Receive;
    std::array<IN_FLIGHT, MAX_IN_FLIGHT> InFlight;
    // An answer to an address request, given to the stack by the next receive.
    bool AnswerWaiting;
    std::array<UINT8, ETHERNET_HEADER + ARP_SIZE> Answer;
};

std::array<LINKED_INTERFACE, MAX_INTERFACES> gInterfaces{};

UINT16 Read16(const UINT8* at)
{
    return UINT16(at[0] << 8 | at[1]);
}

void Write16(UINT8* at, UINT16 value)
{
    at[0] = UINT8(value >> 8);
    at[1] = UINT8(value);
}

LINKED_INTERFACE* Find(EFI_SIMPLE_NETWORK_PROTOCOL* snp)
{
    for (LINKED_INTERFACE& linked : gInterfaces) {
        if (linked.Snp == snp) {
            return &linked;
        }
    }
    return nullptr;
}

// The client's session, when it is up on this interface.
const VEXA_PPPOE_DATA_PROTOCOL* SessionOn(const EFI_SIMPLE_NETWORK_PROTOCOL* snp)
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&VEXA_PPPOE_DATA_PROTOCOL_GUID, nullptr, &interface)) || interface == nullptr) {
        return nullptr;
    }
    const auto* session = static_cast<const VEXA_PPPOE_DATA_PROTOCOL*>(interface);
    if (session->Connected != 1 || snp->Mode == nullptr ||
        std::memcmp(snp->Mode->CurrentAddress.Addr, session->ClientAddress, MAC_SIZE) != 0) {
        return nullptr;
    }
    return session;
}

bool Remember(LINKED_INTERFACE& linked, void* sent, void* callers)
{
    for (IN_FLIGHT& entry : linked.InFlight) {
        if (entry.Callers == nullptr) {
            entry = {sent, callers};
            return true;
        }
    }
    return false;
}

// The stack asks who has an address: on the link, the concentrator answers for every one.
EFI_STATUS AnswerAddressRequest(LINKED_INTERFACE& linked, const VEXA_PPPOE_DATA_PROTOCOL& session, const UINT8* request,
                                UINTN length, void* callers)
{
    const bool asked = length >= ARP_SIZE && Read16(request) == 1 && Read16(request + 2) == ETHER_TYPE_IPV4 &&
                       request[4] == MAC_SIZE && request[5] == 4 && Read16(request + 6) == ARP_REQUEST;
    if (asked && linked.AnswerWaiting) {
        return EFI_NOT_READY; // the stack asks again later
    }
    // Done at once: answered here, or with nowhere to go on the link.
    if (!Remember(linked, nullptr, callers)) {
        return EFI_NOT_READY;
    }
    if (!asked) {
        return EFI_SUCCESS;
    }
    UINT8* answer = linked.Answer.data();
    std::memcpy(answer, session.ClientAddress, MAC_SIZE);
    std::memcpy(answer + MAC_SIZE, session.ServerAddress, MAC_SIZE);
    Write16(answer + 12, ETHER_TYPE_ARP);
    UINT8* arp = answer + ETHERNET_HEADER;
    std::memcpy(arp, request, 6); // hardware and protocol types and sizes
    Write16(arp + 6, ARP_REPLY);
    std::memcpy(arp + 8, session.ServerAddress, MAC_SIZE); // sender: the concentrator...
    std::memcpy(arp + 14, request + 24, 4);                // ...for the address asked for
    std::memcpy(arp + 18, request + 8, MAC_SIZE + 4);      // target: the one who asked
    linked.AnswerWaiting = true;
    return EFI_SUCCESS;
}

EFI_STATUS CarryInSession(LINKED_INTERFACE& linked, EFI_SIMPLE_NETWORK_PROTOCOL* self,
                          const VEXA_PPPOE_DATA_PROTOCOL& session, const UINT8* packet, UINTN length, void* callers)
{
    // The packet's own length leaves out the padding of a short frame.
    if (length < IPV4_MINIMUM_HEADER || Read16(packet + 2) < IPV4_MINIMUM_HEADER || Read16(packet + 2) > length) {
        return EFI_INVALID_PARAMETER;
    }
    const UINTN ipLength = Read16(packet + 2);
    CPoolBuffer<UINT8> frame;
    if (!frame.AllocateZeroed(SESSION_HEADER + ipLength)) {
        return EFI_OUT_OF_RESOURCES;
    }
    UINT8* out = frame.Get();
    std::memcpy(out, session.ServerAddress, MAC_SIZE);
    std::memcpy(out + MAC_SIZE, session.ClientAddress, MAC_SIZE);
    Write16(out + 12, ETHER_TYPE_PPPOE_SESSION);
    out[14] = PPPOE_VERSION_TYPE;
    out[15] = PPPOE_SESSION_DATA;
    out[16] = session.SessionId[0];
    out[17] = session.SessionId[1];
    Write16(out + 18, UINT16(ipLength + PPP_PROTOCOL_FIELD));
    Write16(out + 20, PPP_IPV4);
    std::memcpy(out + SESSION_HEADER, packet, ipLength);
    if (!Remember(linked, out, callers)) {
        return EFI_NOT_READY;
    }
    const EFI_STATUS status = linked.Transmit(self, 0, SESSION_HEADER + ipLength, out, nullptr, nullptr, nullptr);
    if (EFI_ERROR(status)) {
        for (IN_FLIGHT& entry : linked.InFlight) {
            if (entry.Sent == out) {
                entry = {};
            }
        }
        return status;
    }
    (void)frame.Release(); // ours until the interface hands it back
    return status;
}

EFI_STATUS EFIAPI LinkTransmit(EFI_SIMPLE_NETWORK_PROTOCOL* self, UINTN headerSize, UINTN bufferSize, void* buffer,
                               EFI_MAC_ADDRESS* srcAddr, EFI_MAC_ADDRESS* destAddr, UINT16* protocol)
{
    LINKED_INTERFACE* linked = Find(self);
    if (linked == nullptr) {
        return EFI_DEVICE_ERROR;
    }
    const VEXA_PPPOE_DATA_PROTOCOL* session = SessionOn(self);
    if (session == nullptr || buffer == nullptr) {
        return linked->Transmit(self, headerSize, bufferSize, buffer, srcAddr, destAddr, protocol);
    }
    // The frame's type: given beside a header that the interface fills in, or in the header.
    UINT16 type = 0;
    if (headerSize != 0) {
        if (protocol == nullptr || headerSize != ETHERNET_HEADER || bufferSize < headerSize) {
            return linked->Transmit(self, headerSize, bufferSize, buffer, srcAddr, destAddr, protocol);
        }
        type = *protocol;
    } else if (bufferSize >= ETHERNET_HEADER) {
        type = Read16(static_cast<const UINT8*>(buffer) + 12);
    }
    const UINT8* payload = static_cast<const UINT8*>(buffer) + ETHERNET_HEADER;
    const UINTN length = bufferSize - ETHERNET_HEADER;
    if (type == ETHER_TYPE_IPV4) {
        return CarryInSession(*linked, self, *session, payload, length, buffer);
    }
    if (type == ETHER_TYPE_ARP) {
        return AnswerAddressRequest(*linked, *session, payload, length, buffer);
    }
    return linked->Transmit(self, headerSize, bufferSize, buffer, srcAddr, destAddr, protocol);
}

EFI_STATUS EFIAPI LinkGetStatus(EFI_SIMPLE_NETWORK_PROTOCOL* self, UINT32* interruptStatus, void** txBuf)
{
    LINKED_INTERFACE* linked = Find(self);
    if (linked == nullptr) {
        return EFI_DEVICE_ERROR;
    }
    const EFI_STATUS status = linked->GetStatus(self, interruptStatus, txBuf);
    if (EFI_ERROR(status) || txBuf == nullptr) {
        return status;
    }
    for (IN_FLIGHT& entry : linked->InFlight) {
        if (entry.Callers == nullptr) {
            continue;
        }
        if (*txBuf != nullptr && entry.Sent == *txBuf) {
            (void)gBS->FreePool(entry.Sent);
            *txBuf = entry.Callers;
            entry = {};
            return status;
        }
        if (*txBuf == nullptr && entry.Sent == nullptr) {
            *txBuf = entry.Callers; // answered here, done at once
            entry = {};
            return status;
        }
    }
    return status;
}

EFI_STATUS EFIAPI LinkReceive(EFI_SIMPLE_NETWORK_PROTOCOL* self, UINTN* headerSize, UINTN* bufferSize, void* buffer,
                              EFI_MAC_ADDRESS* srcAddr, EFI_MAC_ADDRESS* destAddr, UINT16* protocol)
{
    LINKED_INTERFACE* linked = Find(self);
    if (linked == nullptr) {
        return EFI_DEVICE_ERROR;
    }
    const VEXA_PPPOE_DATA_PROTOCOL* session = SessionOn(self);
    if (session == nullptr) {
        linked->AnswerWaiting = false;
        return linked->Receive(self, headerSize, bufferSize, buffer, srcAddr, destAddr, protocol);
    }
    UINT8* frame = static_cast<UINT8*>(buffer);
    UINTN length = 0;
    if (linked->AnswerWaiting && bufferSize != nullptr && frame != nullptr) {
        if (*bufferSize < linked->Answer.size()) {
            *bufferSize = linked->Answer.size();
            return EFI_BUFFER_TOO_SMALL;
        }
        std::memcpy(frame, linked->Answer.data(), linked->Answer.size());
        length = linked->Answer.size();
        linked->AnswerWaiting = false;
    } else {
        const EFI_STATUS status = linked->Receive(self, headerSize, bufferSize, buffer, srcAddr, destAddr, protocol);
        if (EFI_ERROR(status) || bufferSize == nullptr || frame == nullptr) {
            return status;
        }
        length = *bufferSize;
        // An IPv4 packet of our session from the concentrator becomes the frame that the stack
        // would have had on a wire of its own; every other frame passes as it came.
        if (length < SESSION_HEADER || Read16(frame + 12) != ETHER_TYPE_PPPOE_SESSION ||
            frame[14] != PPPOE_VERSION_TYPE || frame[15] != PPPOE_SESSION_DATA ||
            std::memcmp(frame + 16, session->SessionId, 2) != 0 ||
            std::memcmp(frame + MAC_SIZE, session->ServerAddress, MAC_SIZE) != 0) {
            return status;
        }
        const UINTN payload = Read16(frame + 18);
        // A peer may send the protocol field compressed to its one odd byte.
        const size_t field = (frame[20] & 1) != 0 ? 1 : PPP_PROTOCOL_FIELD;
        const UINT16 ppp = field == 1 ? frame[20] : Read16(frame + 20);
        if (ppp != PPP_IPV4 || payload < field + IPV4_MINIMUM_HEADER ||
            ETHERNET_HEADER + PPPOE_HEADER + payload > length) {
            return status;
        }
        const UINTN ipLength = payload - field;
        std::memmove(frame + ETHERNET_HEADER, frame + ETHERNET_HEADER + PPPOE_HEADER + field, ipLength);
        std::memcpy(frame, session->ClientAddress, MAC_SIZE);
        std::memcpy(frame + MAC_SIZE, session->ServerAddress, MAC_SIZE);
        Write16(frame + 12, ETHER_TYPE_IPV4);
        length = ETHERNET_HEADER + ipLength;
    }
    *bufferSize = length;
    if (headerSize != nullptr) {
        *headerSize = ETHERNET_HEADER;
    }
    if (srcAddr != nullptr) {
        *srcAddr = {};
        std::memcpy(srcAddr->Addr, frame + MAC_SIZE, MAC_SIZE);
    }
    if (destAddr != nullptr) {
        *destAddr = {};
        std::memcpy(destAddr->Addr, frame, MAC_SIZE);
    }
    if (protocol != nullptr) {
        *protocol = Read16(frame + 12);
    }
    return EFI_SUCCESS;
}

void LinkInterface(EFI_HANDLE handle)
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handle, &EFI_SIMPLE_NETWORK_PROTOCOL_GUID, &interface)) || interface == nullptr) {
        return;
    }
    auto* snp = static_cast<EFI_SIMPLE_NETWORK_PROTOCOL*>(interface);
    if (Find(snp) != nullptr || snp->Transmit == LinkTransmit) {
        return;
    }
    LINKED_INTERFACE* free = Find(nullptr);
    if (free == nullptr) {
        return;
    }
    *free = {};
    free->Snp = snp;
    free->GetStatus = snp->GetStatus;
    free->Transmit = snp->Transmit;
    free->Receive = snp->Receive;
    snp->GetStatus = LinkGetStatus;
    snp->Transmit = LinkTransmit;
    snp->Receive = LinkReceive;
}

INTERFACE_WATCH gWatch = {&EFI_SIMPLE_NETWORK_PROTOCOL_GUID, LinkInterface};

} // namespace

EFI_STATUS InstallPppoeLink()
{
    return StartInterfaceWatch(gWatch);
}
