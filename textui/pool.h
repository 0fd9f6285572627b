// Pool memory for the text layer: arrays with a checked size, and a buffer for secrets that is
// wiped before it is freed, so no password stays behind in freed pool.
#pragma once

#include "engine/library/pool.h"
#include "platform/pool_buffer.h"

#include <new>
#include <utility>

// A zeroed array of count elements; NULL when the size overflows or the pool is exhausted.
template <typename T>
T* AllocateArray(UINTN count)
{
    if (count == 0 || count > ~UINTN(0) / sizeof(T)) {
        return nullptr;
    }
    return static_cast<T*>(AllocZeroedPool(count * sizeof(T)));
}

// An object in pool memory, NULL when the pool is exhausted; freed with DeleteFromPool.
template <typename T>
T* NewInPool()
{
    void* memory = AllocZeroedPool(sizeof(T));
    return memory ? new (memory) T : nullptr;
}

// NULL-safe free of a buffer that the caller owns.
void FreeTextPool(void* buffer);
// Wipes size bytes, then frees.
void FreeSecret(void* buffer, UINTN size);

template <typename T>
void DeleteFromPool(T* object)
{
    if (object) {
        object->~T();
        FreeTextPool(object);
    }
}

// Owns a pool array that holds a secret: wiped on every path before it is freed.
template <typename T>
class CSecretBuffer {
public:
    CSecretBuffer() = default;
    explicit CSecretBuffer(UINTN count) : mData(AllocateArray<T>(count)), mCount(mData ? count : 0) {}
    CSecretBuffer(const CSecretBuffer&) = delete;
    CSecretBuffer& operator=(const CSecretBuffer&) = delete;
    ~CSecretBuffer() { Reset(); }

    T* Get() const { return mData; }
    UINTN Count() const { return mCount; }
    UINTN Bytes() const { return mCount * sizeof(T); }
    explicit operator bool() const { return mData != nullptr; }
    T& operator[](UINTN i) const { return mData[i]; }
    void Wipe() { WipeMemory(mData, Bytes()); }
    void Reset()
    {
        FreeSecret(mData, Bytes());
        mData = nullptr;
        mCount = 0;
    }

private:
    T* mData = nullptr;
    UINTN mCount = 0;
};
