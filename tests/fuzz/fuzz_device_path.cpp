// Arbitrary bytes as a device path (as a load option carries one): the walk ends inside them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/library/device_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<UINT8> bytes(data, data + size);
    const UINTN nodes = DevicePathNodesSize(bytes);
    if (nodes > bytes.size()) {
        __builtin_trap();
    }
    return 0;
}
