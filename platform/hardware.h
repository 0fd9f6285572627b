// Raw hardware access: I/O ports, MSRs, CPUID, memory-mapped registers and the time-stamp
// counter. Each call goes to the hardware-access protocol (platform/vendor/hardware_access.h)
// when one is installed, and executes the real instruction otherwise.
#pragma once

#include "uefi/base.h"
#include "vendor/hardware_access.h"

UINT8 PortRead8(UINT16 port);
UINT16 PortRead16(UINT16 port);
UINT32 PortRead32(UINT16 port);
void PortWrite8(UINT16 port, UINT8 value);
void PortWrite16(UINT16 port, UINT16 value);
void PortWrite32(UINT16 port, UINT32 value);

UINT64 MsrRead(UINT32 msr);
void MsrWrite(UINT32 msr, UINT64 value);

CPUID_REGISTERS CpuidRead(UINT32 leaf, UINT32 subleaf = 0);

// Physical addresses; the firmware maps memory one to one.
UINT8 MmioRead8(UINT64 address);
UINT16 MmioRead16(UINT64 address);
UINT32 MmioRead32(UINT64 address);
UINT64 MmioRead64(UINT64 address);
void MmioWrite8(UINT64 address, UINT8 value);
void MmioWrite16(UINT64 address, UINT16 value);
void MmioWrite32(UINT64 address, UINT32 value);
void MmioWrite64(UINT64 address, UINT64 value);

UINT64 ReadTimeStampCounter();
