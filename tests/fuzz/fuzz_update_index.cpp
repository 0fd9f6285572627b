#include "update/net/update_index.h"

// The update index as the server sends it: a body without a terminator.
extern "C" int LLVMFuzzerTestOneInput(const UINT8* data, size_t size)
{
    static UPDATE_INDEX index;
    AnalyzeIdx(std::span<const char>(reinterpret_cast<const char*>(data), size), index);
    return 0;
}
