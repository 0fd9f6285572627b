// On the host the libraries run as the operating system expects: nothing to mask.
#include "library_call_guard.h"

LIBRARY_CALL_STATE EnterLibraryCall()
{
    return {};
}
void LeaveLibraryCall(const LIBRARY_CALL_STATE&) {}
