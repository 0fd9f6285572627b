#include "engine/library/nvram.h"

#include "efi_globals.h"
#include "engine/library/pool.h"

void* ReadVariableAlloc(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes, UINTN* size)
{
    UINTN probeSize = 0;
    if (size != nullptr) {
        *size = 0;
    }
    UINT32 storedAttributes = attributes != nullptr ? *attributes : 0;
    EFI_STATUS status = gRT->GetVariable(name, guid, &storedAttributes, &probeSize, nullptr);
    if (status != EFI_BUFFER_TOO_SMALL) {
        return nullptr;
    }
    // One extra zero byte keeps an ASCII value terminated.
    void* buffer = AllocZeroedPool(probeSize + 1);
    if (buffer == nullptr) {
        return nullptr;
    }
    UINTN readSize = probeSize;
    status = gRT->GetVariable(name, guid, &storedAttributes, &readSize, buffer);
    if (EFI_ERROR(status)) {
        (void)FreeAndClear(&buffer);
        return nullptr;
    }
    if (attributes != nullptr) {
        *attributes = storedAttributes;
    }
    if (size != nullptr) {
        *size = readSize;
    }
    return buffer;
}

EFI_STATUS ReadVariableGrow(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes, UINTN* size, void** buffer)
{
    if (size == nullptr || buffer == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (*buffer == nullptr) {
        *size = 0;
    }
    EFI_STATUS status = gRT->GetVariable(name, guid, attributes, size, *buffer);
    if (status != EFI_BUFFER_TOO_SMALL) {
        return status;
    }
    (void)FreeAndClear(buffer);
    *buffer = AllocZeroedPool(*size);
    if (*buffer == nullptr) {
        *size = 0;
        return EFI_OUT_OF_RESOURCES;
    }
    return gRT->GetVariable(name, guid, attributes, size, *buffer);
}
