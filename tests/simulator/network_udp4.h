// The UDPv4 service of the simulated firmware: a service binding on a device handle of its
// own, and behind it a scripted peer. A test queues the peer's datagrams (now or after a
// delay) and reads what the driver sent. It is strict as the firmware is: calls above
// TPL_CALLBACK, on an unconfigured child, with an unknown event or on a destroyed child fail.
//
// Sends go through the fault injector's Packet kind: an injected EFI_NO_RESPONSE loses the
// datagram on the wire (the send itself succeeds), any other injected status fails Transmit.
//
// A test constructs it after the simulated firmware and drops it before.
#pragma once

#include "tests/simulator/event_service.h"
#include "tests/simulator/network_service_binding.h"
#include "uefi.h"
#include "uefi/protocols/service_binding.h"
#include "uefi/protocols/udp4.h"

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

struct SIM_DATAGRAM {
    std::array<UINT8, 4> source{};
    UINT16 sourcePort = 0;
    std::array<UINT8, 4> destination{};
    UINT16 destinationPort = 0;
    std::vector<UINT8> payload;
};

class CSimUdp4Network {
public:
    CSimUdp4Network();
    ~CSimUdp4Network();
    CSimUdp4Network(const CSimUdp4Network&) = delete;
    CSimUdp4Network& operator=(const CSimUdp4Network&) = delete;

    [[nodiscard]] EFI_HANDLE Device() const { return m_binding.Device(); }

    // The peer: sees every datagram that reaches the wire and may answer with QueueReply.
    std::function<void(const SIM_DATAGRAM&)> onSend;
    // Delivered to the child configured for that remote once the virtual clock has passed
    // delay; the peer's address and port are the child's configured remote.
    void QueueReply(std::vector<UINT8> payload, VIRTUAL_TIME delay = 0);

    [[nodiscard]] const std::vector<SIM_DATAGRAM>& Sent() const { return m_sent; }
    [[nodiscard]] size_t LiveChildren() const { return m_children.Size(); }
    // Received datagrams that the driver has not yet handed back through RecycleSignal.
    [[nodiscard]] size_t UnrecycledDeliveries() const;
    [[nodiscard]] size_t RoutesAdded() const { return m_routesAdded; }

    // The port the service gives a child configured with station port 0.
    static constexpr UINT16 ASSIGNED_PORT = 49152;

private:
    struct CHILD;
    struct DELIVERY;
    struct PENDING_REPLY {
        VIRTUAL_TIME due = 0;
        std::vector<UINT8> payload;
    };

    static CSimUdp4Network* Current();
    static CHILD* ChildOf(EFI_UDP4_PROTOCOL* self);
    // The child of a call, after the call's checks (Configure first, when needsConfigure).
    static CHILD* Enter(const char* call, const void* self, EFI_STATUS& refusal, bool needsConfigure);
    void DeliverTo(CHILD& child);
    void CompleteTransmits(CHILD& child);
    void DropRecycled();

    static EFI_STATUS EFIAPI CreateChild(EFI_SERVICE_BINDING_PROTOCOL* self, EFI_HANDLE* childHandle);
    static EFI_STATUS EFIAPI DestroyChild(EFI_SERVICE_BINDING_PROTOCOL* self, EFI_HANDLE childHandle);
    static EFI_STATUS EFIAPI GetModeData(EFI_UDP4_PROTOCOL* self, EFI_UDP4_CONFIG_DATA* config,
                                         EFI_IP4_MODE_DATA* ip4Mode, EFI_MANAGED_NETWORK_CONFIG_DATA* mnpConfig,
                                         EFI_SIMPLE_NETWORK_MODE* snpMode);
    static EFI_STATUS EFIAPI Configure(EFI_UDP4_PROTOCOL* self, EFI_UDP4_CONFIG_DATA* config);
    static EFI_STATUS EFIAPI Groups(EFI_UDP4_PROTOCOL* self, BOOLEAN join, EFI_IPv4_ADDRESS* address);
    static EFI_STATUS EFIAPI Routes(EFI_UDP4_PROTOCOL* self, BOOLEAN deleteRoute, EFI_IPv4_ADDRESS* subnet,
                                    EFI_IPv4_ADDRESS* mask, EFI_IPv4_ADDRESS* gateway);
    static EFI_STATUS EFIAPI Transmit(EFI_UDP4_PROTOCOL* self, EFI_UDP4_COMPLETION_TOKEN* token);
    static EFI_STATUS EFIAPI Receive(EFI_UDP4_PROTOCOL* self, EFI_UDP4_COMPLETION_TOKEN* token);
    static EFI_STATUS EFIAPI Cancel(EFI_UDP4_PROTOCOL* self, EFI_UDP4_COMPLETION_TOKEN* token);
    static EFI_STATUS EFIAPI Poll(EFI_UDP4_PROTOCOL* self);
    static void EFIAPI RecycleNotify(EFI_EVENT event, void* context);

    CSimServiceBinding m_binding;
    CSimChildren<CHILD> m_children;
    CSimDeliveries<DELIVERY> m_deliveries;
    std::deque<PENDING_REPLY> m_replies;
    std::vector<SIM_DATAGRAM> m_sent;
    size_t m_routesAdded = 0;
};
