#include "update/net/http_message.h"

// An HTTP reply cut into segments at the positions that its first bytes choose.
extern "C" int LLVMFuzzerTestOneInput(const UINT8* data, size_t size)
{
    constexpr UINT64 BODY_CAP = 1 << 20;
    if (size < 2) {
        return 0;
    }
    const size_t segment = 1 + (size_t(data[0]) << 4 | data[1]);
    std::span<const UINT8> rest(data + 2, size - 2);
    CHttpResponseReader reader(BODY_CAP);
    while (!rest.empty()) {
        const size_t take = rest.size() < segment ? rest.size() : segment;
        if (reader.Feed(rest.first(take)) != HTTP_READ_RESULT::NeedMore) {
            break;
        }
        rest = rest.subspan(take);
    }
    (void)reader.Close();
    return 0;
}
