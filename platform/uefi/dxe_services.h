// The DXE services table: found in the system table's configuration table by its GUID. We use
// its dispatcher members to hand a firmware volume in memory to the firmware's own dispatcher.
#pragma once

#include "uefi/system_table.h"

inline constexpr EFI_GUID DXE_SERVICES_TABLE_GUID = {
    0x05AD34BA, 0x6F02, 0x4214, {0x95, 0x2E, 0x4D, 0xA0, 0x39, 0x8E, 0x2B, 0xB9}};

struct DXE_SERVICES {
    EFI_TABLE_HEADER Hdr;
    // Global coherency domain and I/O space services, not used here.
    void* AddMemorySpace;
    void* AllocateMemorySpace;
    void* FreeMemorySpace;
    void* RemoveMemorySpace;
    void* GetMemorySpaceDescriptor;
    void* SetMemorySpaceAttributes;
    void* GetMemorySpaceMap;
    void* AddIoSpace;
    void* AllocateIoSpace;
    void* FreeIoSpace;
    void* RemoveIoSpace;
    void* GetIoSpaceDescriptor;
    void* GetIoSpaceMap;
    // Runs every driver whose dependencies are met, until none is left to run.
    EFI_STATUS(EFIAPI* Dispatch)();
    EFI_STATUS(EFIAPI* Schedule)(EFI_HANDLE firmwareVolumeHandle, const EFI_GUID* fileName);
    EFI_STATUS(EFIAPI* Trust)(EFI_HANDLE firmwareVolumeHandle, const EFI_GUID* fileName);
    // The volume must stay in memory, unchanged, for as long as the firmware runs.
    EFI_STATUS(EFIAPI* ProcessFirmwareVolume)(const void* firmwareVolumeHeader, UINTN size,
                                              EFI_HANDLE* firmwareVolumeHandle);
    void* SetMemorySpaceCapabilities;
};
static_assert(offsetof(DXE_SERVICES, Dispatch) == 0x80);
static_assert(offsetof(DXE_SERVICES, ProcessFirmwareVolume) == 0x98);
