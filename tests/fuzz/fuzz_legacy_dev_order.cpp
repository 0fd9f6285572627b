#include "post/boot/legacy_groups.h"

extern "C" int LLVMFuzzerTestOneInput(const UINT8* data, size_t size)
{
    const std::span<const UINT8> value(data, size);
    if (size == 0) {
        return 0;
    }
    // The first byte chooses the BBS table size and a group offset to probe.
    const size_t bbsCount = data[0];
    (void)ReadLegacyGroups(value.subspan(1), bbsCount);
    (void)ReadLegacyGroupAt(value.subspan(1), bbsCount, bbsCount);
    return 0;
}
