// The few processor controls that the runtime itself needs: the interrupt flag and the FS base.
// These are this image's own processor state, not the machine's, so they bypass the
// hardware-access protocol.
#pragma once

#include "uefi/base.h"

constexpr UINT64 CPU_FLAGS_INTERRUPT_ENABLE = 1ULL << 9;
constexpr UINT32 MSR_FS_BASE = 0xC0000100;

inline UINT64 CpuReadFlags()
{
    UINT64 flags;
    asm volatile("pushfq; popq %0" : "=r"(flags)::"memory");
    return flags;
}

inline void CpuDisableInterrupts()
{
    asm volatile("cli" ::: "memory");
}
inline void CpuEnableInterrupts()
{
    asm volatile("sti" ::: "memory");
}

// Puts the interrupt flag back as it was in `flags`.
inline void CpuRestoreInterrupts(UINT64 flags)
{
    if ((flags & CPU_FLAGS_INTERRUPT_ENABLE) != 0) {
        CpuEnableInterrupts();
    } else {
        CpuDisableInterrupts();
    }
}

inline UINT64 CpuReadMsr(UINT32 msr)
{
    UINT32 low;
    UINT32 high;
    asm volatile("rdmsr" : "=a"(low), "=d"(high) : "c"(msr));
    return (static_cast<UINT64>(high) << 32) | low;
}

inline void CpuWriteMsr(UINT32 msr, UINT64 value)
{
    asm volatile("wrmsr" ::"c"(msr), "a"(static_cast<UINT32>(value)), "d"(static_cast<UINT32>(value >> 32)) : "memory");
}

// The block that %fs points at during library calls: laid out where code built for the
// operating system expects its thread control block (self pointer at 0 and 0x10, the stack
// canary at 0x28).
struct RUNTIME_THREAD_BLOCK {
    RUNTIME_THREAD_BLOCK* Self;
    UINT64 Reserved1;
    RUNTIME_THREAD_BLOCK* SelfAgain;
    UINT64 Reserved2[2];
    UINT64 StackCanary;
    UINT64 PointerGuard;
    UINT64 Reserved3[9];
};
static_assert(offsetof(RUNTIME_THREAD_BLOCK, StackCanary) == 0x28);

extern RUNTIME_THREAD_BLOCK gRuntimeThreadBlock;

// Stops the machine with a line on the debug console. For calls that must never happen here
// (files, mmap, exceptions) and for a failed allocation that cannot be reported.
[[noreturn]] void RuntimeTrap(const char* reason);
