// The machine instructions behind platform/hardware.h, for when no hardware-access protocol is
// installed. The firmware build executes them; the host build has no hardware and stops the
// program with a message instead. Only platform/hardware.cpp calls these.
#pragma once

#include "uefi/base.h"
#include "vendor/hardware_access.h"

UINT32 NativePortRead(UINT16 port, HARDWARE_ACCESS_WIDTH width);
void NativePortWrite(UINT16 port, HARDWARE_ACCESS_WIDTH width, UINT32 value);
UINT64 NativeMsrRead(UINT32 msr);
void NativeMsrWrite(UINT32 msr, UINT64 value);
CPUID_REGISTERS NativeCpuid(UINT32 leaf, UINT32 subleaf);
UINT64 NativeMmioRead(UINT64 address, HARDWARE_ACCESS_WIDTH width);
void NativeMmioWrite(UINT64 address, HARDWARE_ACCESS_WIDTH width, UINT64 value);
UINT64 NativeReadTimeStampCounter();
