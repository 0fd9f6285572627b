// The engine's allocator pair over the boot-services pool (EfiBootServicesData), and the free
// that clears its owner's pointer. Whoever holds a pointer from these owns the buffer.
#pragma once

#include "uefi.h"

void* AllocPool(UINTN size);
void* AllocZeroedPool(UINTN size);

// NULL address or NULL pointer: success and nothing called. Otherwise FreePool's status,
// and the pointer is cleared.
EFI_STATUS FreePoolAndClear(void** pointer);

template <typename T>
EFI_STATUS FreeAndClear(T** pointer)
{
    if (pointer == nullptr) {
        return EFI_SUCCESS;
    }
    void* raw = const_cast<void*>(static_cast<const void*>(*pointer));
    const EFI_STATUS status = FreePoolAndClear(&raw);
    *pointer = nullptr;
    return status;
}

// A new zeroed buffer of newSize holding the first min(oldSize, newSize) bytes of old; old is
// freed. When the allocation fails, old is kept and NULL is returned.
void* ReallocPool(void* old, UINTN oldSize, UINTN newSize);

// For password texts: the characters are zeroed (in a way the optimiser keeps) before the
// string is freed and the pointer cleared.
void WipeAndFreeString(CHAR16** text);

// Zeroes memory in a way the optimiser cannot drop.
void WipeMemory(void* buffer, UINTN size);

// 0 when equal, else the difference of the first unequal bytes as signed bytes (a - b).
INTN MemCompare(const void* a, const void* b, UINTN length);
