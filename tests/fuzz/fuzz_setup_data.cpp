// Arbitrary bytes as the setup-data section: the check accepts them or refuses them, and reads
// only inside them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/setup_data/setup_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input, so that a read past it is seen.
    const std::vector<UINT8> bytes(data, data + size);
    (void)ValidateSetupData(bytes);
    return 0;
}
