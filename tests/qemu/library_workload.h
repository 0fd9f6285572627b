// A fixed piece of work for each distribution library, reduced to checksums: a few glyphs
// rendered by FreeType, a PNG decoded by libpng, adler32 over 3 MiB and a deflate/inflate
// round trip by zlib, and a shape filled by AGG. The firmware probe repeats it with the timer
// running and the host computes it once; the two must agree.
#pragma once

#include "uefi/base.h"

#include <span>

struct LIBRARY_INPUTS {
    std::span<const UINT8> Font; // a TrueType font
    std::span<const UINT8> Png;
};

struct LIBRARY_CHECKSUMS {
    UINT32 Glyphs;
    UINT32 Png;
    UINT32 Adler;
    UINT32 Deflate;
    UINT32 Shape;

    bool operator==(const LIBRARY_CHECKSUMS&) const = default;
};

// False when a library refused its input (the checksums are then meaningless).
[[nodiscard]] bool RunLibraryWorkload(const LIBRARY_INPUTS& inputs, LIBRARY_CHECKSUMS* checksums);

// The embedded test inputs (library_inputs.S on the firmware, the same files on the host).
LIBRARY_INPUTS EmbeddedLibraryInputs();
