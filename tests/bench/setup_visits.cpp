// What setup costs the machine's memory, on the simulated firmware with the reference board:
//   peak_pool_mib      the most pool and page memory held at once over a tour of every tab and
//                      the form or box behind each one's first row.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tests/bench/front_end_host.h"

namespace {

constexpr int kTabs = 12;
constexpr double kMib = 1024.0 * 1024.0;

// Every tab in turn, and on each the form or box behind its first row, closed again.
void Tour(bench::CFrontEndHost& host)
{
    for (int tab = 0; tab < kTabs; ++tab) {
        host.Press(SCAN_RIGHT);
        host.Press(static_cast<CHAR16>(u'\r'));
        host.Press(SCAN_ESC);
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
constexpr size_t kHeader = 16;
} // namespace

void* operator new(size_t size)
{
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(block, &size, sizeof(size));
    gHeap.Live += size;
    gHeap.Peak = std::max(gHeap.Peak, gHeap.Live);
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
        size_t size = 0;
        std::memcpy(&size, block, sizeof(size));
        gHeap.Live -= size;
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

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::CFrontEndHost host;
    if (!host.Start()) {
        return 1;
    }
    CMemoryService& pool = host.Firmware().Memory();
    pool.ResetPeak();
    const size_t poolBefore = pool.LiveBytes();
    const size_t heapBefore = gHeap.Live;
    gHeap.Peak = gHeap.Live;
    if (!host.Enter()) {
        return 1;
    }
    Tour(host);
    // Each peak on its own: their sum is at least the peak of the two together.
    const size_t peak = (pool.PeakBytes() - poolBefore) + (gHeap.Peak - heapBefore);
    std::printf("peak_pool_mib %.2f\n", double(peak) / kMib);
    return 0;
}
