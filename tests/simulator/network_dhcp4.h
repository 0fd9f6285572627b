// The DHCPv4 service of the simulated firmware: a service binding on a device handle of its
// own and a scripted server. A test sets the lease the server grants and after what delay, or
// leaves the network without a server. Strict: a child destroyed or an event closed while its
// exchange runs, a call above TPL_CALLBACK or a Start on an unconfigured child fail the test.
// A test constructs it after the simulated firmware and drops it before.
#pragma once

#include "tests/simulator/event_service.h"
#include "tests/simulator/network_service_binding.h"
#include "uefi.h"
#include "uefi/protocols/dhcp4.h"
#include "uefi/protocols/service_binding.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

struct SIM_DHCP4_LEASE {
    std::array<UINT8, 4> address{};
    std::array<UINT8, 4> mask{};
    std::array<UINT8, 4> router{};
};

class CSimDhcp4Network {
public:
    CSimDhcp4Network();
    ~CSimDhcp4Network();
    CSimDhcp4Network(const CSimDhcp4Network&) = delete;
    CSimDhcp4Network& operator=(const CSimDhcp4Network&) = delete;

    [[nodiscard]] EFI_HANDLE Device() const { return m_binding.Device(); }

    // No lease: no server answers. completesUnbound: the exchange ends without an address.
    std::optional<SIM_DHCP4_LEASE> lease;
    VIRTUAL_TIME delay = 2 * TICKS_PER_SECOND;
    bool completesUnbound = false;
    // New children report Bound at once with the lease.
    bool alreadyBound = false;

    [[nodiscard]] size_t LiveChildren() const { return m_children.Size(); }
    // The parameter request list of the last Configure (option 55), empty without one.
    [[nodiscard]] const std::vector<UINT8>& RequestedParameters() const { return m_requested; }

private:
    struct CHILD;
    static CSimDhcp4Network* Current();
    static CHILD* ChildOf(EFI_DHCP4_PROTOCOL* self);
    // The child of a call, after the call's checks (Configure first, when needsConfigure).
    static CHILD* Enter(const char* call, const void* self, EFI_STATUS& refusal, bool needsConfigure);

    static EFI_STATUS EFIAPI CreateChild(EFI_SERVICE_BINDING_PROTOCOL* self, EFI_HANDLE* childHandle);
    static EFI_STATUS EFIAPI DestroyChild(EFI_SERVICE_BINDING_PROTOCOL* self, EFI_HANDLE childHandle);
    static EFI_STATUS EFIAPI GetModeData(EFI_DHCP4_PROTOCOL* self, EFI_DHCP4_MODE_DATA* mode);
    static EFI_STATUS EFIAPI Configure(EFI_DHCP4_PROTOCOL* self, EFI_DHCP4_CONFIG_DATA* config);
    static EFI_STATUS EFIAPI Start(EFI_DHCP4_PROTOCOL* self, EFI_EVENT completion);
    static EFI_STATUS EFIAPI Stop(EFI_DHCP4_PROTOCOL* self);
    static void EFIAPI ExchangeDone(EFI_EVENT event, void* context);

    CSimServiceBinding m_binding;
    CSimChildren<CHILD> m_children;
    std::vector<UINT8> m_requested;
};
