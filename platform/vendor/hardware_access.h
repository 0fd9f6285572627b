// Hardware-access protocol: where raw port, MSR, CPUID, memory-mapped register and time-stamp
// accesses go when a board (or the simulated firmware) models its machine. platform/hardware.h
// routes every access through it once it is installed, and executes the real instruction
// otherwise. An implementation forwards what it does not model to the real hardware, the
// debug console at port 0x402 among them. Installed once and never uninstalled.
#pragma once

#include "uefi/base.h"

inline constexpr EFI_GUID VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID = {
    0x7CBBA293, 0x9F76, 0x4E39, {0xB4, 0x66, 0x6D, 0x5C, 0x64, 0xF1, 0x09, 0x1A}};

constexpr UINT32 VENDOR_HARDWARE_ACCESS_REVISION = 1;

// Access width in bytes.
enum HARDWARE_ACCESS_WIDTH : UINT32 {
    HardwareWidth8 = 1,
    HardwareWidth16 = 2,
    HardwareWidth32 = 4,
    HardwareWidth64 = 8,
};

struct CPUID_REGISTERS {
    UINT32 Eax;
    UINT32 Ebx;
    UINT32 Ecx;
    UINT32 Edx;
};

struct VENDOR_HARDWARE_ACCESS_PROTOCOL {
    UINT32 Revision;
    // Port widths 8, 16 and 32; the value is zero-extended.
    UINT32(EFIAPI* PortRead)(VENDOR_HARDWARE_ACCESS_PROTOCOL* self, UINT16 port, HARDWARE_ACCESS_WIDTH width);
    void(EFIAPI* PortWrite)(VENDOR_HARDWARE_ACCESS_PROTOCOL* self, UINT16 port, HARDWARE_ACCESS_WIDTH width,
                            UINT32 value);
    UINT64(EFIAPI* MsrRead)(VENDOR_HARDWARE_ACCESS_PROTOCOL* self, UINT32 msr);
    void(EFIAPI* MsrWrite)(VENDOR_HARDWARE_ACCESS_PROTOCOL* self, UINT32 msr, UINT64 value);
    void(EFIAPI* Cpuid)(VENDOR_HARDWARE_ACCESS_PROTOCOL* self, UINT32 leaf, UINT32 subleaf,
                        CPUID_REGISTERS* registers);
    // Memory-mapped widths 8, 16, 32 and 64, at a physical address aligned to the width.
    UINT64(EFIAPI* MmioRead)(VENDOR_HARDWARE_ACCESS_PROTOCOL* self, UINT64 address, HARDWARE_ACCESS_WIDTH width);
    void(EFIAPI* MmioWrite)(VENDOR_HARDWARE_ACCESS_PROTOCOL* self, UINT64 address, HARDWARE_ACCESS_WIDTH width,
                            UINT64 value);
    UINT64(EFIAPI* ReadTimeStampCounter)(VENDOR_HARDWARE_ACCESS_PROTOCOL* self);
};
