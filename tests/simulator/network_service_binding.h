// What the simulated network services share: the service binding on a device handle of its own,
// and the children it hands out, each on a handle of its own. A child record keeps its protocol
// as the first member and its handle in `handle`, so the pointer a driver passes back to a
// protocol call finds the record. Misuse (an unknown child, a double destroy) fails the test,
// as the strict firmware would.
#pragma once

#include "uefi.h"
#include "uefi/protocols/service_binding.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// Installs the binding on a new device handle and removes it again when dropped.
class CSimServiceBinding {
public:
    using CREATE_CHILD = decltype(EFI_SERVICE_BINDING_PROTOCOL::CreateChild);
    using DESTROY_CHILD = decltype(EFI_SERVICE_BINDING_PROTOCOL::DestroyChild);

    CSimServiceBinding(const EFI_GUID& guid, CREATE_CHILD create, DESTROY_CHILD destroy);
    ~CSimServiceBinding();
    CSimServiceBinding(const CSimServiceBinding&) = delete;
    CSimServiceBinding& operator=(const CSimServiceBinding&) = delete;

    [[nodiscard]] EFI_HANDLE Device() const { return m_device; }
    [[nodiscard]] bool Is(const EFI_SERVICE_BINDING_PROTOCOL* self) const { return self == &m_binding; }

private:
    const EFI_GUID& m_guid;
    EFI_SERVICE_BINDING_PROTOCOL m_binding{};
    EFI_HANDLE m_device = nullptr;
};

[[nodiscard]] EFI_STATUS InstallSimChild(const EFI_GUID& guid, void* protocol, EFI_HANDLE* childHandle);
[[nodiscard]] EFI_STATUS UninstallSimChild(EFI_HANDLE handle, const EFI_GUID& guid, void* protocol);
void ReportSimMisuse(const std::string& message);
// Every call into a simulated network service: boot services are still up and the caller runs
// at TPL_CALLBACK or below, as the firmware's network drivers require.
[[nodiscard]] bool SimNetworkCallable(const std::string& call);

// Cancel on a simulated child: every pending token that matches(token) is completed by
// abort(token) and leaves its list. Whether any did.
template <class LIST, class MATCH, class ABORT>
bool AbortSimTokens(std::initializer_list<LIST*> lists, MATCH matches, ABORT abort)
{
    bool found = false;
    for (LIST* list : lists) {
        for (auto it = list->begin(); it != list->end();) {
            if (matches(*it)) {
                abort(*it);
                it = list->erase(it);
                found = true;
            } else {
                ++it;
            }
        }
    }
    return found;
}

void SignalSimEvent(EFI_EVENT event);
void CloseSimEvent(EFI_EVENT event); // when it still is an event

// The received data a simulated service has handed to a driver, each held until the driver
// signals its recycle event. DELIVERY has `recycled`, set by that event's notify, and
// RecycleEvent().
template <class DELIVERY>
class CSimDeliveries {
public:
    CSimDeliveries() = default;
    ~CSimDeliveries()
    {
        for (auto& delivery : m_deliveries) {
            CloseSimEvent(delivery->RecycleEvent());
        }
    }
    CSimDeliveries(const CSimDeliveries&) = delete;
    CSimDeliveries& operator=(const CSimDeliveries&) = delete;

    void Add(std::unique_ptr<DELIVERY> delivery) { m_deliveries.push_back(std::move(delivery)); }
    [[nodiscard]] size_t Unrecycled() const
    {
        return static_cast<size_t>(std::count_if(m_deliveries.begin(), m_deliveries.end(),
                                                 [](const auto& delivery) { return !delivery->recycled; }));
    }
    // Drops what the driver has recycled, with its event.
    void DropRecycled()
    {
        std::erase_if(m_deliveries, [](const auto& delivery) {
            if (delivery->recycled) {
                CloseSimEvent(delivery->RecycleEvent());
            }
            return delivery->recycled;
        });
    }

private:
    std::vector<std::unique_ptr<DELIVERY>> m_deliveries;
};

// Cancel on a child whose pending tokens carry their own status and event: each that matches
// (every one, when token is NULL) ends with EFI_ABORTED. EFI_NOT_FOUND when none did.
template <class CHILD, class TOKEN>
EFI_STATUS AbortSimChildTokens(CHILD& child, const TOKEN* token)
{
    const bool found = AbortSimTokens(
        {&child.transmits, &child.receives}, [token](TOKEN* pending) { return token == nullptr || pending == token; },
        [](TOKEN* pending) {
            pending->Status = EFI_ABORTED;
            SignalSimEvent(pending->Event);
        });
    return found ? EFI_SUCCESS : EFI_NOT_FOUND;
}

template <class CHILD>
class CSimChildren {
public:
    // `service` names the service in the messages of a failed test.
    CSimChildren(const char* service, const EFI_GUID& protocolGuid) : m_service(service), m_guid(protocolGuid) {}
    ~CSimChildren()
    {
        for (auto& child : m_children) {
            (void)UninstallSimChild(child->handle, m_guid, &child->protocol);
        }
    }
    CSimChildren(const CSimChildren&) = delete;
    CSimChildren& operator=(const CSimChildren&) = delete;

