// A small hash index from 64-bit keys to 32-bit values, several values to a key, in insertion
// order. The tables index questions, rules and per-question values with it: lookups stay
// constant-time as forms grow, without the library's node containers.
#pragma once

#include <vector>

#include "uefi/base.h"

class CKeyIndex {
public:
    static constexpr UINT32 NONE = UINT32(-1);

    void Insert(UINT64 key, UINT32 value);
    // The value inserted first under key, or NONE.
    UINT32 FindFirst(UINT64 key) const;
    // Calls visit(value) for every value of key, first inserted first; visit returns false to stop.
    template <typename VISIT>
    void ForEach(UINT64 key, VISIT visit) const
    {
        if (mBuckets.empty()) {
            return;
        }
        std::vector<UINT32> found;
        for (UINT32 at = mBuckets[Bucket(key)]; at != NONE; at = mEntries[at].Next) {
            if (mEntries[at].Key == key) {
                found.push_back(at);
            }
        }
        for (size_t i = found.size(); i-- > 0;) {
            if (!visit(mEntries[found[i]].Value)) {
                return;
            }
        }
    }
    size_t Size() const { return mEntries.size(); }

private:
    struct ENTRY {
        UINT64 Key;
        UINT32 Value;
        UINT32 Next;
    };

    size_t Bucket(UINT64 key) const
    {
        key ^= key >> 33;
        key *= 0xFF51AFD7ED558CCDull;
        key ^= key >> 33;
        return size_t(key) & (mBuckets.size() - 1);
    }
    void Grow();

    std::vector<ENTRY> mEntries;
    std::vector<UINT32> mBuckets;
};
