// The managed-network (MNP) service of the simulated firmware: raw Ethernet frames on a
// device handle of its own, with a scripted peer. A test queues whole frames from the peer
// (now or after a delay) and reads the frames the driver sent, media header included. Strict
// as the firmware: calls above TPL_CALLBACK, traffic on an unconfigured child, unknown events,
// a double destroy or a destroy with tokens pending fail the test. Received frames are
// delivered only to a child whose protocol filter matches (0 takes every type).
// Sends go through the fault injector's Packet kind: an injected EFI_NO_RESPONSE loses the
// frame on the wire (the send itself succeeds), any other injected status fails Transmit.
// A test constructs it after the simulated firmware and drops it before.
#pragma once

#include "tests/simulator/event_service.h"
#include "tests/simulator/network_service_binding.h"
#include "uefi.h"
#include "uefi/protocols/managed_network.h"

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

inline constexpr size_t SIM_ETHERNET_HEADER_BYTES = 14;
inline constexpr size_t SIM_MAC_BYTES = 6;

class CSimMnpNetwork {
public:
    CSimMnpNetwork();
    ~CSimMnpNetwork();
    CSimMnpNetwork(const CSimMnpNetwork&) = delete;
    CSimMnpNetwork& operator=(const CSimMnpNetwork&) = delete;

    [[nodiscard]] EFI_HANDLE Device() const { return m_binding.Device(); }
    static constexpr std::array<UINT8, SIM_MAC_BYTES> STATION_MAC = {0x52, 0x54, 0x00, 0x12, 0x34, 0x56};

    // Sees every frame that reaches the wire and may answer with QueueFrame.
    std::function<void(const std::vector<UINT8>&)> onSend;
    void QueueFrame(std::vector<UINT8> frame, VIRTUAL_TIME delay = 0);

    [[nodiscard]] const std::vector<std::vector<UINT8>>& Sent() const { return m_sent; }
    [[nodiscard]] size_t LiveChildren() const { return m_children.Size(); }
    [[nodiscard]] size_t UnrecycledDeliveries() const;

private:
    struct CHILD;
    struct DELIVERY;
    struct PENDING_FRAME {
        VIRTUAL_TIME due = 0;
        std::vector<UINT8> bytes;
    };
    static CSimMnpNetwork* Current();
    static CHILD* ChildOf(EFI_MANAGED_NETWORK_PROTOCOL* self);
    // The child of a call, after the call's checks (Configure first, when needsConfigure).
    static CHILD* Enter(const char* call, const void* self, EFI_STATUS& refusal, bool needsConfigure);
    void DeliverTo(CHILD& child);

    static EFI_STATUS EFIAPI CreateChild(EFI_SERVICE_BINDING_PROTOCOL* self, EFI_HANDLE* childHandle);
    static EFI_STATUS EFIAPI DestroyChild(EFI_SERVICE_BINDING_PROTOCOL* self, EFI_HANDLE childHandle);
    static EFI_STATUS EFIAPI GetModeData(EFI_MANAGED_NETWORK_PROTOCOL* self, EFI_MANAGED_NETWORK_CONFIG_DATA* config,
                                         EFI_SIMPLE_NETWORK_MODE* snpMode);
    static EFI_STATUS EFIAPI Configure(EFI_MANAGED_NETWORK_PROTOCOL* self, EFI_MANAGED_NETWORK_CONFIG_DATA* config);
    static EFI_STATUS EFIAPI McastIpToMac(EFI_MANAGED_NETWORK_PROTOCOL* self, BOOLEAN ipv6, EFI_IP_ADDRESS* ip,
                                          EFI_MAC_ADDRESS* mac);
    static EFI_STATUS EFIAPI Groups(EFI_MANAGED_NETWORK_PROTOCOL* self, BOOLEAN join, EFI_MAC_ADDRESS* mac);
    static EFI_STATUS EFIAPI Transmit(EFI_MANAGED_NETWORK_PROTOCOL* self, EFI_MANAGED_NETWORK_COMPLETION_TOKEN* token);
    static EFI_STATUS EFIAPI Receive(EFI_MANAGED_NETWORK_PROTOCOL* self, EFI_MANAGED_NETWORK_COMPLETION_TOKEN* token);
    static EFI_STATUS EFIAPI Cancel(EFI_MANAGED_NETWORK_PROTOCOL* self, EFI_MANAGED_NETWORK_COMPLETION_TOKEN* token);
    static EFI_STATUS EFIAPI Poll(EFI_MANAGED_NETWORK_PROTOCOL* self);
    static void EFIAPI RecycleNotify(EFI_EVENT event, void* context);

    CSimServiceBinding m_binding;
    CSimChildren<CHILD> m_children;
    CSimDeliveries<DELIVERY> m_deliveries;
    std::deque<PENDING_FRAME> m_frames;
    std::vector<std::vector<UINT8>> m_sent;
};
