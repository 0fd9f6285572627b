// Prints the library workload's checksums on the host, in the lines the firmware probe logs.
#include "tests/qemu/library_checksums.h"

#include <cstdio>

int main()
{
    LIBRARY_CHECKSUMS checksums{};
    if (!RunLibraryWorkload(EmbeddedLibraryInputs(), &checksums)) {
        std::fprintf(stderr, "a library refused its input\n");
        return 1;
    }
    WriteLibraryChecksums(checksums, [](std::string_view prefix, UINT32 value) {
        std::printf("%.*s%016llx\n", static_cast<int>(prefix.size()), prefix.data(),
                    static_cast<unsigned long long>(value));
    });
    return 0;
}
