#include "library_call_guard.h"

#include "runtime/cpu.h"

LIBRARY_CALL_STATE EnterLibraryCall()
{
    LIBRARY_CALL_STATE state{CpuReadFlags(), 0};
    CpuDisableInterrupts();
    state.FsBase = CpuReadMsr(MSR_FS_BASE);
    CpuWriteMsr(MSR_FS_BASE, reinterpret_cast<UINT64>(&gRuntimeThreadBlock));
    return state;
}

void LeaveLibraryCall(const LIBRARY_CALL_STATE& state)
{
    CpuWriteMsr(MSR_FS_BASE, state.FsBase);
    CpuRestoreInterrupts(state.Flags);
}
