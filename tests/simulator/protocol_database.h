// The handle and protocol database of the simulated firmware: install, reinstall, uninstall,
// open and close with the UEFI attribute rules, locate, and protocol notifications.
#pragma once

#include "uefi.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

struct SIM_OPEN {
    EFI_HANDLE agent = nullptr;
    EFI_HANDLE controller = nullptr;
    UINT32 attributes = 0;
    UINT32 count = 0;
};

struct SIM_INTERFACE {
    std::unique_ptr<EFI_GUID> guid; // stable address: ProtocolsPerHandle hands it out
    void* interface = nullptr;
    std::vector<SIM_OPEN> opens;
};

struct SIM_HANDLE {
    std::vector<SIM_INTERFACE> interfaces;
};

struct SIM_NOTIFY_REGISTRATION {
    EFI_GUID protocol{};
    EFI_EVENT event = nullptr;
    std::vector<EFI_HANDLE> fresh; // installed since the last LocateHandle/LocateProtocol by this key
};

class CProtocolDatabase {
public:
    CProtocolDatabase() = default;
    CProtocolDatabase(const CProtocolDatabase&) = delete;
    CProtocolDatabase& operator=(const CProtocolDatabase&) = delete;

    void Install(EFI_BOOT_SERVICES& bs);

    [[nodiscard]] bool IsHandle(EFI_HANDLE handle) const;
    [[nodiscard]] std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID& protocol) const;
    [[nodiscard]] std::vector<EFI_HANDLE> AllHandles() const;
    [[nodiscard]] void* Get(EFI_HANDLE handle, const EFI_GUID& protocol) const;
    [[nodiscard]] std::vector<SIM_OPEN> OpensOf(EFI_HANDLE handle, const EFI_GUID& protocol) const;

    // For the firmware's own devices: installs on a fresh handle or adds to an existing one.
    EFI_HANDLE Add(EFI_HANDLE handle, const EFI_GUID& protocol, void* interface);
    void Forget(EFI_EVENT event); // drops the registrations of a closed event

    EFI_STATUS InstallInterface(EFI_HANDLE* handle, const EFI_GUID* protocol, void* interface);
    EFI_STATUS UninstallInterface(EFI_HANDLE handle, const EFI_GUID* protocol, void* interface);

    static EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE* handle, const EFI_GUID* protocol,
                                                      EFI_INTERFACE_TYPE type, void* interface);
    static EFI_STATUS EFIAPI ReinstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID* protocol, void* oldInterface,
                                                        void* newInterface);
    static EFI_STATUS EFIAPI UninstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID* protocol, void* interface);
    static EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, void** interface);
    static EFI_STATUS EFIAPI RegisterProtocolNotify(const EFI_GUID* protocol, EFI_EVENT event, void** registration);
    static EFI_STATUS EFIAPI LocateHandle(EFI_LOCATE_SEARCH_TYPE searchType, const EFI_GUID* protocol, void* searchKey,
                                          UINTN* bufferSize, EFI_HANDLE* buffer);
    static EFI_STATUS EFIAPI LocateDevicePath(const EFI_GUID* protocol, EFI_DEVICE_PATH_PROTOCOL** devicePath,
                                              EFI_HANDLE* device);
    static EFI_STATUS EFIAPI OpenProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, void** interface,
                                          EFI_HANDLE agent, EFI_HANDLE controller, UINT32 attributes);
    static EFI_STATUS EFIAPI CloseProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, EFI_HANDLE agent,
                                           EFI_HANDLE controller);
    static EFI_STATUS EFIAPI OpenProtocolInformation(EFI_HANDLE handle, const EFI_GUID* protocol,
                                                     EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** entries, UINTN* count);
    static EFI_STATUS EFIAPI ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID*** protocols, UINTN* count);
    static EFI_STATUS EFIAPI LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE searchType, const EFI_GUID* protocol,
                                                void* searchKey, UINTN* count, EFI_HANDLE** buffer);
    static EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID* protocol, void* registration, void** interface);
    static EFI_STATUS EFIAPI InstallMultipleProtocolInterfaces(EFI_HANDLE* handle, ...);
    static EFI_STATUS EFIAPI UninstallMultipleProtocolInterfaces(EFI_HANDLE handle, ...);

private:
    SIM_HANDLE* HandleOf(EFI_HANDLE handle) const;
    SIM_INTERFACE* InterfaceOf(EFI_HANDLE handle, const EFI_GUID& protocol) const;
    EFI_STATUS Reinstall(EFI_HANDLE handle, const EFI_GUID* protocol, void* oldInterface, void* newInterface);
    EFI_STATUS Open(EFI_HANDLE handle, const EFI_GUID* protocol, void** interface, EFI_HANDLE agent,
                    EFI_HANDLE controller, UINT32 attributes);
    EFI_STATUS Close(EFI_HANDLE handle, const EFI_GUID* protocol, EFI_HANDLE agent, EFI_HANDLE controller);
    EFI_STATUS Locate(EFI_LOCATE_SEARCH_TYPE searchType, const EFI_GUID* protocol, void* searchKey,
                      std::vector<EFI_HANDLE>& found);
    EFI_STATUS FindByDevicePath(const EFI_GUID* protocol, EFI_DEVICE_PATH_PROTOCOL** devicePath, EFI_HANDLE* device);
    SIM_NOTIFY_REGISTRATION* RegistrationOf(void* key) const;
    void NotifyInstalled(EFI_HANDLE handle, const EFI_GUID& protocol);
    void DestroyIfEmpty(EFI_HANDLE handle);

    std::vector<std::unique_ptr<SIM_HANDLE>> m_handles; // creation order
    // Handles that lost their last protocol keep their addresses, so a stale one stays invalid.
    std::vector<std::unique_ptr<SIM_HANDLE>> m_gone;
    std::vector<std::unique_ptr<SIM_NOTIFY_REGISTRATION>> m_registrations;
};

// Length of a device path up to and including its end node, walking at most `limit` bytes;
// nullopt when a node is malformed or no end node comes within the limit.
[[nodiscard]] std::optional<size_t> SimDevicePathSize(const EFI_DEVICE_PATH_PROTOCOL* path, size_t limit = 65536);