    [[nodiscard]] size_t Size() const { return m_children.size(); }
    auto begin() { return m_children.begin(); }
    auto end() { return m_children.end(); }

    // The child whose protocol the driver called.
    CHILD* Find(const void* protocol)
    {
        for (auto& child : m_children) {
            if (&child->protocol == protocol) {
                return child.get();
            }
        }
        ReportSimMisuse(std::string(m_service) + " call on a child that does not exist");
        return nullptr;
    }

    // The service binding's CreateChild: the call's checks, then the new child (its protocol
    // table filled) on a handle of its own.
    [[nodiscard]] EFI_STATUS Create(const CSimServiceBinding& binding, const EFI_SERVICE_BINDING_PROTOCOL* self,
                                    EFI_HANDLE* childHandle, std::unique_ptr<CHILD> child)
    {
        if (!SimNetworkCallable(std::string(m_service) + " CreateChild")) {
            return EFI_UNSUPPORTED;
        }
        if (!binding.Is(self) || childHandle == nullptr) {
            return EFI_INVALID_PARAMETER;
        }
        return Add(std::move(child), childHandle);
    }
    // The service binding's DestroyChild: the call's checks, then the live child goes.
    // release(child) gives back what the child holds and names the misuse (as in "with tokens
    // still pending"), or returns NULL when the child may go.
    template <class RELEASE>
    [[nodiscard]] EFI_STATUS Destroy(const CSimServiceBinding& binding, const EFI_SERVICE_BINDING_PROTOCOL* self,
                                     EFI_HANDLE handle, RELEASE release)
    {
        if (!SimNetworkCallable(std::string(m_service) + " DestroyChild")) {
            return EFI_UNSUPPORTED;
        }
        if (!binding.Is(self)) {
            return EFI_INVALID_PARAMETER;
        }
        CHILD* child = FindLive(handle);
        if (child == nullptr) {
            return EFI_INVALID_PARAMETER;
        }
        if (const char* misuse = release(*child); misuse != nullptr) {
            ReportSimMisuse(std::string(m_service) + " DestroyChild " + misuse);
        }
        return Remove(*child);
    }
    // The start of a call on a child: the call's checks, the child that the protocol pointer
    // names and, for a call that needs it, its configuration. NULL, with refusal set to the
    // status to return, when the call may not go on.
    CHILD* Enter(const std::string& call, const void* protocol, EFI_STATUS& refusal, bool needsConfigure)
    {
        if (!SimNetworkCallable(call)) {
            refusal = EFI_UNSUPPORTED;
            return nullptr;
        }
        CHILD* child = Find(protocol);
        if (child == nullptr) {
            refusal = EFI_INVALID_PARAMETER;
        } else if (needsConfigure && !child->configured) {
            refusal = EFI_NOT_STARTED;
            child = nullptr;
        }
        return child;
    }
    // The same on the children of the network that is current, or none.
    static CHILD* EnterOn(CSimChildren* children, const std::string& call, const void* protocol, EFI_STATUS& refusal,
                          bool needsConfigure)
    {
        if (children == nullptr) {
            refusal = EFI_INVALID_PARAMETER;
            return nullptr;
        }
        return children->Enter(call, protocol, refusal, needsConfigure);
    }
    // Puts the child's protocol on a new handle; the child lives from then on.
    [[nodiscard]] EFI_STATUS Add(std::unique_ptr<CHILD> child, EFI_HANDLE* childHandle)
    {
        EFI_HANDLE handle = nullptr;
        if (EFI_STATUS status = InstallSimChild(m_guid, &child->protocol, &handle); EFI_ERROR(status)) {
            return status;
        }
        child->handle = handle;
        *childHandle = handle;
        m_children.push_back(std::move(child));
        return EFI_SUCCESS;
    }

    // The live child on `handle`, for DestroyChild.
    CHILD* FindLive(EFI_HANDLE handle)
    {
        auto found = std::find_if(m_children.begin(), m_children.end(),
                                  [handle](const auto& child) { return child->handle == handle; });
        if (found == m_children.end()) {
            ReportSimMisuse(std::string(m_service) +
                            " DestroyChild of a handle that is not a live child (double destroy?)");
            return nullptr;
        }
        return found->get();
    }

    [[nodiscard]] EFI_STATUS Remove(CHILD& child)
    {
        if (EFI_STATUS status = UninstallSimChild(child.handle, m_guid, &child.protocol); EFI_ERROR(status)) {
            return status;
        }
        std::erase_if(m_children, [&child](const auto& live) { return live.get() == &child; });
        return EFI_SUCCESS;
    }

private:
    const char* m_service;
    const EFI_GUID& m_guid;
    std::vector<std::unique_ptr<CHILD>> m_children;
};
