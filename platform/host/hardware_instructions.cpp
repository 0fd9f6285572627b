// The host has no machine to touch: the simulated firmware installs the hardware-access
// protocol, and an access without it is a fault of the test.
#include "hardware_instructions.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void StopWithoutHardware(const char* access)
{
    std::fprintf(stderr, "hardware access (%s) without a hardware-access protocol\n", access);
    std::abort();
}

} // namespace

UINT32 NativePortRead(UINT16, HARDWARE_ACCESS_WIDTH)
{
    StopWithoutHardware("port read");
}
void NativePortWrite(UINT16, HARDWARE_ACCESS_WIDTH, UINT32)
{
    StopWithoutHardware("port write");
}
UINT64 NativeMsrRead(UINT32)
{
    StopWithoutHardware("MSR read");
}
void NativeMsrWrite(UINT32, UINT64)
{
    StopWithoutHardware("MSR write");
}
CPUID_REGISTERS NativeCpuid(UINT32, UINT32)
{
    StopWithoutHardware("CPUID");
}
UINT64 NativeMmioRead(UINT64, HARDWARE_ACCESS_WIDTH)
{
    StopWithoutHardware("MMIO read");
}
void NativeMmioWrite(UINT64, HARDWARE_ACCESS_WIDTH, UINT64)
{
    StopWithoutHardware("MMIO write");
}
UINT64 NativeReadTimeStampCounter()
{
    StopWithoutHardware("time-stamp counter");
}
