// The library test's driver: runs the library workload once, logs its checksums, then repeats
// it for some seconds with the timer running, checking each round against the first and that
// interrupts were on between the calls.
#include "debug_console.h"
#include "efi_globals.h"
#include "image_main.h"
#include "runtime/cpu.h"
#include "tests/qemu/library_checksums.h"
#include "tests/qemu/library_workload.h"

namespace {

constexpr UINT64 REPEAT_TIME_100NS = 5 * 10000000ULL;

} // namespace

EFI_STATUS ImageMain(EFI_HANDLE, EFI_SYSTEM_TABLE*)
{
    const LIBRARY_INPUTS inputs = EmbeddedLibraryInputs();
    LIBRARY_CHECKSUMS first{};
    if (!RunLibraryWorkload(inputs, &first)) {
        DebugConsoleLine("library probe: a library refused its input");
        return EFI_SUCCESS;
    }
    WriteLibraryChecksums(first, [](std::string_view prefix, UINT32 value) { DebugConsoleLineHex(prefix, value); });

    EFI_EVENT timer = nullptr;
    if (EFI_ERROR(gBS->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer)) ||
        EFI_ERROR(gBS->SetTimer(timer, TimerRelative, REPEAT_TIME_100NS))) {
        DebugConsoleLine("library probe: no timer");
        return EFI_SUCCESS;
    }
    UINT64 rounds = 0;
    UINT64 mismatches = 0;
    UINT64 roundsWithInterruptsOff = 0;
    while (gBS->CheckEvent(timer) == EFI_NOT_READY) {
        LIBRARY_CHECKSUMS again{};
        if (!RunLibraryWorkload(inputs, &again) || !(again == first)) {
            ++mismatches;
        }
        if ((CpuReadFlags() & CPU_FLAGS_INTERRUPT_ENABLE) == 0) {
            ++roundsWithInterruptsOff;
        }
        ++rounds;
    }
    static_cast<void>(gBS->CloseEvent(timer));
    DebugConsoleLineHex("library probe: rounds ", rounds);
    DebugConsoleLineHex("library probe: mismatches ", mismatches);
    DebugConsoleLineHex("library probe: rounds with interrupts off ", roundsWithInterruptsOff);
    return EFI_SUCCESS;
}
