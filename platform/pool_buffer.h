// Owning pointer to boot-services pool memory: the buffer is freed when the owner goes out
// of scope. Firmware-allocated results (ReadSection, LocateHandleBuffer, ExportConfig...) are
// adopted with Adopt() through the address that the call fills.
#pragma once

#include <cstddef>

#include "efi_globals.h"

template <typename T>
class CPoolBuffer {
public:
    CPoolBuffer() = default;
    explicit CPoolBuffer(T* pointer) : mPointer(pointer) {}
    CPoolBuffer(const CPoolBuffer&) = delete;
    CPoolBuffer& operator=(const CPoolBuffer&) = delete;
    CPoolBuffer(CPoolBuffer&& other) noexcept : mPointer(other.Release()) {}
    CPoolBuffer& operator=(CPoolBuffer&& other) noexcept
    {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    ~CPoolBuffer() { Reset(); }

    // Allocates count elements from the pool, zeroed; false when the pool is exhausted.
    [[nodiscard]] bool AllocateZeroed(size_t count)
    {
        Reset();
        void* buffer = nullptr;
        const size_t bytes = count * sizeof(T);
        if (bytes / sizeof(T) != count || EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, bytes, &buffer))) {
            return false;
        }
        gBS->SetMem(buffer, bytes, 0);
        mPointer = static_cast<T*>(buffer);
        return true;
    }

    T* Get() const { return mPointer; }
    T* operator->() const { return mPointer; }
    T& operator[](size_t index) const { return mPointer[index]; }
    explicit operator bool() const { return mPointer != nullptr; }

    // For calls that return a pool buffer through a void** or T** out parameter.
    void** AdoptVoid()
    {
        Reset();
        return reinterpret_cast<void**>(&mPointer);
    }
    T** Adopt()
    {
        Reset();
        return &mPointer;
    }

    T* Release()
    {
        T* pointer = mPointer;
        mPointer = nullptr;
        return pointer;
    }

    void Reset(T* pointer = nullptr)
    {
        if (mPointer != nullptr && mPointer != pointer) {
            (void)gBS->FreePool(const_cast<void*>(static_cast<const void*>(mPointer))); // nothing to do on failure
        }
        mPointer = pointer;
    }

private:
    T* mPointer = nullptr;
};
