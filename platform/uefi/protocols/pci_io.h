// PCI I/O (one function's view of itself) and PCI root-bridge I/O (configuration space of the
// whole segment). Members this driver never calls keep their slots as untyped pointers.
#pragma once

#include "uefi/base.h"

inline constexpr EFI_GUID EFI_PCI_IO_PROTOCOL_GUID = {
    0x4CF5B200, 0x68B8, 0x4CA5, {0x9E, 0xEC, 0xB2, 0x3E, 0x3F, 0x50, 0x02, 0x9A}};
inline constexpr EFI_GUID EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID = {
    0x2F707EBB, 0x4A1A, 0x11D4, {0x9A, 0x38, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

enum EFI_PCI_IO_WIDTH : UINT32 {
    EfiPciWidthUint8 = 0,
    EfiPciWidthUint16 = 1,
    EfiPciWidthUint32 = 2,
    EfiPciWidthUint64 = 3,
};

struct EFI_PCI_IO_PROTOCOL {
    void* PollMem;
    void* PollIo;
    void* MemRead;
    void* MemWrite;
    void* IoRead;
    void* IoWrite;
    void* PciRead;
    void* PciWrite;
    void* CopyMem;
    void* Map;
    void* Unmap;
    void* AllocateBuffer;
    void* FreeBuffer;
    void* Flush;
    EFI_STATUS(EFIAPI* GetLocation)(EFI_PCI_IO_PROTOCOL* self, UINTN* segment, UINTN* bus, UINTN* device,
                                    UINTN* function);
    void* Attributes;
    void* GetBarAttributes;
    void* SetBarAttributes;
    UINT64 RomSize;
    void* RomImage;
};

// Root-bridge configuration addresses: bus << 24 | device << 16 | function << 8 | register.
struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL {
    EFI_HANDLE ParentHandle;
    void* PollMem;
    void* PollIo;
    void* MemRead;
    void* MemWrite;
    void* IoRead;
    void* IoWrite;
    EFI_STATUS(EFIAPI* PciRead)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* self, EFI_PCI_IO_WIDTH width, UINT64 address,
                                UINTN count, void* buffer);
    void* PciWrite;
    void* CopyMem;
    void* Map;
    void* Unmap;
    void* AllocateBuffer;
    void* FreeBuffer;
    void* Flush;
    void* GetAttributes;
    void* SetAttributes;
    void* Configuration;
    UINT32 SegmentNumber;
};
