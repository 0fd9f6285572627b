// The state that marks a call into another driver (config access, routing, callbacks): the
// running flags that let the driver call back into the form browser, and the stack of
// (package list, variable) contexts that says for whom the running call was made.
#pragma once

#include "uefi.h"

// Set while the engine calls a driver; restored afterwards, so nested calls keep it set.
extern UINT8 gCallbackRunning;
// Set for the duration of one driver callback (and of the callbacks to all controls).
extern UINT8 gEngineCallbackActive;

constexpr size_t CALLBACK_CONTEXT_DEPTH = 10;

struct CALLBACK_CONTEXT {
    EFI_HII_HANDLE HiiHandle;
    UINT32 VariableIndex;
};

// Pushes a context; EFI_OUT_OF_RESOURCES when ten are open already.
[[nodiscard]] EFI_STATUS PushCallbackContext(EFI_HII_HANDLE hiiHandle, UINT32 variableIndex);
void PopCallbackContext();
// The innermost context, or NULL.
const CALLBACK_CONTEXT* CurrentCallbackContext();

// Sets gCallbackRunning for its lifetime and puts back what it found.
class CCallbackRunningScope {
public:
    CCallbackRunningScope() : mPrevious(gCallbackRunning) { gCallbackRunning = 1; }
    ~CCallbackRunningScope() { gCallbackRunning = mPrevious; }
    CCallbackRunningScope(const CCallbackRunningScope&) = delete;
    CCallbackRunningScope& operator=(const CCallbackRunningScope&) = delete;

private:
    UINT8 mPrevious;
};
