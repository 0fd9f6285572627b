/*
 * Connects the simulated network services to the simulated firmware that is current when a call is
 * made. The binding object puts itself on a new handle and takes itself off in its destructor; the
 * free functions pass child, event and violation requests straight on.
 */
#include "tests/simulator/network_service_binding.h"

#include "tests/simulator/simulated_firmware.h"

// The GUID is kept by reference and the address of m_binding is registered, so both must outlive
// the installation.
CSimServiceBinding::CSimServiceBinding(const EFI_GUID& guid, CREATE_CHILD create, DESTROY_CHILD destroy) : m_guid(guid)
{
    m_binding.CreateChild = create;
    m_binding.DestroyChild = destroy;
    m_device = CSimulatedFirmware::Current().Protocols().Add(nullptr, m_guid, &m_binding);
}

CSimServiceBinding::~CSimServiceBinding()
{
    (void)CSimulatedFirmware::Current().Protocols().UninstallInterface(m_device, &m_guid, &m_binding);
}

EFI_STATUS InstallSimChild(const EFI_GUID& guid, void* protocol, EFI_HANDLE* childHandle)
{
    return CSimulatedFirmware::Current().Protocols().InstallInterface(childHandle, &guid, protocol);
}

EFI_STATUS UninstallSimChild(EFI_HANDLE handle, const EFI_GUID& guid, void* protocol)
{
    return CSimulatedFirmware::Current().Protocols().UninstallInterface(handle, &guid, protocol);
}

void ReportSimMisuse(const std::string& message)
{
    CSimulatedFirmware::Current().Violation(message);
}

bool SimNetworkCallable(const std::string& call)
{
    CSimulatedFirmware& firmware = CSimulatedFirmware::Current();
    return firmware.CheckBootServices(call.c_str()) && firmware.CheckTpl(call.c_str(), TPL_CALLBACK);
}

void SignalSimEvent(EFI_EVENT event)
{
    CSimulatedFirmware::Current().Events().Signal(event);
}

void CloseSimEvent(EFI_EVENT event)
{
    CEventService& events = CSimulatedFirmware::Current().Events();
    // The driver may have closed the event already, and it must not be closed twice.
    if (events.IsEvent(event)) {
        events.Close(event);
    }
}
