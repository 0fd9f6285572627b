// The checksum lines that the firmware probe logs and the host program prints, so that a test
// can compare the two as text.
#pragma once

#include "tests/qemu/library_workload.h"

#include <string_view>

template <typename WRITE_LINE>
void WriteLibraryChecksums(const LIBRARY_CHECKSUMS& checksums, WRITE_LINE writeLine)
{
    writeLine("library checksum glyphs ", checksums.Glyphs);
    writeLine("library checksum png ", checksums.Png);
    writeLine("library checksum adler ", checksums.Adler);
    writeLine("library checksum deflate ", checksums.Deflate);
    writeLine("library checksum shape ", checksums.Shape);
}
