// The entry point of every UEFI image of ours (the linker's -e). It runs before any
// constructor, so it touches nothing but the firmware's tables and our own block.
#include "efi_globals.h"
#include "image_main.h"
#include "library_call_guard.h"
#include "runtime/cpu.h"

using INIT_FUNCTION = void (*)();

// Laid out by the linker around .preinit_array and .init_array.
extern "C" INIT_FUNCTION __preinit_array_start[] __attribute__((visibility("hidden")));
extern "C" INIT_FUNCTION __preinit_array_end[] __attribute__((visibility("hidden")));
extern "C" INIT_FUNCTION __init_array_start[] __attribute__((visibility("hidden")));
extern "C" INIT_FUNCTION __init_array_end[] __attribute__((visibility("hidden")));

RUNTIME_THREAD_BLOCK gRuntimeThreadBlock;

namespace {

// Any value other than zero catches a linear overrun; the time stamp makes it differ per boot.
constexpr UINT64 CANARY_SEED = 0x5eed0fca4a12b00bULL;
constexpr UINT64 CANARY_LOW_BYTE_MASK = ~0xFFULL; // a zero first byte stops string overruns

void InitializeThreadBlock()
{
    UINT32 low;
    UINT32 high;
    asm volatile("rdtsc" : "=a"(low), "=d"(high));
    const UINT64 stamp = (static_cast<UINT64>(high) << 32) | low;
    gRuntimeThreadBlock.Self = &gRuntimeThreadBlock;
    gRuntimeThreadBlock.SelfAgain = &gRuntimeThreadBlock;
    gRuntimeThreadBlock.StackCanary = (CANARY_SEED ^ (stamp * 0x9E3779B97F4A7C15ULL)) & CANARY_LOW_BYTE_MASK;
    gRuntimeThreadBlock.PointerGuard = CANARY_SEED;
}

// The libraries' own constructors (AGG fills tables with pow) are library code too.
void RunConstructors()
{
    CLibraryCallGuard guard;
    for (INIT_FUNCTION* f = __preinit_array_start; f != __preinit_array_end; ++f) {
        (*f)();
    }
    for (INIT_FUNCTION* f = __init_array_start; f != __init_array_end; ++f) {
        (*f)();
    }
}

} // namespace

extern "C" EFI_STATUS EFIAPI VexaImageEntry(EFI_HANDLE imageHandle, EFI_SYSTEM_TABLE* systemTable)
{
    gImageHandle = imageHandle;
    gST = systemTable;
    gBS = systemTable->BootServices;
    gRT = systemTable->RuntimeServices;
    InitializeThreadBlock();
    RunConstructors();
    return ImageMain(imageHandle, systemTable);
}
