// Whether a file system's volume holds a file: the look a boot path takes before it names a loader.
#pragma once

#include "efi_globals.h"
#include "uefi/protocols/simple_file_system.h"

// True when the handle's file system opens the file, given from its root, for reading.
inline bool VolumeHasFile(EFI_HANDLE handle, const CHAR16* path)
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handle, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &interface))) {
        return false;
    }
    auto* fileSystem = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*>(interface);
    EFI_FILE_PROTOCOL* root = nullptr;
    if (EFI_ERROR(fileSystem->OpenVolume(fileSystem, &root))) {
        return false;
    }
    EFI_FILE_PROTOCOL* file = nullptr;
    const bool found = !EFI_ERROR(root->Open(root, &file, path, EFI_FILE_MODE_READ, 0));
    if (found) {
        (void)file->Close(file); // read-only: nothing to flush
    }
    (void)root->Close(root);
    return found;
}
