// What setup costs the machine's memory, on the simulated firmware with the reference board:
//   peak_pool_mib      the most pool and page memory held at once over a tour of every tab and
//                      the form or box behind each one's first row.
//   peak_stack_kib     the deepest the driver's stack went on that tour (the driver's own code,
//                      built optimised as for the machine).
//   pool_growth_bytes  what the pool holds more once the 50th visit to setup has ended than once
//                      the 2nd had; each visit takes the tour and leaves without saving.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tests/bench/front_end_host.h"
#include "uefi/protocols/hii.h"
#include "vendor/hardware_access.h"

namespace {

constexpr int kTabs = 12;
constexpr double kMib = 1024.0 * 1024.0;
constexpr double kKib = 1024.0;
constexpr int kBaselineVisit = 2;
constexpr int kLastVisit = 50;

// The stack below the entry is painted before setup starts; the lowest byte that no longer holds
// the paint is as deep as the stack went. The first page below the entry stays unpainted: the
// painting function's own frame lives there.
constexpr size_t kPaintedBytes = 1024 * 1024;
constexpr size_t kPaintGap = 4096;
constexpr unsigned char kPaint = 0xA5;

[[gnu::noinline]] void PaintStackBelow(unsigned char* entry)
{
    std::memset(entry - kPaintGap - kPaintedBytes, kPaint, kPaintedBytes);
}

size_t StackDepthBelow(const unsigned char* entry)
{
    const unsigned char* lowest = entry - kPaintGap - kPaintedBytes;
    while (lowest < entry - kPaintGap && *lowest == kPaint) {
        ++lowest;
    }
    return size_t(entry - lowest);
}

// Every tab in turn, and on each the form or box behind its first row, closed again. Where that
// row opens nothing, the Esc asks to leave setup, and a second Esc answers Cancel.
void Tour(bench::CFrontEndHost& host)
{
    for (int tab = 0; tab < kTabs; ++tab) {
        host.Press(SCAN_RIGHT);
        host.Press(CharKey(u'\r'));
        host.Press(SCAN_ESC);
        if (bench::CFrontEndHost::Asks()) {
            host.Press(SCAN_ESC);
        }
    }
}

} // namespace

// On the host the product's C++ objects come from the host heap, where on the machine they come
// from the pool: they are counted here and added to what the firmware's pool holds.
namespace {
struct HEAP_COUNT {
    size_t Live = 0;
    size_t Peak = 0;
} gHeap;
// Each block starts with its size and whether it was counted.
struct BLOCK_HEADER {
    size_t Size;
    size_t Counted;
};
constexpr size_t kHeader = 16;
static_assert(sizeof(BLOCK_HEADER) == kHeader);
thread_local bool tInFirmwareRecords = false;
// Once the driver is loaded, the main thread only plays the user (scenarios, keys): the driver runs
// on the scenario's thread.
thread_local bool tUserThread = false;

struct FIRMWARE_RECORDS_SCOPE {
    FIRMWARE_RECORDS_SCOPE() : Outer(tInFirmwareRecords) { tInFirmwareRecords = true; }
    ~FIRMWARE_RECORDS_SCOPE() { tInFirmwareRecords = Outer; }
    bool Outer;
};

// A firmware service whose own records are not counted: the original is kept per slot.
template <auto SLOT, class TABLE, class RESULT, class... ARGS>
struct UNCOUNTED_SERVICE {
    static inline RESULT(EFIAPI* Original)(ARGS...) = nullptr;
    static RESULT EFIAPI Call(ARGS... args)
    {
        FIRMWARE_RECORDS_SCOPE scope;
        return Original(args...);
    }
};

template <auto SLOT, class TABLE, class RESULT, class... ARGS>
void MakeUncounted(TABLE& table, RESULT (EFIAPI* TABLE::*)(ARGS...))
{
    using SERVICE = UNCOUNTED_SERVICE<SLOT, TABLE, RESULT, ARGS...>;
    SERVICE::Original = table.*SLOT;
    table.*SLOT = SERVICE::Call;
}

template <auto SLOT, class TABLE>
void MakeUncounted(TABLE& table)
{
    MakeUncounted<SLOT>(table, SLOT);
}

template <class PROTOCOL>
PROTOCOL* Locate(const EFI_GUID& guid)
{
    void* interface = nullptr;
    return EFI_ERROR(gBS->LocateProtocol(&guid, nullptr, &interface)) ? nullptr : static_cast<PROTOCOL*>(interface);
}

// The simulator keeps what a machine would not, or not in the same form: the contents of freed
// blocks, every handle ever made, every variable write, the debug console's lines, and each string
// package rebuilt whole at each change. The services that keep them are not counted; that the
// driver's strings do not grow is the system tests' to check.
bool LeaveFirmwareRecordsUncounted()
{
    auto* strings = Locate<EFI_HII_STRING_PROTOCOL>(EFI_HII_STRING_PROTOCOL_GUID);
    auto* hardware = Locate<VENDOR_HARDWARE_ACCESS_PROTOCOL>(VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID);
    if (strings == nullptr || hardware == nullptr) {
        return false;
    }
    MakeUncounted<&EFI_BOOT_SERVICES::AllocatePool>(*gBS);
    MakeUncounted<&EFI_BOOT_SERVICES::FreePool>(*gBS);
    MakeUncounted<&EFI_BOOT_SERVICES::InstallProtocolInterface>(*gBS);
    MakeUncounted<&EFI_BOOT_SERVICES::UninstallProtocolInterface>(*gBS);
    MakeUncounted<&EFI_RUNTIME_SERVICES::SetVariable>(*gRT);
    MakeUncounted<&EFI_HII_STRING_PROTOCOL::NewString>(*strings);
    MakeUncounted<&EFI_HII_STRING_PROTOCOL::SetString>(*strings);
    MakeUncounted<&VENDOR_HARDWARE_ACCESS_PROTOCOL::PortWrite>(*hardware);
    return true;
}
} // namespace

