// Arbitrary bytes as a stored user-defaults snapshot: the entries read stay inside it.
#include <cstddef>
#include <cstdint>

#include "engine/defaults/user_defaults.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const UINT8> snapshot(data, size);
    size_t total = 0;
    for (const SNAPSHOT_ENTRY& entry : ReadSnapshotEntries(snapshot)) {
        for (UINT8 byte : entry.Value) {
            total += byte; // every value byte is read, under the sanitizers
        }
    }
    return total == SIZE_MAX ? 1 : 0;
}
