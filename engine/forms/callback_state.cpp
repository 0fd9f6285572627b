#include "engine/forms/callback_state.h"

UINT8 gCallbackRunning = 0;
UINT8 gEngineCallbackActive = 0;

namespace {

CALLBACK_CONTEXT gContexts[CALLBACK_CONTEXT_DEPTH];
size_t gContextCount = 0;

} // namespace

EFI_STATUS PushCallbackContext(EFI_HII_HANDLE hiiHandle, UINT32 variableIndex)
{
    if (gContextCount == CALLBACK_CONTEXT_DEPTH) {
        return EFI_OUT_OF_RESOURCES;
    }
    gContexts[gContextCount++] = CALLBACK_CONTEXT{hiiHandle, variableIndex};
    return EFI_SUCCESS;
}

void PopCallbackContext()
{
    if (gContextCount != 0) {
        --gContextCount;
    }
}

const CALLBACK_CONTEXT* CurrentCallbackContext()
{
    return gContextCount == 0 ? nullptr : &gContexts[gContextCount - 1];
}