void* operator new(size_t size)
{
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    const BLOCK_HEADER header{size, tInFirmwareRecords || tUserThread ? 0U : 1U};
    std::memcpy(block, &header, sizeof(header));
    if (header.Counted != 0) {
        gHeap.Live += size;
        gHeap.Peak = std::max(gHeap.Peak, gHeap.Live);
    }
    return block + kHeader;
}
void* operator new[](size_t size)
{
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}
void operator delete(void* p) noexcept
{
    if (p != nullptr) {
        auto* block = static_cast<unsigned char*>(p) - kHeader;
        BLOCK_HEADER header{};
        std::memcpy(&header, block, sizeof(header));
        if (header.Counted != 0) {
            gHeap.Live -= header.Size;
        }
        std::free(block);
    }
}
void operator delete[](void* p) noexcept
{
    operator delete(p);
}
void operator delete(void* p, size_t) noexcept
{
    operator delete(p);
}
void operator delete[](void* p, size_t) noexcept
{
    operator delete(p);
}

size_t HeldBytes(bench::CFrontEndHost& host)
{
    return host.Firmware().Memory().LiveBytes() + gHeap.Live;
}

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::CFrontEndHost host;
    if (!host.Start()) {
        return 1;
    }
    if (!LeaveFirmwareRecordsUncounted()) {
        std::fprintf(stderr, "bench: no string or hardware-access protocol\n");
        return 1;
    }
    tUserThread = true;
    CMemoryService& pool = host.Firmware().Memory();
    pool.ResetPeak();
    const size_t poolBefore = pool.LiveBytes();
    const size_t heapBefore = gHeap.Live;
    gHeap.Peak = gHeap.Live;
    size_t stackDepth = 0;
    const bool entered = host.Enter([&stackDepth] {
        auto* entry = static_cast<unsigned char*>(__builtin_frame_address(0));
        PaintStackBelow(entry);
        (void)EnterGraphicalSetup();
        stackDepth = StackDepthBelow(entry);
    });
    if (!entered) {
        return 1;
    }
    Tour(host);
    // Each peak on its own: their sum is at least the peak of the two together.
    const size_t peak = (pool.PeakBytes() - poolBefore) + (gHeap.Peak - heapBefore);
    std::printf("peak_pool_mib %.2f\n", double(peak) / kMib);
    if (!host.Leave()) {
        std::fprintf(stderr, "bench: setup was not left\n");
        return 1;
    }
    std::printf("peak_stack_kib %.1f\n", double(stackDepth) / kKib);

    size_t baseline = 0;
    for (int visit = 2; visit <= kLastVisit; ++visit) {
        if (!host.Enter()) {
            return 1;
        }
        Tour(host);
        if (!host.Leave()) {
            std::fprintf(stderr, "bench: visit %d was not left\n", visit);
            return 1;
        }
        if (visit == kBaselineVisit) {
            baseline = HeldBytes(host);
        }
    }
    std::printf("pool_growth_bytes %lld\n", static_cast<long long>(HeldBytes(host)) - static_cast<long long>(baseline));
    return 0;
}
