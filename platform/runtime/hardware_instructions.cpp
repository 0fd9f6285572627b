#include "hardware_instructions.h"

UINT32 NativePortRead(UINT16 port, HARDWARE_ACCESS_WIDTH width)
{
    switch (width) {
    case HardwareWidth8: {
        UINT8 value;
        asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
        return value;
    }
    case HardwareWidth16: {
        UINT16 value;
        asm volatile("inw %1, %0" : "=a"(value) : "Nd"(port));
        return value;
    }
    default: {
        UINT32 value;
        asm volatile("inl %1, %0" : "=a"(value) : "Nd"(port));
        return value;
    }
    }
}

void NativePortWrite(UINT16 port, HARDWARE_ACCESS_WIDTH width, UINT32 value)
{
    switch (width) {
    case HardwareWidth8:
        asm volatile("outb %0, %1" ::"a"(static_cast<UINT8>(value)), "Nd"(port));
        break;
    case HardwareWidth16:
        asm volatile("outw %0, %1" ::"a"(static_cast<UINT16>(value)), "Nd"(port));
        break;
    default:
        asm volatile("outl %0, %1" ::"a"(value), "Nd"(port));
        break;
    }
}

UINT64 NativeMsrRead(UINT32 msr)
{
    UINT32 low;
    UINT32 high;
    asm volatile("rdmsr" : "=a"(low), "=d"(high) : "c"(msr));
    return (static_cast<UINT64>(high) << 32) | low;
}

void NativeMsrWrite(UINT32 msr, UINT64 value)
{
    asm volatile("wrmsr" ::"c"(msr), "a"(static_cast<UINT32>(value)), "d"(static_cast<UINT32>(value >> 32)) : "memory");
}

CPUID_REGISTERS NativeCpuid(UINT32 leaf, UINT32 subleaf)
{
    CPUID_REGISTERS r;
    asm volatile("cpuid" : "=a"(r.Eax), "=b"(r.Ebx), "=c"(r.Ecx), "=d"(r.Edx) : "a"(leaf), "c"(subleaf));
    return r;
}

UINT64 NativeMmioRead(UINT64 address, HARDWARE_ACCESS_WIDTH width)
{
    switch (width) {
    case HardwareWidth8:
        return *reinterpret_cast<volatile UINT8*>(address);
    case HardwareWidth16:
        return *reinterpret_cast<volatile UINT16*>(address);
    case HardwareWidth32:
        return *reinterpret_cast<volatile UINT32*>(address);
    default:
        return *reinterpret_cast<volatile UINT64*>(address);
    }
}

void NativeMmioWrite(UINT64 address, HARDWARE_ACCESS_WIDTH width, UINT64 value)
{
    switch (width) {
    case HardwareWidth8:
        *reinterpret_cast<volatile UINT8*>(address) = static_cast<UINT8>(value);
        break;
    case HardwareWidth16:
        *reinterpret_cast<volatile UINT16*>(address) = static_cast<UINT16>(value);
        break;
    case HardwareWidth32:
        *reinterpret_cast<volatile UINT32*>(address) = static_cast<UINT32>(value);
        break;
    default:
        *reinterpret_cast<volatile UINT64*>(address) = value;
        break;
    }
}

UINT64 NativeReadTimeStampCounter()
{
    UINT32 low;
    UINT32 high;
    asm volatile("rdtsc" : "=a"(low), "=d"(high));
    return (static_cast<UINT64>(high) << 32) | low;
}
