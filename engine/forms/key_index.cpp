#include "engine/forms/key_index.h"

namespace {

constexpr size_t kFirstBuckets = 64;

} // namespace

void CKeyIndex::Grow()
{
    const size_t count = mBuckets.empty() ? kFirstBuckets : mBuckets.size() * 2;
    mBuckets.assign(count, NONE);
    // Chains are rebuilt in insertion order, newest at the head, as Insert keeps them.
    for (UINT32 i = 0; i < mEntries.size(); ++i) {
        const size_t bucket = Bucket(mEntries[i].Key);
        mEntries[i].Next = mBuckets[bucket];
        mBuckets[bucket] = i;
    }
}

void CKeyIndex::Insert(UINT64 key, UINT32 value)
{
    if (mEntries.size() + 1 > mBuckets.size()) {
        mEntries.push_back({key, value, NONE});
        Grow();
        return;
    }
    const size_t bucket = Bucket(key);
    mEntries.push_back({key, value, mBuckets[bucket]});
    mBuckets[bucket] = UINT32(mEntries.size() - 1);
}

UINT32 CKeyIndex::FindFirst(UINT64 key) const
{
    UINT32 first = NONE;
    ForEach(key, [&first](UINT32 value) {
        first = value;
        return false;
    });
    return first;
}
