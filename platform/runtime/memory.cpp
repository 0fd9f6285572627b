// malloc and operator new over the firmware's pool. The pool gives 8-byte alignment, so each
// block carries a small header in front of the aligned address: where the pool block starts
// and how large the caller asked it to be (for realloc).
//
// AllocatePool and FreePool raise and restore the TPL, and the restore turns interrupts on.
// Inside a library call (platform/library_call_guard.h) they must stay off, so both put the
// interrupt flag back as they found it.
#include "efi_globals.h"
#include "runtime/cpu.h"

#include <cstddef>
#include <cstring>
#include <new>

// The tag object of the nothrow forms; the C++ runtime that would define it is not linked.
namespace std {
const nothrow_t nothrow{};
} // namespace std

namespace {

struct POOL_BLOCK_HEADER {
    void* PoolBlock;
    size_t Size;
};
static_assert(sizeof(POOL_BLOCK_HEADER) == 16);

constexpr size_t DEFAULT_ALIGNMENT = 16;
// Larger requests are refused outright: the machine has far less memory, and the check keeps
// the size arithmetic below from overflowing.
constexpr size_t MAX_ALLOCATION = size_t{1} << 32;

POOL_BLOCK_HEADER* HeaderOf(void* pointer)
{
    return static_cast<POOL_BLOCK_HEADER*>(pointer) - 1;
}

void* AllocateAligned(size_t size, size_t alignment)
{
    if (gBS == nullptr || size > MAX_ALLOCATION || alignment > MAX_ALLOCATION || (alignment & (alignment - 1)) != 0) {
        return nullptr;
    }
    if (alignment < DEFAULT_ALIGNMENT) {
        alignment = DEFAULT_ALIGNMENT;
    }
    const UINT64 flags = CpuReadFlags();
    void* block = nullptr;
    const EFI_STATUS status =
        gBS->AllocatePool(EfiBootServicesData, size + sizeof(POOL_BLOCK_HEADER) + alignment, &block);
    CpuRestoreInterrupts(flags);
    if (EFI_ERROR(status) || block == nullptr) {
        return nullptr;
    }
    const UINTN first = reinterpret_cast<UINTN>(block) + sizeof(POOL_BLOCK_HEADER);
    void* aligned = reinterpret_cast<void*>((first + alignment - 1) & ~(UINTN{alignment} - 1));
    *HeaderOf(aligned) = POOL_BLOCK_HEADER{block, size};
    return aligned;
}

void FreeBlock(void* pointer)
{
    if (pointer == nullptr) {
        return;
    }
    const UINT64 flags = CpuReadFlags();
    static_cast<void>(gBS->FreePool(HeaderOf(pointer)->PoolBlock)); // nothing to report to free()
    CpuRestoreInterrupts(flags);
}

void* AllocateOrTrap(size_t size, size_t alignment)
{
    void* pointer = AllocateAligned(size, alignment);
    if (pointer == nullptr) {
        RuntimeTrap("out of memory in operator new");
    }
    return pointer;
}

} // namespace

extern "C" {

void* malloc(size_t size) noexcept
{
    return AllocateAligned(size, DEFAULT_ALIGNMENT);
}

void free(void* pointer) noexcept
{
    FreeBlock(pointer);
}

void* calloc(size_t count, size_t size) noexcept
{
    size_t total;
    if (__builtin_mul_overflow(count, size, &total)) {
        return nullptr;
    }
    void* pointer = malloc(total);
    if (pointer != nullptr) {
        memset(pointer, 0, total);
    }
    return pointer;
}

void* realloc(void* pointer, size_t size) noexcept
{
    if (pointer == nullptr) {
        return malloc(size);
    }
    if (size == 0) {
        free(pointer);
        return nullptr;
    }
    void* moved = malloc(size);
    if (moved == nullptr) {
        return nullptr; // the old block stays valid, as the caller expects
    }
    const size_t old = HeaderOf(pointer)->Size;
    memcpy(moved, pointer, old < size ? old : size);
    free(pointer);
    return moved;
}

void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    return AllocateAligned(size, alignment);
}

int posix_memalign(void** result, size_t alignment, size_t size) noexcept
{
    constexpr int NO_MEMORY = 12;
    *result = AllocateAligned(size, alignment);
    return *result == nullptr ? NO_MEMORY : 0;
}

} // extern "C"

// No exceptions: a failed new stops the machine with a line on the debug console. Code that
// allocates a size from outside uses the nothrow forms (or malloc) and checks the result.
void* operator new(size_t size)
{
    return AllocateOrTrap(size, DEFAULT_ALIGNMENT);
}
void* operator new[](size_t size)
{
    return AllocateOrTrap(size, DEFAULT_ALIGNMENT);
}
void* operator new(size_t size, std::align_val_t alignment)
{
    return AllocateOrTrap(size, size_t(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    return AllocateOrTrap(size, size_t(alignment));
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, DEFAULT_ALIGNMENT);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, DEFAULT_ALIGNMENT);
}
void operator delete(void* pointer) noexcept
{
    FreeBlock(pointer);
}
void operator delete[](void* pointer) noexcept
{
    FreeBlock(pointer);
}
void operator delete(void* pointer, size_t) noexcept
{
    FreeBlock(pointer);
}
void operator delete[](void* pointer, size_t) noexcept
{
    FreeBlock(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept
{
    FreeBlock(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept
{
    FreeBlock(pointer);
}
void operator delete(void* pointer, size_t, std::align_val_t) noexcept
{
    FreeBlock(pointer);
}
void operator delete[](void* pointer, size_t, std::align_val_t) noexcept
{
    FreeBlock(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    FreeBlock(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    FreeBlock(pointer);
}
