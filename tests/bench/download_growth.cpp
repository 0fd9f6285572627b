// download_growth_16x: the time for the HTTP client to take in a reply with a 16 MiB body,
// in 4096-byte receive segments as the TCP stack hands them over, over the same for 1 MiB.
// The body is stored in one buffer of its declared length, so the ratio stays near 16. A real
// body arrives from the network card, not from the processor's caches: each run starts with the
// caches flushed, so that the small body is not measured from cache alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "update/net/http_message.h"

namespace {

constexpr size_t kSegmentBytes = 4096;
constexpr size_t kMiB = 1 << 20;
constexpr int kRepeats = 15;

// Writes over a buffer larger than the caches.
void FlushCaches(std::vector<UINT8>& scratch)
{
    for (size_t i = 0; i < scratch.size(); i += 64) {
        scratch[i] = UINT8(scratch[i] + 1);
    }
}

double SecondsToReceive(size_t bodyBytes, const std::vector<UINT8>& segment)
{
    static std::vector<UINT8> scratch(64 * kMiB);
    const std::string header = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bodyBytes) + "\r\n\r\n";
    double best = 1e9;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
        FlushCaches(scratch);
        const auto start = std::chrono::steady_clock::now();
        CHttpResponseReader reader(64 * kMiB);
        HTTP_READ_RESULT result = reader.Feed({reinterpret_cast<const UINT8*>(header.data()), header.size()});
        for (size_t received = 0; received < bodyBytes && result == HTTP_READ_RESULT::NeedMore;
             received += segment.size()) {
            result = reader.Feed(segment);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (result != HTTP_READ_RESULT::Complete || reader.Received() != bodyBytes) {
            std::fprintf(stderr, "download_growth: the body was not received whole\n");
            return -1;
        }
        best = std::min(best, seconds);
    }
    return best;
}

} // namespace

int main()
{
    const std::vector<UINT8> segment(kSegmentBytes, 0x5A);
    const double small = SecondsToReceive(kMiB, segment);
    const double large = SecondsToReceive(16 * kMiB, segment);
    if (small <= 0 || large <= 0) {
        return 1;
    }
    std::printf("download_growth_16x %.2f\n", large / small);
    return 0;
}
