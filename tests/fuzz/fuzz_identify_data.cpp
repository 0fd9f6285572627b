#include <cstdlib>
#include <cstring>

#include "board/storage/storage_ports.h"

// A drive's IDENTIFY data: whatever it holds, the model ends within its field without
// trailing blanks, and short data is refused.
extern "C" int LLVMFuzzerTestOneInput(const UINT8* data, size_t size)
{
    IDENTIFY_SUMMARY summary{};
    const bool parsed = ParseIdentifyData({data, size}, &summary);
    if (parsed != (size >= 512)) {
        std::abort();
    }
    if (!parsed) {
        return 0;
    }
    const size_t length = strnlen(summary.Model, sizeof(summary.Model));
    if (length > IDENTIFY_MODEL_CHARS || (length > 0 && summary.Model[length - 1] == ' ')) {
        std::abort();
    }
    return 0;
}
