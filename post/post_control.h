// The POST control protocol's instance and the engine-loaded hook handler that installs it.
#pragma once

#include "vendor/post_control.h"

// HOOK_ENGINE_LOADED handler: installs the POST control protocol on a new handle.
EFI_STATUS InstallPostControlProtocol();
// Removes what InstallPostControlProtocol installed; for a start-up that fails later.
void UninstallPostControlProtocol();
