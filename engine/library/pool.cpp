#include "engine/library/pool.h"

#include <cstring>

#include "efi_globals.h"

void* AllocPool(UINTN size)
{
    void* buffer = nullptr;
    if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, size, &buffer))) {
        return nullptr;
    }
    return buffer;
}

void* AllocZeroedPool(UINTN size)
{
    void* buffer = AllocPool(size);
    if (buffer != nullptr) {
        gBS->SetMem(buffer, size, 0);
    }
    return buffer;
}

EFI_STATUS FreePoolAndClear(void** pointer)
{
    if (pointer == nullptr || *pointer == nullptr) {
        return EFI_SUCCESS;
    }
    const EFI_STATUS status = gBS->FreePool(*pointer);
    *pointer = nullptr;
    return status;
}

void* ReallocPool(void* old, UINTN oldSize, UINTN newSize)
{
    void* buffer = AllocZeroedPool(newSize);
    if (buffer == nullptr) {
        return nullptr;
    }
    if (old != nullptr) {
        std::memcpy(buffer, old, oldSize < newSize ? oldSize : newSize);
        (void)FreePoolAndClear(&old); // the new buffer replaces it either way
    }
    return buffer;
}

void WipeMemory(void* buffer, UINTN size)
{
    volatile UINT8* bytes = static_cast<volatile UINT8*>(buffer);
    for (UINTN i = 0; i < size; ++i) {
        bytes[i] = 0;
    }
}

void WipeAndFreeString(CHAR16** text)
{
    if (text == nullptr || *text == nullptr) {
        return;
    }
    UINTN length = 0;
    while ((*text)[length] != 0) {
        ++length;
    }
    WipeMemory(*text, length * sizeof(CHAR16));
    (void)FreeAndClear(text); // a password copy is gone from memory even if the free fails
}

INTN MemCompare(const void* a, const void* b, UINTN length)
{
    const auto* left = static_cast<const UINT8*>(a);
    const auto* right = static_cast<const UINT8*>(b);
    for (UINTN i = 0; i < length; ++i) {
        if (left[i] != right[i]) {
            return INTN(INT8(left[i])) - INTN(INT8(right[i]));
        }
    }
    return 0;
}
