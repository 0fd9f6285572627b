#include "tests/qemu/library_workload.h"

extern "C" {
extern const UINT8 gLibraryTestFont[];
extern const UINT8 gLibraryTestFontEnd[];
extern const UINT8 gLibraryTestPng[];
extern const UINT8 gLibraryTestPngEnd[];
}

LIBRARY_INPUTS EmbeddedLibraryInputs()
{
    return {{gLibraryTestFont, static_cast<size_t>(gLibraryTestFontEnd - gLibraryTestFont)},
            {gLibraryTestPng, static_cast<size_t>(gLibraryTestPngEnd - gLibraryTestPng)}};
}
