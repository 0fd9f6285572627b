#include "update/net/zip_archive.h"

// The downloaded archive: its local header, its raw DEFLATE data and its entry name.
extern "C" int LLVMFuzzerTestOneInput(const UINT8* data, size_t size)
{
    ZIP_ENTRY entry{};
    if (FindFirstZipEntry(std::span<const UINT8>(data, size), entry) != ZIP_RESULT::Ok) {
        return 0;
    }
    (void)CapsuleFileName(entry.Name);
    // Keep the output small so that the fuzzer spends its time in the stream, not in memset.
    if (entry.Header.UncompressedSize > (1u << 20)) {
        return 0;
    }
    std::unique_ptr<UINT8[]> output;
    UINT64 outputSize = 0;
    (void)InflateZipEntry(entry, output, outputSize);
    return 0;
}
