// Encoding and decoding with the system's JPEG library, an independent reference for the
// decoder's tests. Kept apart: that library's header redefines the firmware's base types.
#pragma once

#include <cstdint>
#include <vector>

using BYTES = std::vector<uint8_t>;

enum class SAMPLING {
    S444,
    S420,
    S422
};

struct ENCODING {
    SAMPLING Sampling = SAMPLING::S420;
    unsigned RestartInterval = 0;
    bool Progressive = false;
    bool Jfif = true;
    bool Grey = false; // one component
};

BYTES MakePicture(unsigned width, unsigned height);
BYTES Encode(const BYTES& rgb, unsigned width, unsigned height, const ENCODING& how);
// An accurate transform and plain (replicating) upsampling.
BYTES ReferenceDecode(const BYTES& file, unsigned& width, unsigned& height);
