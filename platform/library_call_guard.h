// The guard around every call into a distribution library (FreeType, libpng, zlib, AGG).
//
// Those libraries are built for an operating system: their leaf functions keep data in the red
// zone below %rsp, and the firmware's timer interrupt pushes its frame right there. They also
// read a stack canary at %fs:0x28. So on the firmware the guard masks interrupts and points the
// FS base at this image's own block for its lifetime, and puts both back afterwards. Keep the
// guarded work short (a glyph, a shape, a row, a block): the timer waits meanwhile. On the host
// the guard does nothing.
#pragma once

#include "uefi/base.h"

struct LIBRARY_CALL_STATE {
    UINT64 Flags;
    UINT64 FsBase;
};

LIBRARY_CALL_STATE EnterLibraryCall();
void LeaveLibraryCall(const LIBRARY_CALL_STATE& state);

class CLibraryCallGuard {
public:
    CLibraryCallGuard() : mSaved(EnterLibraryCall()) {}
    ~CLibraryCallGuard() { LeaveLibraryCall(mSaved); }
    CLibraryCallGuard(const CLibraryCallGuard&) = delete;
    CLibraryCallGuard& operator=(const CLibraryCallGuard&) = delete;

private:
    LIBRARY_CALL_STATE mSaved;
};
