// What the simulated network services share: the service binding on a device handle of its own,
// and the children it hands out, each on a handle of its own. A child record keeps its protocol
// as the first member and its handle in `handle`, so the pointer a driver passes back to a
// protocol call finds the record. Misuse (an unknown child, a double destroy) fails the test,
// as the strict firmware would.
#pragma once

#include "uefi.h"
#include "uefi/protocols/service_binding.h"

#include <algorithm>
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
