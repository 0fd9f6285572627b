// The scope in which a distribution library (AGG, FreeType, libpng, zlib) may run. Those libraries use
// the red zone, which the firmware's timer interrupt overwrites, so in the firmware build this scope
// masks interrupts; keep each one short: a glyph, a shape, a row, a block.
#pragma once

class CLibraryCallGuard {
public:
    CLibraryCallGuard() {}
    ~CLibraryCallGuard() {}
    CLibraryCallGuard(const CLibraryCallGuard&) = delete;
    CLibraryCallGuard& operator=(const CLibraryCallGuard&) = delete;
};
