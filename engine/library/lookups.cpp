#include "engine/library/lookups.h"

#include <cstring>
#include <initializer_list>

#include "efi_globals.h"
#include "engine/library/pool.h"
#include "pool_buffer.h"
#include "uefi/protocols/component_name.h"
#include "uefi/protocols/status_code.h"

namespace {

EFI_STATUS_CODE_PROTOCOL* gStatusCode = nullptr;

UINT16 ReadHobWord(const void* hob, UINTN offset)
{
    UINT16 value = 0;
    std::memcpy(&value, static_cast<const UINT8*>(hob) + offset, sizeof(value));
    return value;
}

EFI_STATUS LocateStatusCodeService()
{
    if (gStatusCode != nullptr) {
        return EFI_SUCCESS;
    }
    void* interface = nullptr;
    const EFI_STATUS status = gBS->LocateProtocol(&EFI_STATUS_CODE_RUNTIME_PROTOCOL_GUID, nullptr, &interface);
    if (!EFI_ERROR(status)) {
        gStatusCode = static_cast<EFI_STATUS_CODE_PROTOCOL*>(interface);
    }
    return status;
}

// The name that one driver agent gives the controller: ComponentName2 in "en-US", then "en",
// then the older ComponentName in "eng".
bool AskDriverForName(EFI_HANDLE agent, EFI_HANDLE controller, EFI_HANDLE child, const CHAR16** name)
{
    void* interface = nullptr;
    CHAR16* found = nullptr;
    if (!EFI_ERROR(gBS->HandleProtocol(agent, &EFI_COMPONENT_NAME2_PROTOCOL_GUID, &interface))) {
        auto* names = static_cast<EFI_COMPONENT_NAME2_PROTOCOL*>(interface);
        for (const CHAR8* language : {"en-US", "en"}) {
            if (!EFI_ERROR(names->GetControllerName(names, controller, child, language, &found))) {
                *name = found;
                return true;
            }
        }
    }
    if (!EFI_ERROR(gBS->HandleProtocol(agent, &EFI_COMPONENT_NAME_PROTOCOL_GUID, &interface))) {
        auto* names = static_cast<EFI_COMPONENT_NAME_PROTOCOL*>(interface);
        if (!EFI_ERROR(names->GetControllerName(names, controller, child, "eng", &found))) {
            *name = found;
            return true;
        }
    }
    return false;
}

} // namespace

void* FindConfigurationTable(const EFI_SYSTEM_TABLE* systemTable, const EFI_GUID* guid)
{
    if (systemTable == nullptr || guid == nullptr || systemTable->ConfigurationTable == nullptr) {
        return nullptr;
    }
    for (UINTN i = 0; i < systemTable->NumberOfTableEntries; ++i) {
        if (systemTable->ConfigurationTable[i].VendorGuid == *guid) {
            return systemTable->ConfigurationTable[i].VendorTable;
        }
    }
    return nullptr;
}

EFI_STATUS GetNextCapsuleHob(const void** hob)
{
    if (hob == nullptr || *hob == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    const auto* at = static_cast<const UINT8*>(*hob);
    for (;;) {
        if (ReadHobWord(at, 0) == HOB_TYPE_END_OF_LIST) {
            return EFI_NOT_FOUND;
        }
        const UINT16 length = ReadHobWord(at, sizeof(UINT16));
        // A HOB shorter than its own header would never move the walk on.
        if (length < HOB_HEADER_SIZE) {
            return EFI_NOT_FOUND;
        }
        at += length;
        const UINT16 type = ReadHobWord(at, 0);
        if (type == HOB_TYPE_UEFI_CAPSULE) {
            *hob = at;
            return EFI_SUCCESS;
        }
    }
}

EFI_STATUS ReportStatus(UINT32 codeType, UINT32 value)
{
    const EFI_STATUS status = LocateStatusCodeService();
    if (EFI_ERROR(status)) {
        return status;
    }
    return gStatusCode->ReportStatusCode(codeType, value, 0, nullptr, nullptr);
}

bool GetControllerName(EFI_HANDLE controller, EFI_HANDLE child, const CHAR16** name, BOOLEAN* childMatched)
{
    if (name == nullptr) {
        return false;
    }
    CPoolBuffer<EFI_GUID*> protocols;
    UINTN protocolCount = 0;
    if (EFI_ERROR(gBS->ProtocolsPerHandle(controller, protocols.Adopt(), &protocolCount))) {
        return false;
    }
    for (UINTN p = 0; p < protocolCount; ++p) {
        if (*protocols[p] == EFI_DISK_IO_PROTOCOL_GUID) {
            continue;
        }
        CPoolBuffer<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> entries;
        UINTN entryCount = 0;
        if (EFI_ERROR(gBS->OpenProtocolInformation(controller, protocols[p], entries.Adopt(), &entryCount))) {
            continue;
        }
        for (UINTN e = 0; e < entryCount; ++e) {
            const bool byDriver = child == nullptr && (entries[e].Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0;
            const bool asParent = child != nullptr &&
                                  (entries[e].Attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) != 0 &&
                                  entries[e].ControllerHandle == child;
            if (!byDriver && !asParent) {
                continue;
            }
            if (asParent && childMatched != nullptr) {
                *childMatched = TRUE;
            }
            if (AskDriverForName(entries[e].AgentHandle, controller, child, name)) {
                return true;
            }
        }
    }
    return false;
}
