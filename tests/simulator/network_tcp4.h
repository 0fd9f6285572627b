// The TCPv4 service of the simulated firmware: a service binding on a device handle of its own
// and one scripted peer. A test queues the peer's segments and its close (now or after a
// delay), can make it refuse or ignore the connection, and reads the bytes the driver sent.
// Strict as the firmware: calls above TPL_CALLBACK, traffic on an unconfigured or unconnected
// child, unknown events, a double destroy or a destroy with tokens pending fail the test.
// Sends go through the fault injector's Packet kind: an injected status fails Transmit.
// A test constructs it after the simulated firmware and drops it before.
#pragma once

#include "tests/simulator/event_service.h"
#include "tests/simulator/network_service_binding.h"
#include "uefi.h"
#include "uefi/protocols/service_binding.h"
#include "uefi/protocols/tcp4.h"

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

enum class SIM_TCP_PEER {
    Accepts,
    Refuses, // the connect token completes with EFI_CONNECTION_REFUSED
    Silent,  // the connect token never completes
};

class CSimTcp4Network {
public:
    CSimTcp4Network();
    ~CSimTcp4Network();
    CSimTcp4Network(const CSimTcp4Network&) = delete;
    CSimTcp4Network& operator=(const CSimTcp4Network&) = delete;

    [[nodiscard]] EFI_HANDLE Device() const { return m_binding.Device(); }

    SIM_TCP_PEER peer = SIM_TCP_PEER::Accepts;
    // Sees each transmitted buffer once it reaches the peer; may queue the answer.
    std::function<void(const std::vector<UINT8>&)> onSend;
    void QueueSegment(std::vector<UINT8> bytes, VIRTUAL_TIME delay = 0);
    // The peer closes its side after what was queued before.
    void QueueClose(VIRTUAL_TIME delay = 0);

    [[nodiscard]] const std::vector<UINT8>& SentBytes() const { return m_sentBytes; }
    [[nodiscard]] size_t LiveChildren() const { return m_children.Size(); }
    [[nodiscard]] std::array<UINT8, 4> RemoteAddress() const { return m_remote; }
    [[nodiscard]] UINT16 RemotePort() const { return m_remotePort; }

private:
    struct CHILD;
    struct SEGMENT {
        VIRTUAL_TIME due = 0;
        std::vector<UINT8> bytes;
        bool close = false;
    };
    static CSimTcp4Network* Current();
    static CHILD* ChildOf(EFI_TCP4_PROTOCOL* self);
    // The child of a call, after the call's checks (Configure first, when needsConfigure).
    static CHILD* Enter(const char* call, const void* self, EFI_STATUS& refusal, bool needsConfigure);
    void Progress(CHILD& child);

    static EFI_STATUS EFIAPI CreateChild(EFI_SERVICE_BINDING_PROTOCOL* self, EFI_HANDLE* childHandle);
    static EFI_STATUS EFIAPI DestroyChild(EFI_SERVICE_BINDING_PROTOCOL* self, EFI_HANDLE childHandle);
    static EFI_STATUS EFIAPI GetModeData(EFI_TCP4_PROTOCOL* self, EFI_TCP4_CONNECTION_STATE* state,
                                         EFI_TCP4_CONFIG_DATA* config, EFI_IP4_MODE_DATA* ip4Mode,
                                         EFI_MANAGED_NETWORK_CONFIG_DATA* mnpConfig, EFI_SIMPLE_NETWORK_MODE* snpMode);
    static EFI_STATUS EFIAPI Configure(EFI_TCP4_PROTOCOL* self, EFI_TCP4_CONFIG_DATA* config);
    static EFI_STATUS EFIAPI Routes(EFI_TCP4_PROTOCOL* self, BOOLEAN deleteRoute, EFI_IPv4_ADDRESS* subnet,
                                    EFI_IPv4_ADDRESS* mask, EFI_IPv4_ADDRESS* gateway);
    static EFI_STATUS EFIAPI Connect(EFI_TCP4_PROTOCOL* self, EFI_TCP4_CONNECTION_TOKEN* token);
    static EFI_STATUS EFIAPI Accept(EFI_TCP4_PROTOCOL* self, EFI_TCP4_LISTEN_TOKEN* token);
    static EFI_STATUS EFIAPI Transmit(EFI_TCP4_PROTOCOL* self, EFI_TCP4_IO_TOKEN* token);
    static EFI_STATUS EFIAPI Receive(EFI_TCP4_PROTOCOL* self, EFI_TCP4_IO_TOKEN* token);
    static EFI_STATUS EFIAPI Close(EFI_TCP4_PROTOCOL* self, EFI_TCP4_CLOSE_TOKEN* token);
    static EFI_STATUS EFIAPI Cancel(EFI_TCP4_PROTOCOL* self, EFI_TCP4_COMPLETION_TOKEN* token);
    static EFI_STATUS EFIAPI Poll(EFI_TCP4_PROTOCOL* self);

    CSimServiceBinding m_binding;
    CSimChildren<CHILD> m_children;
    std::deque<SEGMENT> m_segments;
    std::vector<UINT8> m_sentBytes;
    std::array<UINT8, 4> m_remote{};
    UINT16 m_remotePort = 0;
};
